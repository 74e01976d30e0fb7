// Picture decoding for the preview windows and the terrain chooser: TGA, PCX
// and JPEG pictures, decoded by SDL2_image from memory or from a stream.
//
// The header's size is read here first, so a picture that declares no pixels
// or more than MaxPicturePixels is refused before any pixel memory exists.
#pragma once

#include "formats/media_headers.h"
#include "platform/errors.h"
#include "platform/streams.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace shx {

// A picture that cannot be decoded; the message names the format and carries
// the decoder's own words.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// "TGA", "PCX" or "JPEG".
const char* PictureFormatName(PictureFormat format);

// The size that the picture's header declares (see formats/media_headers.h);
// nullopt when the bytes hold no readable header (the decoder then says what
// is wrong).
std::optional<PictureDimensions> ReadPictureSize(const uint8_t* data, size_t size,
                                                 PictureFormat format);

// Raises EInvalidGraphic for a size of zero (or less) or more than MaxPicturePixels.
void CheckPictureSize(const PictureDimensions& size, PictureFormat format);

// Decodes a whole picture. Raises EInvalidGraphic when the header declares a
// size of zero or more than MaxPicturePixels, or when the decoder fails.
// The image shares the decoder's pixel memory; nothing is copied.
QImage DecodePicture(const uint8_t* data, size_t size, PictureFormat format);
// Decodes the picture made of the stream's bytes from its position to its end,
// read through a small window; the whole entry is never copied first.
QImage DecodePicture(TStream& stream, PictureFormat format);

// A decoded picture, and whether its bytes held all that the decoder asked
// for. The TGA and JPEG decoders give a picture whose data ends early without
// an error, the part they did not get left dark.
struct DecodedPicture {
    QImage Image;
    bool Complete = true;
};
// DecodePicture from a stream's position, telling whether the data was complete.
DecodedPicture DecodeCheckedPicture(TStream& stream, PictureFormat format);

} // namespace shx
