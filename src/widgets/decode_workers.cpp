#include "widgets/decode_workers.h"

#include "archive/unit_tPFFFile.h"
#include "platform/handover_marks.h"
#include "platform/streams.h"

#include <QMetaObject>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace shx {

namespace {

// One set of workers for the whole program: the windows that decode take
// turns on the cores instead of each starting as many threads as there are.
class ProgramPool : public QThreadPool {
public:
    ProgramPool() { setMaxThreadCount(std::max(1, QThread::idealThreadCount())); }
};

QThreadPool& SharedPool() {
    static ProgramPool pool;
    return pool;
}

// Reads of a shared file reader that stop giving bytes once the round they
// serve is stopped, so a decode that is under way ends at its next read.
class StoppableReads : public TStream {
public:
    StoppableReads(TStream& file, const std::atomic<bool>& stopped)
        : file_(file), stopped_(stopped) {}
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t, int) override { return 0; }
    int32_t ReadAt(int64_t position, void* buffer, int32_t count) override {
        return stopped_.load() ? 0 : file_.ReadAt(position, buffer, count);
    }

private:
    TStream& file_;
    const std::atomic<bool>& stopped_;
};

// A worker runs its jobs at the priority of the object that started them.
void RunAt(QThread::Priority priority) {
    QThread* worker = QThread::currentThread();
    if (worker->priority() != priority)
        worker->setPriority(priority);
}

} // namespace

// What the jobs started between two stops share with their object. The jobs'
// decodes wait here, not in the pool's queue, so that Stop releases those not
// yet begun on its own thread; the pool only holds the jobs that fetch them.
struct DecodeWorkerPool::Round {
    struct Finished {
        Key Of;
        QImage Image;
        std::exception_ptr Error;
        bool Dropped;
    };

    std::atomic<bool> Stopped{false};
    // Jobs for keys at or above this are skipped.
    std::atomic<Key> WantedBelow{std::numeric_limits<Key>::max()};

    std::mutex Lock;
    // Under Lock: the decodes not yet begun, by job; the jobs decoding now;
    // the results not yet taken by the owner's thread.
    std::unordered_map<uint64_t, Decode> Waiting;
    int Decoding = 0;
    std::condition_variable NoneDecoding;
    std::vector<Finished> Results;

    // Puts results taken from Results back ahead of those that came since;
    // true when no call to deliver them is on its way.
    template <class Iterator> bool PutBackFirst(Iterator first, Iterator last) {
        std::lock_guard lock(Lock);
        const bool noCall = Results.empty();
        Results.insert(Results.begin(), first, last);
        return noCall;
    }

    // The owner's thread only: job numbers, and the files that the round's
    // jobs read, opened again for them (the jobs only read at positions).
    uint64_t LastJob = 0;
    std::vector<std::pair<const TFileStream*, std::shared_ptr<TStream>>> Readers;
};

// Fetches its decode from the round when a worker takes it; a job whose
// round has stopped finds none and ends.
class DecodeWorkerPool::Job : public QRunnable {
public:
    Job(DecodeWorkerPool* owner, std::shared_ptr<Round> round, uint64_t number, Key key)
        : owner_(owner), priority_(owner->priority_), round_(std::move(round)), number_(number),
          key_(key) {}

    void run() override {
        MarkTakeOver(this);
        Decode decode;
        {
            std::lock_guard lock(round_->Lock);
            const auto waiting = round_->Waiting.find(number_);
            if (waiting == round_->Waiting.end())
                return;
            decode = std::move(waiting->second);
            round_->Waiting.erase(waiting);
            ++round_->Decoding;
        }
        RunAt(priority_);
        Round::Finished result{key_, {}, {}, key_ >= round_->WantedBelow.load()};
        if (!result.Dropped) {
            try {
                result.Image = decode();
            } catch (...) {
                // Not handled here: carried to the owner's thread.
                result.Error = std::current_exception();
            }
        }
        // What the decode holds (a stream, a reader) goes before Stop returns.
        decode = nullptr;
        Hand(std::move(result));
        {
            std::lock_guard lock(round_->Lock);
            --round_->Decoding;
        }
        round_->NoneDecoding.notify_all();
    }

private:
    // One call delivers every result that waits by then; the call carries no
    // data of its own, which all passes under the round's lock (Qt's queue
    // orders it with locks that ThreadSanitizer cannot see).
    void Hand(Round::Finished result) {
        bool firstWaiting = false;
        {
            std::lock_guard lock(round_->Lock);
            firstWaiting = round_->Results.empty();
            round_->Results.push_back(std::move(result));
        }
        if (firstWaiting)
            QMetaObject::invokeMethod(owner_, "DeliverFinished", Qt::QueuedConnection);
    }

