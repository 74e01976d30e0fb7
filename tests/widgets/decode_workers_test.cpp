// The program's decode workers, used directly: results that come back on the
// owner's thread with their keys, errors carried there, rounds that stop while
// jobs decode or results wait, keys no longer wanted, an archive that closes
// while a job reads it, and two owners sharing the workers. Run under
// ThreadSanitizer by scripts/tsan.
#include "archive/unit_tPFFFile.h"
#include "platform/application.h"
#include "widgets/decode_workers.h"
#include "writers.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace shx;
using namespace shx::fixtures;

namespace {

constexpr int DeliveryWaitMs = 20000;

// An image that tells its key apart.
QImage ImageOf(DecodeWorkerPool::Key key) {
    QImage image(1, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(static_cast<int>(key % 256), static_cast<int>(key / 256), 7));
    return image;
}

// Held shut until opened; decodes that wait on it keep their workers busy.
class Gate {
public:
    void Open() {
        {
            std::lock_guard lock(lock_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void Pass() {
        std::unique_lock lock(lock_);
        opened_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Waits without running the event loop, so nothing is delivered meanwhile.
bool WaitWithoutEvents(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(DeliveryWaitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Lets every call on its way to this thread arrive.
void DeliverEverythingPosted() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

class DecodeWorkers : public ::testing::Test {
protected:
    struct Delivered {
        DecodeWorkerPool::Key key;
        QRgb pixel;
        std::string error; // what the carried error says; empty without one
        bool onOwnerThread;
    };
    DecodeWorkerPool::Delivery Record() {
        return [this](DecodeWorkerPool::Key key, const QImage& image, std::exception_ptr error) {
            Delivered result{key,
                             image.isNull() ? 0 : image.pixel(0, 0),
                             {},
                             QThread::currentThread() == QCoreApplication::instance()->thread()};
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& raised) {
                    result.error = raised.what();
                }
            }
            delivered.push_back(result);
        };
    }
    bool WaitForDeliveries(size_t count) {
        return QTest::qWaitFor([&] { return delivered.size() >= count; }, DeliveryWaitMs);
    }
    std::vector<DecodeWorkerPool::Key> DeliveredKeys() const {
        std::vector<DecodeWorkerPool::Key> keys;
        for (const Delivered& result : delivered)
            keys.push_back(result.key);
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    static std::vector<DecodeWorkerPool::Key> KeysBelow(int count) {
        std::vector<DecodeWorkerPool::Key> keys;
        for (int key = 0; key < count; ++key)
            keys.push_back(key);
        return keys;
    }

    std::vector<Delivered> delivered;
    // Decodes begun and ended on the workers.
    std::atomic<int> begun{0}, ended{0};
};

TEST_F(DecodeWorkers, EveryResultComesBackOnceWithItsKeyOnTheOwnersThread) {
    const int jobs = 4 * DecodeWorkerPool::Threads() + 3; // more than there are workers
    DecodeWorkerPool workers(Record());
    for (int key = 0; key < jobs; ++key)
        workers.Start(1000 + key, [key] { return ImageOf(1000 + key); });
    EXPECT_EQ(workers.Running(), jobs);
    ASSERT_TRUE(WaitForDeliveries(static_cast<size_t>(jobs)));
    DeliverEverythingPosted();
    ASSERT_EQ(delivered.size(), static_cast<size_t>(jobs));
    for (const Delivered& result : delivered) {
        EXPECT_TRUE(result.onOwnerThread) << result.key;
        EXPECT_EQ(result.pixel, ImageOf(result.key).pixel(0, 0)) << result.key;
        EXPECT_TRUE(result.error.empty()) << result.key;
    }
    std::vector<DecodeWorkerPool::Key> expected;
    for (int key = 0; key < jobs; ++key)
        expected.push_back(1000 + key);
    EXPECT_EQ(DeliveredKeys(), expected);
    EXPECT_EQ(workers.Running(), 0);
}

TEST_F(DecodeWorkers, WhatADecodeRaisesComesBackAsItsError) {
    DecodeWorkerPool workers(Record());
    workers.Start(1, []() -> QImage { throw std::runtime_error("the picture is broken"); });
    workers.Start(2, [] { return ImageOf(2); });
    ASSERT_TRUE(WaitForDeliveries(2));
    std::map<DecodeWorkerPool::Key, Delivered> byKey;
    for (const Delivered& result : delivered)
        byKey.emplace(result.key, result);
    ASSERT_EQ(byKey.size(), 2u);
    EXPECT_EQ(byKey.at(1).error, "the picture is broken");
    EXPECT_EQ(byKey.at(1).pixel, 0u); // no image
    EXPECT_TRUE(byKey.at(1).onOwnerThread);
    EXPECT_TRUE(byKey.at(2).error.empty());
    EXPECT_EQ(byKey.at(2).pixel, ImageOf(2).pixel(0, 0));
}

TEST_F(DecodeWorkers, StopWaitsForTheRunningDecodesAndSkipsThoseNotBegun) {
    const int jobs = 3 * DecodeWorkerPool::Threads();
    DecodeWorkerPool workers(Record());
    const auto held = std::make_shared<int>(0); // what each decode holds
    for (int key = 0; key < jobs; ++key)
        workers.Start(key, [this, held] {
            ++begun;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ++ended;
            return ImageOf(*held);
        });
    ASSERT_TRUE(WaitWithoutEvents([&] { return begun.load() > 0; }));
    workers.Stop();
    const int begunAtStop = begun.load();
    EXPECT_EQ(ended.load(), begunAtStop);
    EXPECT_LT(begunAtStop, jobs);
    // Every decode is released by now: those not begun by Stop itself.
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(workers.Running(), 0);
    // The jobs skipped stay skipped, and nothing of the round comes back.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    DeliverEverythingPosted();
    EXPECT_EQ(begun.load(), begunAtStop);
    EXPECT_TRUE(delivered.empty());
}

TEST_F(DecodeWorkers, StopForgetsResultsNotYetDeliveredAndTheNextRoundComes) {
    DecodeWorkerPool workers(Record());
    for (int round = 0; round < 3; ++round) {
        ended = 0;
        for (int key = 0; key < 8; ++key)
            workers.Start(key, [this, key] {
                ++ended;
                return ImageOf(key);
            });
        // Decoded, their results wait for this thread's event loop.
        ASSERT_TRUE(WaitWithoutEvents([&] { return ended.load() == 8; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        workers.Stop();
        DeliverEverythingPosted();
        EXPECT_TRUE(delivered.empty()) << "round " << round;
    }
    workers.Start(5, [] { return ImageOf(5); });
    ASSERT_TRUE(WaitForDeliveries(1));
    DeliverEverythingPosted();
    EXPECT_EQ(DeliveredKeys(), std::vector<DecodeWorkerPool::Key>{5});
}

// Keys from the bound on: those running finish unseen, those waiting never begin.
TEST_F(DecodeWorkers, KeysDroppedAreNeitherBegunNorDelivered) {
    const int threads = DecodeWorkerPool::Threads();
    DecodeWorkerPool workers(Record());
    Gate gate;
    for (int key = 0; key < 2 * threads; ++key)
        workers.Start(key, [this, &gate, key] {
            ++begun;
            gate.Pass();
            return ImageOf(key);
        });
    ASSERT_TRUE(WaitWithoutEvents([&] { return begun.load() == threads; }));
    workers.DropFrom(1);
    gate.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return workers.Running() == 0; }, DeliveryWaitMs));
    DeliverEverythingPosted();
    EXPECT_EQ(DeliveredKeys(), std::vector<DecodeWorkerPool::Key>{0});
    EXPECT_EQ(begun.load(), threads);
}

// A delivery that raises (reported by the application) leaves the rest of
// the results that came with it to be delivered after it.
TEST_F(DecodeWorkers, ResultsAfterADeliveryThatRaisesStillCome) {
    std::vector<QString> reports;
    const ErrorReportSink previous =
        SetErrorReportSink([&](const QString& message) { reports.push_back(message); });
    const DecodeWorkerPool::Delivery record = Record();
    DecodeWorkerPool workers(
        [&](DecodeWorkerPool::Key key, const QImage& image, std::exception_ptr error) {
            record(key, image, error);
            if (delivered.size() == 1)
                throw std::runtime_error("the first delivery fails");
        });
    for (int key = 0; key < 6; ++key)
        workers.Start(key, [this, key] {
            ++ended;
            return ImageOf(key);
        });
    // All decoded before the event loop runs: they come in one call.
    ASSERT_TRUE(WaitWithoutEvents([&] { return ended.load() == 6; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool all = WaitForDeliveries(6);
    SetErrorReportSink(previous);
    ASSERT_TRUE(all);
    EXPECT_EQ(DeliveredKeys(), KeysBelow(6));
    EXPECT_EQ(reports, std::vector<QString>{QStringLiteral("the first delivery fails")});
    EXPECT_EQ(workers.Running(), 0);
}

// The windows' thread closes the archives before the windows hear of it, so
// a job may still be reading when its archive closes.
class DecodeWorkersOnAnArchive : public DecodeWorkers {
protected:
    void Write(const std::string& bytes) {
        entryBytes = bytes;
        PffWriter writer;
        writer.Add("OTHER.BIN", "something else before it");
        writer.Add("DATA.BIN", bytes);
        writer.WriteTo(folder.Path() / "SHvg.PFF");
        archive.Open(folder.File("SHvg.PFF"));
        ASSERT_EQ(archive.FatCount, 2u);
        entry = tFilePartStream::CreateForEntry(&archive, "DATA.BIN", 0);
    }
    void StartOnEntry(DecodeWorkerPool& workers, DecodeWorkerPool::EntryDecode decode) {
        workers.StartOnFile(9, *archive.ArchiveStream(), entry->RangeStart, entry->RangeSize,
                            std::move(decode));
    }

    TempDir folder;
    tPFFFile archive;
    std::string entryBytes;
    std::unique_ptr<tFilePartStream> entry;
};

TEST_F(DecodeWorkersOnAnArchive, AJobReadsItsEntryWholeThoughTheArchiveClosesMeanwhile) {
    Write(std::string(5000, 'x') + "the end");
    DecodeWorkerPool workers(Record());
    Gate closed;
    std::string read; // written by the job, read once its result is here
    StartOnEntry(workers, [&](TStream& bytes) {
        closed.Pass();
        read.resize(entryBytes.size() + 1);
        read.resize(
            static_cast<size_t>(bytes.Read(read.data(), static_cast<int32_t>(read.size()))));
        return ImageOf(9);
    });
    entry.reset();
    archive.Close();
    ASSERT_FALSE(archive.IsOpen());
    closed.Open();
    ASSERT_TRUE(WaitForDeliveries(1));
    EXPECT_TRUE(delivered[0].error.empty()) << delivered[0].error;
    EXPECT_EQ(read, entryBytes);
}

// A decode under way ends at its next read once its round is stopped, so
// Stop does not wait for all of it.
TEST_F(DecodeWorkersOnAnArchive, AStoppedRoundsReadsGiveNoMoreBytes) {
    Write(std::string(5000, 'y'));
    DecodeWorkerPool workers(Record());
    std::atomic<int> bytesRead{0};
    StartOnEntry(workers, [&](TStream& bytes) {
        ++begun;
        char byte = 0;
        while (bytes.Read(&byte, 1) == 1) {
            ++bytesRead;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return QImage();
    });
    ASSERT_TRUE(WaitWithoutEvents([&] { return bytesRead.load() > 0; }));
    workers.Stop();
    EXPECT_LT(bytesRead.load(), static_cast<int>(entryBytes.size()));
    DeliverEverythingPosted();
    EXPECT_TRUE(delivered.empty());
}

// The owners share the workers, each with its rounds and its priority.
TEST_F(DecodeWorkers, AnOwnersStopNeitherWaitsForNorForgetsAnothersJobs) {
    DecodeWorkerPool busy(Record());
    Gate gate;
    busy.Start(1, [&] {
        ++begun;
        gate.Pass();
        ++ended;
        return ImageOf(1);
    });
    ASSERT_TRUE(WaitWithoutEvents([&] { return begun.load() == 1; }));
    // Opened late, so a Stop that waited for the other owner's job would
    // return only then.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        gate.Open();
    });
    {
        DecodeWorkerPool other(Record());
        other.Start(2, [] { return ImageOf(2); });
        other.Stop();
        EXPECT_EQ(ended.load(), 0);
    }
    const bool arrived = WaitForDeliveries(1);
    opener.join();
    ASSERT_TRUE(arrived);
    DeliverEverythingPosted();
    EXPECT_EQ(DeliveredKeys(), std::vector<DecodeWorkerPool::Key>{1});
}

TEST_F(DecodeWorkers, EachOwnersJobsRunAtItsPriority) {
    std::mutex lock;
    std::map<DecodeWorkerPool::Key, QThread::Priority> priorities;
    auto noting = [&](DecodeWorkerPool::Key key) {
        return [&, key] {
            const QThread::Priority priority = QThread::currentThread()->priority();
            std::lock_guard held(lock);
            priorities[key] = priority;
            return ImageOf(key);
        };
    };
    DecodeWorkerPool low(Record(), QThread::LowPriority);
    DecodeWorkerPool normal(Record(), QThread::NormalPriority);
    // In turns, so the workers pass from one priority to the other.
    for (int key = 0; key < 16; key += 2) {
        low.Start(key, noting(key));
        normal.Start(key + 1, noting(key + 1));
    }
    ASSERT_TRUE(WaitForDeliveries(16));
    std::lock_guard held(lock);
    ASSERT_EQ(priorities.size(), 16u);
    for (const auto& [key, priority] : priorities)
        EXPECT_EQ(priority, key % 2 == 0 ? QThread::LowPriority : QThread::NormalPriority) << key;
}

} // namespace
