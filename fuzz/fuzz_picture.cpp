// The picture decoding stand-in over one format (SHX_FUZZ_PICTURE_FORMAT):
// any bytes give a picture or EInvalidGraphic; a picture has the size its
// header declares, never more than MaxPicturePixels, and decoding from a
// stream gives the same pixels as decoding from memory.
#include "fuzz_support.h"

#include "media/picture_decoder.h"

#include <cstdint>
#include <vector>

using namespace shx;

namespace {

constexpr PictureFormat Format = PictureFormat::SHX_FUZZ_PICTURE_FORMAT;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const auto declared = ReadPictureSize(bytes.data(), bytes.size(), Format);
    QImage picture;
    try {
        picture = DecodePicture(bytes.data(), bytes.size(), Format);
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    SHX_FUZZ_CHECK(!picture.isNull());
    SHX_FUZZ_CHECK(int64_t{picture.width()} * picture.height() <= MaxPicturePixels);
    if (declared)
        SHX_FUZZ_CHECK(declared->Width == picture.width() && declared->Height == picture.height());

    TMemoryStream stream(std::string(bytes.begin(), bytes.end()));
    const QImage fromStream = DecodePicture(stream, Format);
    SHX_FUZZ_CHECK(fromStream == picture);
    return 0;
}
