// Previews of terrain colour maps, and the worker threads that build them.
//
// A preview is a 64 by 64 picture whose pixel (x, y) is the colour map's pixel
// (16x, 16y): one pixel in 16 in each direction from the top left corner.
#pragma once

#include "archive/unit_tPFFFile.h"

#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace shx {

inline constexpr int PreviewSize = 64;
inline constexpr int PreviewStep = 16;

// Sample points outside a colour map smaller than 1009 pixels are black.
QImage ColourMapPreview(const QImage& colourMap);

// Decodes the stream's bytes, from its position, as a TGA colour map and
// samples its preview. Raises what the decoder raises, and EInvalidGraphic
// for a colour map whose data ends early.
QImage DecodeColourMapPreview(TStream& stream);

// Builds previews on worker threads, one per core. Each result comes back on
// the thread that owns this object, through its event loop, tagged with the
// row it was started for.
class TPreviewWorkers : public QObject {
    Q_OBJECT
public:
    // The preview, or the error that stopped it (then the preview is null).
    using Delivery = std::function<void(int row, const QImage& preview, std::exception_ptr error)>;

    TPreviewWorkers(Delivery deliver, QObject* parent = nullptr);
    ~TPreviewWorkers() override;

    // Decodes the colour map of row on a worker. A stream over an archive
    // file is read through a handle of the round's own, so the archive may
    // close while the worker reads (raises EFOpenError when the file cannot
    // be opened again); any other stream must stay readable until Stop()
    // returns, and the worker releases it.
    void Start(int row, std::unique_ptr<tFilePartStream> stream);
    // Rows from first on are no longer wanted: their jobs not yet begun are
    // skipped and their results are not delivered.
    void DropFrom(int first);
    // Skips every job not yet begun, waits for the running ones and forgets
    // every result not yet delivered. Afterwards no worker touches a stream.
    void Stop();

    int Threads() const { return pool_.maxThreadCount(); }

private:
    class Job;
    struct Finished {
        int Row;
        QImage Preview;
        std::exception_ptr Error;
    };
    // What the jobs of one round (from one Stop to the next) share with this
    // object. The results pass under the lock; a worker adds to them and the
    // owner's thread takes them all at once.
    struct Round {
        // Jobs for rows at or above this are skipped.
        std::atomic<int> WantedBelow{INT_MAX};
        std::mutex Lock;
        std::vector<Finished> Results;
        // The archive file the round's jobs read, opened again for them on
        // this object's thread; the jobs only read at positions.
        const TStream* File = nullptr;
        std::shared_ptr<TFileReader> Reader;
    };
    std::shared_ptr<TFileReader> ReaderOf(const TFileStream& file);

    // Runs on the owner's thread when a worker has added the first result
    // that waits; delivers every waiting result of the current round.
    Q_INVOKABLE void DeliverFinished();

    Delivery deliver_;
    QThreadPool pool_;
    std::shared_ptr<Round> round_;
};

} // namespace shx