    DecodeWorkerPool* owner_;
    QThread::Priority priority_;
    std::shared_ptr<Round> round_;
    uint64_t number_;
    Key key_;
};

DecodeWorkerPool::DecodeWorkerPool(Delivery deliver, QThread::Priority priority, QObject* parent)
    : QObject(parent), deliver_(std::move(deliver)), priority_(priority),
      round_(std::make_shared<Round>()) {}

DecodeWorkerPool::~DecodeWorkerPool() {
    Stop();
}

int DecodeWorkerPool::Threads() {
    return SharedPool().maxThreadCount();
}

void DecodeWorkerPool::Start(Key key, Decode decode) {
    const uint64_t number = ++round_->LastJob;
    {
        std::lock_guard lock(round_->Lock);
        round_->Waiting.emplace(number, std::move(decode));
    }
    auto* job = new Job(this, round_, number, key);
    // The pool hands the job to a worker under a lock of Qt's own.
    MarkHandOver(job);
    SharedPool().start(job);
    ++running_;
}

void DecodeWorkerPool::StartOnFile(Key key, const TFileStream& file, int64_t offset, int64_t size,
                                   EntryDecode decode) {
    // The job holds its round, so the flag outlives every read.
    const std::atomic<bool>* stopped = &round_->Stopped;
    Start(key, [reader = ReaderOf(file), stopped, offset, size, decode = std::move(decode)] {
        StoppableReads reads(*reader, *stopped);
        const auto entry = tFilePartStream::CreateForRange(&reads, offset, size, 0);
        return decode(*entry);
    });
}

std::shared_ptr<TStream> DecodeWorkerPool::ReaderOf(const TFileStream& file) {
    auto& readers = round_->Readers;
    const auto known = std::find_if(readers.begin(), readers.end(),
                                    [&](const auto& reader) { return reader.first == &file; });
    if (known != readers.end())
        return known->second;
    readers.emplace_back(&file, std::make_shared<FileReader>(file));
    return readers.back().second;
}

void DecodeWorkerPool::DropFrom(Key first) {
    // Only this object's thread changes the bound; workers only read it.
    if (first < round_->WantedBelow.load())
        round_->WantedBelow.store(first);
}

void DecodeWorkerPool::Stop() {
    std::unordered_map<uint64_t, Decode> notBegun;
    {
        std::unique_lock lock(round_->Lock);
        round_->Stopped.store(true);
        notBegun.swap(round_->Waiting);
        round_->NoneDecoding.wait(lock, [this] { return round_->Decoding == 0; });
    }
    notBegun.clear();
    // A delivery call still on its way finds the new round's results only.
    round_ = std::make_shared<Round>();
    running_ = 0;
}

void DecodeWorkerPool::DeliverFinished() {
    const std::shared_ptr<Round> round = round_;
    std::vector<Round::Finished> results;
    {
        std::lock_guard lock(round->Lock);
        results.swap(round->Results);
    }
    for (auto next = results.begin(); next != results.end(); ++next) {
        // A delivery may stop the round (or drop keys).
        if (round_ != round)
            return;
        --running_;
        if (next->Dropped || next->Of >= round->WantedBelow.load())
            continue;
        try {
            deliver_(next->Of, next->Image, next->Error);
        } catch (...) {
            // The results after it still come, by a call of their own.
            if (round_ == round && next + 1 != results.end() &&
                round->PutBackFirst(std::make_move_iterator(next + 1),
                                    std::make_move_iterator(results.end())))
                QMetaObject::invokeMethod(this, "DeliverFinished", Qt::QueuedConnection);
            throw;
        }
    }
}

} // namespace shx
