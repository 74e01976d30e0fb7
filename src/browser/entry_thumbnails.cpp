#include "browser/entry_thumbnails.h"

#include "archive/unit_tPFFFile.h"
#include "browser/entry_model.h"
#include "core/entry_kinds.h"
#include "platform/handover_marks.h"
#include "platform/streams.h"

#include <QMetaObject>
#include <QRunnable>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace shx {

namespace {

// A picture that does not decode is noted at this cost, so the notes too
// stay within the cache's bound.
constexpr qsizetype FailureNoteBytes = 64;
// Requests beyond these are the oldest, of rows long scrolled away.
constexpr size_t MaxWaiting = 2048;

// Reads of a shared file reader that stop giving bytes once the round they
// serve is stopped, so a decode that is under way ends at its next read.
class TStoppableReads : public TStream {
public:
    TStoppableReads(TFileReader& file, const std::atomic<bool>& stopped)
        : file_(file), stopped_(stopped) {}
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t, int) override { return 0; }
    int32_t ReadAt(int64_t position, void* buffer, int32_t count) override {
        return stopped_.load() ? 0 : file_.ReadAt(position, buffer, count);
    }

private:
    TFileReader& file_;
    const std::atomic<bool>& stopped_;
};

// Pictures smaller than the square are enlarged without smoothing, so their
// pixels stay sharp.
QImage FittedThumbnail(const QImage& picture) {
    const QSize fitted = picture.size().scaled(ThumbnailSize, ThumbnailSize, Qt::KeepAspectRatio);
    const bool enlarged = fitted.width() > picture.width();
    const QImage scaled =
        picture.scaled(fitted, Qt::IgnoreAspectRatio,
                       enlarged ? Qt::FastTransformation : Qt::SmoothTransformation);
    return scaled.convertToFormat(scaled.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
}

// A picture whose data ends early is broken, though the decoder gives it
// with the rest dark.
QImage DecodeThumbnail(TStream& entry, TPictureFormat format) {
    const DecodedPicture decoded = DecodeCheckedPicture(entry, format);
    if (!decoded.Complete)
        throw EInvalidGraphic(std::string("Cannot decode the ") + PictureFormatName(format) +
                              " picture: its data ends before its last pixel");
    return FittedThumbnail(decoded.Image);
}

} // namespace

std::optional<TPictureFormat> ThumbnailFormat(const TListRow& row) {
    if (row.Empty || row.Type < 0)
        return std::nullopt;
    switch (EntryKinds()[static_cast<size_t>(row.Type)].Thumbnail) {
    case ThumbnailPicture::Targa:
        return TPictureFormat::Targa;
    case ThumbnailPicture::Pcx:
        return TPictureFormat::Pcx;
    case ThumbnailPicture::Jpeg:
        return TPictureFormat::Jpeg;
    case ThumbnailPicture::None:
        break;
    }
    return std::nullopt;
}

struct TEntryThumbnails::Round {
    std::atomic<bool> Stopped{false};
    std::mutex Lock;
    std::vector<Finished> Results;
    // Made on the windows' thread when the round first needs them.
    std::shared_ptr<TFileReader> Readers[2];
};

// One picture to decode. Its reader is shared with the round's other jobs,
// which only read at positions.
class TEntryThumbnails::Job : public QRunnable {
public:
    Job(TEntryThumbnails* owner, std::shared_ptr<Round> round, std::shared_ptr<TFileReader> file,
        const TPicture& picture)
        : owner_(owner), round_(std::move(round)), file_(std::move(file)), picture_(picture) {}

    void run() override {
        MarkTakeOver(this);
        if (round_->Stopped.load())
            return;
        Finished result{picture_.Record, {}, {}};
        try {
            TStoppableReads reads(*file_, round_->Stopped);
            const auto entry =
                tFilePartStream::CreateForRange(&reads, picture_.Offset, picture_.Size, 0);
            result.Thumbnail = DecodeThumbnail(*entry, picture_.Format);
        } catch (const Exception&) {
            // Broken, too large or unreadable: the row keeps its type icon.
        } catch (const std::bad_alloc&) {
            // A picture within the decoder's limit may still not fit in memory.
        } catch (...) {
            // Not expected of a decode: raised again on the windows' thread.
            result.Error = std::current_exception();
        }
        bool firstWaiting = false;
        {
            std::lock_guard lock(round_->Lock);
            firstWaiting = round_->Results.empty();
            round_->Results.push_back(std::move(result));
        }
        // One call delivers every result that waits by then.
        if (firstWaiting)
            QMetaObject::invokeMethod(owner_, "DeliverFinished", Qt::QueuedConnection);
    }

private:
    TEntryThumbnails* owner_;
    std::shared_ptr<Round> round_;
    std::shared_ptr<TFileReader> file_;
    TPicture picture_;
};

