// The headers of the sounds and pictures that the windows play and show:
// WAVE, TGA, PCX and JPEG. Each is read here once, for the sound output, the
// picture decoder and shxtool check alike, so that check finds fault with
// exactly what the player and the decoders refuse.
//
// A verdict either accepts a header, with the facts it states, or refuses it
// and says why in words. Reading touches nothing outside the bytes given; any
// input is safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace shx {

// Random access to the bytes of one sound or picture.
class MediaBytes {
public:
    virtual ~MediaBytes() = default;
    virtual uint64_t Size() const = 0;
    // count bytes from position on into to; false unless they all lie within Size().
    virtual bool Read(uint64_t position, void* to, size_t count) const = 0;
};

class MemoryMediaBytes final : public MediaBytes {
public:
    MemoryMediaBytes(const void* data, size_t size)
        : data_(static_cast<const unsigned char*>(data)), size_(data ? size : 0) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t position, void* to, size_t count) const override;

private:
    const unsigned char* data_;
    size_t size_;
};

// --- WAVE ---

// The format of a WAVE image as its "fmt " chunk states it, and where its
// sound data lies.
struct WaveImageInfo {
    uint16_t FormatTag = 0; // 1 PCM, 2 MS ADPCM, 0x11 IMA ADPCM, ...
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
    size_t DataOffset = 0; // of the "data" chunk's first sound byte
    size_t DataSize = 0;
    size_t ImageSize = 0; // the RIFF size plus its 8-byte chunk header
};

struct WaveVerdict {
    std::optional<WaveImageInfo> Accepted;
    std::string Refusal; // why not, when not accepted
};

// Accepted when the bytes hold a RIFF/WAVE image whose chunks all lie inside
// them, with a usable "fmt " chunk before its "data" chunk: 1 to 8 channels,
// sample rate and block alignment not 0, an encoding the sound output decodes and,
// for PCM and floating-point samples, a sample size it takes in blocks of
// whole frames. What else a packed encoding (ADPCM, A-law, mu-law) must be
// shows only in decoding it.
WaveVerdict ReadWaveHeader(const MediaBytes& bytes);

// --- pictures ---

enum class PictureFormat { Targa, Pcx, Jpeg };

// 64 megapixels (8192 by 8192).
inline constexpr int64_t MaxPicturePixels = int64_t{64} * 1024 * 1024;

struct PictureDimensions {
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const PictureDimensions&) const = default;
};

// The size that the picture's header declares; nullopt when the bytes hold no
// header that states one (an 18-byte TGA header, a 128-byte PCX header, a
// JPEG frame header reached the way the JPEG decoder reads its markers).
std::optional<PictureDimensions> ReadPictureSize(const MediaBytes& bytes, PictureFormat format);

// The PCX header's bytes a line in each plane, which the decoder reads as a
// signed number, and how many bytes the window's pixels take there; nullopt
// without a whole header.
struct PcxLine {
    int32_t Length = 0;
    int64_t Needed = 0;
};
std::optional<PcxLine> ReadPcxLine(const MediaBytes& bytes);

struct PictureVerdict {
    std::optional<PictureDimensions> Accepted;
    std::string Refusal; // why not, when not accepted
    // Refused only because the pixels end before the header says they do:
    // the decoder then shows the picture, the part it did not get left dark.
    bool PixelsCutShort = false;
};

// Accepted when the decoder takes the header: a kind of picture it decodes,
// a size of 1 to MaxPicturePixels pixels, and (for pictures stored without
// packing) all the pixels that the header declares. Whether packed pixels
// and JPEG's coded data are whole shows only in decoding them.
PictureVerdict ReadPictureHeader(const MediaBytes& bytes, PictureFormat format);

} // namespace shx
