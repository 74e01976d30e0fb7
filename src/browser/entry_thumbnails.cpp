#include "browser/entry_thumbnails.h"

#include "archive/unit_tPFFFile.h"
#include "browser/entry_model.h"
#include "core/entry_kinds.h"
#include "platform/streams.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <new>

namespace shx {

namespace {

// A picture that does not decode is noted at this cost, so the notes too
// stay within the cache's bound.
constexpr qsizetype FailureNoteBytes = 64;
// Requests beyond these are the oldest, of rows long scrolled away.
constexpr size_t MaxWaiting = 2048;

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
QImage DecodeThumbnail(TStream& entry, PictureFormat format) {
    const DecodedPicture decoded = DecodeCheckedPicture(entry, format);
    if (!decoded.Complete)
        throw EInvalidGraphic(std::string("Cannot decode the ") + PictureFormatName(format) +
                              " picture: its data ends before its last pixel");
    return FittedThumbnail(decoded.Image);
}

// A null image for a picture that does not decode. Anything else that stops a
// decode is not expected of it, and is raised again on the windows' thread.
QImage ThumbnailOrNone(TStream& entry, PictureFormat format) {
    try {
        return DecodeThumbnail(entry, format);
    } catch (const Exception&) {
        // Broken, too large or unreadable: the row keeps its type icon.
    } catch (const std::bad_alloc&) {
        // A picture within the decoder's limit may still not fit in memory.
    }
    return {};
}

} // namespace

std::optional<PictureFormat> ThumbnailFormat(const ListedRow& row) {
    if (row.Empty || row.Type < 0)
        return std::nullopt;
    switch (EntryKinds()[static_cast<size_t>(row.Type)].Thumbnail) {
    case ThumbnailPicture::Targa:
        return PictureFormat::Targa;
    case ThumbnailPicture::Pcx:
        return PictureFormat::Pcx;
    case ThumbnailPicture::Jpeg:
        return PictureFormat::Jpeg;
    case ThumbnailPicture::None:
        break;
    }
    return std::nullopt;
}

EntryThumbnails::EntryThumbnails(QObject* parent)
    : QObject(parent),
      // The windows' thread paints first.
      workers_(
          [this](DecodeWorkerPool::Key record, const QImage& thumbnail, std::exception_ptr error) {
              Delivered(static_cast<uint32_t>(record), thumbnail, error);
          },
          QThread::LowPriority) {
    cache_.setMaxCost(ThumbnailCacheBytes);
}

EntryThumbnails::~EntryThumbnails() {
    Reset(nullptr, nullptr);
}

void EntryThumbnails::Reset(tBASEPFFFile* main, tBASEPFFFile* terrain) {
    workers_.Stop();
    waiting_.clear();
    requested_.clear();
    cache_.clear();
    archives_[static_cast<size_t>(ArchiveSource::Main)] = main;
    archives_[static_cast<size_t>(ArchiveSource::Terrain)] = terrain;
}

QIcon EntryThumbnails::Thumbnail(const QueuedPicture& picture) {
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
void EntryThumbnails::ScheduleStart() {
    if (startScheduled_)
        return;
    startScheduled_ = true;
    QMetaObject::invokeMethod(this, "StartWaiting", Qt::QueuedConnection);
}

// A worker that is free takes the newest request; one whose row has left the
// view is dropped, and asked for again if the row comes back into view.
void EntryThumbnails::StartWaiting() {
    startScheduled_ = false;
    while (workers_.Running() < DecodeWorkerPool::Threads() && !waiting_.empty()) {
        const QueuedPicture picture = waiting_.back();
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
bool EntryThumbnails::Start(const QueuedPicture& picture) {
    tBASEPFFFile* archive = archives_[static_cast<size_t>(picture.Source)];
    if (!archive || !archive->IsOpen())
        return false;
    try {
        const auto entry = tFilePartStream::CreateForIndex(archive, picture.TableIndex, 0);
        if (entry->RangeStart != picture.Offset || entry->RangeSize != picture.Size)
            return false;
        workers_.StartOnFile(
            picture.Record, *archive->ArchiveStream(), picture.Offset, picture.Size,
            [format = picture.Format](TStream& bytes) { return ThumbnailOrNone(bytes, format); });
    } catch (const EStreamError&) {
        return false;
    }
    return true;
}

void EntryThumbnails::Delivered(uint32_t record, const QImage& thumbnail,
                                std::exception_ptr error) {
    requested_.erase(record);
    Keep(record, thumbnail);
    emit Ready(record);
    // A Ready handler may have reset the work; then nothing waits.
    StartWaiting();
    if (error)
        std::rethrow_exception(error);
}

void EntryThumbnails::Keep(uint32_t record, const QImage& thumbnail) {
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