TEntryThumbnails::TEntryThumbnails(QObject* parent)
    : QObject(parent), round_(std::make_shared<Round>()) {
    pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    // The windows' thread paints first.
    pool_.setThreadPriority(QThread::LowPriority);
    cache_.setMaxCost(ThumbnailCacheBytes);
}

TEntryThumbnails::~TEntryThumbnails() {
    Reset(nullptr, nullptr);
}

void TEntryThumbnails::Reset(tBASEPFFFile* main, tBASEPFFFile* terrain) {
    round_->Stopped.store(true);
    pool_.clear();
    pool_.waitForDone();
    // A delivery call still on its way finds the new round's results only.
    round_ = std::make_shared<Round>();
    waiting_.clear();
    requested_.clear();
    running_ = 0;
    cache_.clear();
    archives_[static_cast<size_t>(ArchiveSource::Main)] = main;
    archives_[static_cast<size_t>(ArchiveSource::Terrain)] = terrain;
}

QIcon TEntryThumbnails::Thumbnail(const TPicture& picture) {
    if (const Cached* cached = cache_.object(picture.Record))
        return cached->Icon;
    if (!requested_.insert(picture.Record).second)
        return {};
    waiting_.push_back(picture);
    if (waiting_.size() > MaxWaiting) {
        const auto oldest = waiting_.begin() + static_cast<std::ptrdiff_t>(MaxWaiting / 2);
        for (auto dropped = waiting_.begin(); dropped != oldest; ++dropped)
            requested_.erase(dropped->Record);
        waiting_.erase(waiting_.begin(), oldest);
    }
    ScheduleStart();
    return {};
}

// Requests come while a view paints; they are taken once it has painted, when
// the rows in view are known.
void TEntryThumbnails::ScheduleStart() {
    if (startScheduled_)
        return;
    startScheduled_ = true;
    QMetaObject::invokeMethod(this, "StartWaiting", Qt::QueuedConnection);
}

// A worker that is free takes the newest request; one whose row has left the
// view is dropped, and asked for again if the row comes back into view.
void TEntryThumbnails::StartWaiting() {
    startScheduled_ = false;
    while (running_ < pool_.maxThreadCount() && !waiting_.empty()) {
        const TPicture picture = waiting_.back();
        waiting_.pop_back();
        if (wanted_ && !wanted_(picture.Record)) {
            requested_.erase(picture.Record);
            continue;
        }
        if (!Start(picture)) {
            requested_.erase(picture.Record);
            Keep(picture.Record, QImage());
        }
    }
}

// False when the entry cannot be read: its archive is closed, or no longer
// holds the listed entry there.
bool TEntryThumbnails::Start(const TPicture& picture) {
    tBASEPFFFile* archive = archives_[static_cast<size_t>(picture.Source)];
    if (!archive || !archive->IsOpen())
        return false;
    std::shared_ptr<TFileReader> file;
    try {
        const auto entry = tFilePartStream::CreateForIndex(archive, picture.TableIndex, 0);
        if (entry->RangeStart != picture.Offset || entry->RangeSize != picture.Size)
            return false;
        file = ReaderOf(picture.Source);
    } catch (const EStreamError&) {
        return false;
    }
    auto* job = new Job(this, round_, std::move(file), picture);
    // The pool hands the job to a worker under a lock of Qt's own.
    MarkHandOver(job);
    pool_.start(job);
    ++running_;
    return true;
}

std::shared_ptr<TFileReader> TEntryThumbnails::ReaderOf(ArchiveSource source) {
    std::shared_ptr<TFileReader>& reader = round_->Readers[static_cast<size_t>(source)];
    if (!reader)
        reader =
            std::make_shared<TFileReader>(*archives_[static_cast<size_t>(source)]->ArchiveStream());
    return reader;
}

void TEntryThumbnails::DeliverFinished() {
    const std::shared_ptr<Round> round = round_;
    std::vector<Finished> results;
    {
        std::lock_guard lock(round->Lock);
        results.swap(round->Results);
    }
    std::exception_ptr error;
    for (const Finished& result : results) {
        // A Ready handler may have reset the work.
        if (round_ != round)
            break;
        --running_;
        requested_.erase(result.Record);
        if (result.Error && !error)
            error = result.Error;
        Keep(result.Record, result.Thumbnail);
        emit Ready(result.Record);
    }
    StartWaiting();
    if (error)
        std::rethrow_exception(error);
}

void TEntryThumbnails::Keep(uint32_t record, const QImage& thumbnail) {
    auto* cached = new Cached;
    qsizetype cost = FailureNoteBytes;
    if (!thumbnail.isNull()) {
        cached->Icon = QIcon(QPixmap::fromImage(thumbnail));
        cost = thumbnail.sizeInBytes();
    }
    cache_.insert(record, cached, cost);
    peakBytes_ = std::max(peakBytes_, cache_.totalCost());
}

} // namespace shx
