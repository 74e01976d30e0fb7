// Thumbnails of the listed pictures (TGA, PCX, JPEG) for the large icons
// style, decoded on worker threads.
//
// Only the rows a view paints ask for theirs. Each request waits in a queue
// on the windows' thread, from which free workers take the newest first;
// one whose row is no longer in view when its turn comes is dropped. A
// thumbnail arrives through Ready and stays in a cache bounded by its bytes;
// a picture that cannot be decoded is noted there too, so it is not asked
// for again while the note lasts.
//
// The program's decode workers read an archive's file through a reader of
// their own, never through the archive's reader, whose closing on the
// windows' thread could otherwise pull the file from under them. Reset stops
// and forgets all work: after it no worker reads anything.
#pragma once

#include "core/entry_listing.h"
#include "media/picture_decoder.h"
#include "widgets/decode_workers.h"

#include <QCache>
#include <QIcon>
#include <QObject>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

namespace shx {

class tBASEPFFFile;
struct ListedRow;

// A thumbnail fits into this square, its picture's proportions kept.
inline constexpr int ThumbnailSize = 64;
// The cache's bound: about a thousand thumbnails of full size.
inline constexpr qsizetype ThumbnailCacheBytes = qsizetype{16} << 20;

// The format of a row's picture, for the rows that get a thumbnail.
std::optional<PictureFormat> ThumbnailFormat(const ListedRow& row);

class EntryThumbnails : public QObject {
    Q_OBJECT
public:
    // One listed picture: its record in the listing (what the cache and Ready
    // name) and where its entry lies.
    struct QueuedPicture {
        uint32_t Record;
        ArchiveSource Source;
        uint32_t TableIndex;
        uint32_t Offset;
        uint32_t Size;
        PictureFormat Format;
    };

    explicit EntryThumbnails(QObject* parent = nullptr);
    ~EntryThumbnails() override;

    // Stops and forgets all work and every thumbnail; the pictures asked for
    // from now on are read from these archives (either may be null).
    void Reset(tBASEPFFFile* main, tBASEPFFFile* terrain);
    // Whether a waiting request's record is still worth decoding when a
    // worker is free for it: whether its row is in view.
    void SetWanted(std::function<bool(uint32_t record)> wanted) { wanted_ = std::move(wanted); }

    // The picture's thumbnail; null while it is not made, then the picture
    // is queued (unless it is already, or is known not to decode).
    QIcon Thumbnail(const QueuedPicture& picture);

    qsizetype CachedBytes() const { return cache_.totalCost(); }
    qsizetype PeakCachedBytes() const { return peakBytes_; }
    // Requests waiting, and decodes started and not yet delivered.
    size_t Waiting() const { return waiting_.size(); }
    int Running() const { return workers_.Running(); }

signals:
    // The record's thumbnail is made, or its picture is known not to decode.
    void Ready(uint32_t record);

private:
    // A cached thumbnail, or the note that none can be made (a null icon).
    struct Cached {
        QIcon Icon;
    };

    void ScheduleStart();
    // Hands the newest wanted requests to free workers.
    Q_INVOKABLE void StartWaiting();
    bool Start(const QueuedPicture& picture);
    // The thumbnail is null when the picture does not decode.
    void Delivered(uint32_t record, const QImage& thumbnail, std::exception_ptr error);
    void Keep(uint32_t record, const QImage& thumbnail);

    tBASEPFFFile* archives_[2] = {nullptr, nullptr};
    std::function<bool(uint32_t)> wanted_;
    DecodeWorkerPool workers_;
    std::vector<QueuedPicture> waiting_;     // the newest last
    std::unordered_set<uint32_t> requested_; // waiting or running
    bool startScheduled_ = false;
    QCache<uint32_t, Cached> cache_;
    qsizetype peakBytes_ = 0;
};

} // namespace shx
