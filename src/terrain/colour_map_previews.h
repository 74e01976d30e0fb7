// Previews of terrain colour maps, and the worker threads that build them.
//
// A preview is a 64 by 64 picture whose pixel (x, y) is the colour map's pixel
// (16x, 16y): one pixel in 16 in each direction from the top left corner.
#pragma once

#include "archive/unit_tPFFFile.h"
#include "widgets/decode_workers.h"

#include <QImage>

#include <exception>
#include <functional>
#include <memory>

namespace shx {

inline constexpr int PreviewSize = 64;
inline constexpr int PreviewStep = 16;

// Sample points outside a colour map smaller than 1009 pixels are black.
QImage ColourMapPreview(const QImage& colourMap);

// Decodes the stream's bytes, from its position, as a TGA colour map and
// samples its preview. Raises what the decoder raises, and EInvalidGraphic
// for a colour map whose data ends early.
QImage DecodeColourMapPreview(TStream& stream);

// Builds previews on the program's decode workers. Each result comes back on
// the thread that owns this object, through its event loop, tagged with the
// row it was started for.
class ColourMapWorkers {
public:
    // The preview, or the error that stopped it (then the preview is null).
    using Delivery = std::function<void(int row, const QImage& preview, std::exception_ptr error)>;

    explicit ColourMapWorkers(Delivery deliver);

    // Decodes the colour map of row on a worker. A stream over an archive
    // file is read through a handle of the round's own, so the archive may
    // close while the worker reads (raises EFOpenError when the file cannot
    // be opened again); any other stream must stay readable until Stop()
    // returns, and the worker releases it.
    void Start(int row, std::unique_ptr<tFilePartStream> stream);
    // Rows from first on are no longer wanted: their jobs not yet begun are
    // skipped and their results are not delivered.
    void DropFrom(int first) { workers_.DropFrom(first); }
    // Skips every job not yet begun, waits for the running ones and forgets
    // every result not yet delivered. Afterwards no worker touches a stream.
    void Stop() { workers_.Stop(); }

    int Threads() const { return DecodeWorkerPool::Threads(); }

private:
    DecodeWorkerPool workers_;
};

} // namespace shx
