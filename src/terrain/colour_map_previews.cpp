#include "terrain/colour_map_previews.h"

#include "media/picture_decoder.h"

#include <utility>

namespace shx {

QImage ColourMapPreview(const QImage& colourMap) {
    QImage preview(PreviewSize, PreviewSize, QImage::Format_RGB32);
    preview.fill(Qt::black);
    for (int y = 0; y < PreviewSize; ++y) {
        const int sourceY = y * PreviewStep;
        if (sourceY >= colourMap.height())
            break;
        for (int x = 0; x < PreviewSize; ++x) {
            const int sourceX = x * PreviewStep;
            if (sourceX >= colourMap.width())
                break;
            preview.setPixel(x, y, colourMap.pixel(sourceX, sourceY) | 0xFF000000u);
        }
    }
    return preview;
}

// A colour map whose data ends early is as unusable as one that cannot be
// decoded at all: its preview would show the missing part as black ground.
QImage DecodeColourMapPreview(TStream& stream) {
    const DecodedPicture decoded = DecodeCheckedPicture(stream, PictureFormat::Targa);
    if (!decoded.Complete)
        throw EInvalidGraphic("Cannot decode the TGA picture: its data ends before its last pixel");
    return ColourMapPreview(decoded.Image);
}

ColourMapWorkers::ColourMapWorkers(Delivery deliver)
    : workers_([deliver = std::move(deliver)](DecodeWorkerPool::Key row, const QImage& preview,
                                              std::exception_ptr error) {
          deliver(static_cast<int>(row), preview, error);
      }) {}

void ColourMapWorkers::Start(int row, std::unique_ptr<tFilePartStream> stream) {
    // The archive's own stream belongs to its reader, which the windows'
    // thread may close at any time (the archives are closed before the
    // windows hear of it); the entry's range is read through the round's
    // handle instead, and the entry stream goes here, on this thread.
    if (const auto* archive = stream ? dynamic_cast<const TFileStream*>(stream->Source) : nullptr) {
        workers_.StartOnFile(row, *archive, stream->RangeStart, stream->RangeSize,
                             DecodeColourMapPreview);
        return;
    }
    workers_.Start(row, [stream = std::shared_ptr<tFilePartStream>(std::move(stream))] {
        return DecodeColourMapPreview(*stream);
    });
}

} // namespace shx
