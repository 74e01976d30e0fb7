// The header reading that the sound output, the picture decoder and check
// share: what it accepts with the facts it reads, what it refuses and why.
#include "formats/media_headers.h"
#include "media_writers.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace shx {
namespace {

using fixtures::Le16;
using fixtures::Le32;
using fixtures::MakePicture;
using fixtures::Picture;
using fixtures::Rgb;

// Writes the high byte first, as JPEG header fields are stored; Le16 and Le32 give the
// little-endian fields of WAVE, TGA and PCX.
std::string Be16(uint16_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

// Overwrites part.size() bytes starting at at, working on a copy of bytes. The length stays the
// same as long as the part fits.
std::string Replaced(std::string bytes, size_t at, const std::string& part) {
    return bytes.replace(at, part.size(), part);
}

// Four mono 16-bit samples at 22050 Hz: 44 bytes of header, 8 of data.
std::string Wave() {
    return fixtures::WaveFile({0, 100, -100, 0});
}

// Sets the RIFF size at offset 4 to the byte count after the 8-byte RIFF header; for the 52-byte
// Wave() that is 44. Tests that add or drop chunks need this so the size still covers them.
std::string WithRiffSize(std::string wave) {
    return Replaced(wave, 4, Le32(static_cast<uint32_t>(wave.size() - 8)));
}

WaveVerdict ReadWave(const std::string& bytes) {
    return ReadWaveHeader(MemoryMediaBytes(bytes.data(), bytes.size()));
}

TEST(WaveHeader, AcceptedWithTheFactsOfItsFormatChunk) {
    const WaveVerdict verdict = ReadWave(Wave());
    ASSERT_TRUE(verdict.Accepted) << verdict.Refusal;
    EXPECT_EQ(verdict.Accepted->FormatTag, 1);
    EXPECT_EQ(verdict.Accepted->Channels, 1);
    EXPECT_EQ(verdict.Accepted->SampleRate, 22050u);
    EXPECT_EQ(verdict.Accepted->BlockAlign, 2);
    EXPECT_EQ(verdict.Accepted->BitsPerSample, 16);
    // The data starts right after the 44-byte header, and ImageSize is 44 + 8 = 52, the whole
    // file.
    EXPECT_EQ(verdict.Accepted->DataOffset, 44u);
    EXPECT_EQ(verdict.Accepted->DataSize, 8u);
    EXPECT_EQ(verdict.Accepted->ImageSize, 52u);
}

TEST(WaveHeader, ChunksAfterTheDataAndBytesAfterTheImageAreKept) {
    // A LIST chunk of odd length, padded, after the data; then bytes that no
    // chunk holds, past the RIFF size.
    const std::string wave = WithRiffSize(Wave() + "LIST" + Le32(3) + "abc" + '\0') + "tail";
    // The RIFF chunk runs 52 + 8 + 3 + 1 = 64 bytes to the end of the padded LIST chunk, then 4
    // bytes of tail follow. ImageSize of 64 ends where the RIFF size ends, not at the end of the
    // file.
    const WaveVerdict verdict = ReadWave(wave);
    ASSERT_TRUE(verdict.Accepted) << verdict.Refusal;
    EXPECT_EQ(verdict.Accepted->ImageSize, wave.size() - 4);
}

// Encodings whose blocks only the decoder judges, and samples as they lie
// whose frames fill the 2-byte blocks of the mono sound.
class WaveEncodings : public ::testing::TestWithParam<std::pair<uint16_t, uint16_t>> {};

TEST_P(WaveEncodings, AreAccepted) {
    const auto [tag, bits] = GetParam();
    // Offset 20 holds the format tag and offset 34 the bits per sample; the block align and
    // everything else stay as in Wave().
    const std::string wave = Replaced(Replaced(Wave(), 20, Le16(tag)), 34, Le16(bits));
    const WaveVerdict verdict = ReadWave(wave);
    ASSERT_TRUE(verdict.Accepted) << verdict.Refusal;
    EXPECT_EQ(verdict.Accepted->FormatTag, tag);
    EXPECT_EQ(verdict.Accepted->BitsPerSample, bits);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, WaveEncodings,
    ::testing::Values(std::pair<uint16_t, uint16_t>{1, 32}, std::pair<uint16_t, uint16_t>{3, 32},
                      std::pair<uint16_t, uint16_t>{2, 4}, std::pair<uint16_t, uint16_t>{6, 8},
                      std::pair<uint16_t, uint16_t>{7, 8}, std::pair<uint16_t, uint16_t>{0x11, 4},
                      std::pair<uint16_t, uint16_t>{0xFFFE, 16}),
    [](const auto& info) {
        // Names each instance from its pair in decimal, such as Tag65534Bits16 for 0xFFFE and 16.
        return "Tag" + std::to_string(info.param.first) + "Bits" +
               std::to_string(info.param.second);
    });

// A damaged sound and the exact refusal text it must produce; title names the instance.
struct RefusedWave {
    const char* title;
    std::string bytes;
    std::string refusal;
};

// Lets gtest print a failing parameter by its title instead of its raw bytes.
void PrintTo(const RefusedWave& c, std::ostream* os) {
    *os << c.title;
}

class WaveRefusals : public ::testing::TestWithParam<RefusedWave> {};

TEST_P(WaveRefusals, SayWhy) {
    // Each refusal must leave Accepted empty and match the text exactly, so changing a message
    // means changing these cases.
    const WaveVerdict verdict = ReadWave(GetParam().bytes);
    EXPECT_FALSE(verdict.Accepted);
    EXPECT_EQ(verdict.Refusal, GetParam().refusal);
}

// The edited offsets are 4 for the RIFF size, 16 the format chunk size, 20 the tag, 22 channels,
// 24 rate, 32 block align and 34 bits. The RIFF size bounds the chunks: a size of 42 ends the
// chunk at byte 50, leaving 6 of the data's 8 bytes, just like cutting the file to 50. A missing
// format chunk is reported as data before format; only with no chunks at all is the format chunk
// named as missing.
INSTANTIATE_TEST_SUITE_P(
    Damage, WaveRefusals,
    ::testing::Values(
        RefusedWave{"NoRiff", "RIFX" + Wave().substr(4), "not a WAVE sound: no RIFF/WAVE header"},
        RefusedWave{"ShorterThanItsHeader", Wave().substr(0, 11),
                    "not a WAVE sound: no RIFF/WAVE header"},
        RefusedWave{"RiffPastTheBytes", Replaced(Wave(), 4, Le32(100)),
                    "WAVE RIFF chunk of 100 bytes runs past the end (44 bytes there)"},
        RefusedWave{"DataPastTheBytes", Wave().substr(0, 50),
                    "WAVE data chunk of 8 bytes runs past the end (6 bytes there)"},
        RefusedWave{"DataPastTheRiffChunk", Replaced(Wave(), 4, Le32(42)),
                    "WAVE data chunk of 8 bytes runs past the end (6 bytes there)"},
        RefusedWave{"ChunkAfterTheDataPastTheEnd", WithRiffSize(Wave() + "LIST" + Le32(9) + "ab"),
                    "WAVE chunk at byte 52 of 9 bytes runs past the end (2 bytes there)"},
        RefusedWave{"FormatChunkTooShort", Replaced(Wave(), 16, Le32(14)),
                    "WAVE format chunk cut short"},
        RefusedWave{"NoChannels", Replaced(Wave(), 22, Le16(0)),
                    "WAVE format declares 0 channels at 22050 samples a second"},
        RefusedWave{"RateZero", Replaced(Wave(), 24, Le32(0)),
                    "WAVE format declares 1 channels at 0 samples a second"},
        RefusedWave{"BlocksOfNoBytes", Replaced(Wave(), 32, Le16(0)),
                    "WAVE format declares blocks of 0 bytes"},
        RefusedWave{"MoreChannelsThanTheDecoderTakes",
                    Replaced(Replaced(Wave(), 22, Le16(9)), 32, Le16(18)),
                    "WAVE format declares 9 channels, more than 8"},
        RefusedWave{"RateBeyondTheDecoder", Replaced(Wave(), 24, Le32(0x80000000u)),
                    "WAVE format declares 2147483648 samples a second"},
        RefusedWave{"PcmOfTwelveBits", Replaced(Wave(), 34, Le16(12)),
                    "WAVE PCM sound of 12 bits a sample"},
        RefusedWave{"FloatOfSixteenBits", Replaced(Wave(), 20, Le16(3)),
                    "WAVE floating-point sound of 16 bits a sample"},
        RefusedWave{"BlocksOfPartFrames", Replaced(Wave(), 32, Le16(2304)),
                    "WAVE format declares blocks of 2304 bytes for 1 channels of 16 bits"},
        RefusedWave{"Mpeg", Replaced(Wave(), 20, Le16(0x55)), "WAVE sound in MPEG encoding"},
        RefusedWave{"UnknownEncoding", Replaced(Wave(), 20, Le16(0x99)),
                    "WAVE sound in an unknown encoding (format tag 153)"},
        RefusedWave{"DataBeforeFormat",
                    WithRiffSize(Wave().substr(0, 12) + "data" + Le32(0) + Wave().substr(12)),
                    "WAVE data chunk before any format chunk"},
        RefusedWave{"NoData", WithRiffSize(Wave().substr(0, 36)),
                    "WAVE sound without a data chunk"},
        RefusedWave{"NoFormat", WithRiffSize(Wave().substr(0, 12) + Wave().substr(36)),
                    "WAVE data chunk before any format chunk"},
        RefusedWave{"NoChunks", WithRiffSize(Wave().substr(0, 12)),
                    "WAVE sound without a format chunk"}),
    [](const auto& info) { return std::string(info.param.title); });

// --- pictures ---

Picture Small() {
    // Pixels vary with x and y, and the blue value is fixed at 7.
    return MakePicture(4, 3, [](int x, int y) { return Rgb{uint8_t(x * 60), uint8_t(y * 80), 7}; });
}

// Start of image, then a 16 by 8 baseline frame of three components, then
// the end of the image.
std::string Jpeg() {
    return std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x00\x08\x00\x10\x03\x01\x11\x00\x02\x11\x01"
                       "\x03\x11\x01\xFF\xD9",
                       23);
}

// The JPEG with a segment put in before its frame header.
std::string JpegWithSegment(const std::string& segment) {
    // Keeps the first two bytes, the start of image, in front of the inserted segment, so the
    // segment is met before the frame header.
    return Jpeg().substr(0, 2) + segment + Jpeg().substr(2);
}

std::string Tga() {
    return fixtures::TgaRaw(Small());
}

struct PictureCase {
    const char* title;
    PictureFormat format;
    std::string bytes;
    std::string refusal;      // empty: accepted
    PictureDimensions size{}; // the size accepted
    // Checked in every case, whether the header is accepted or refused.
    bool pixelsCutShort = false;
};

void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.title;
}

class PictureHeaders : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureHeaders, AreAcceptedOrRefusedAsTheDecoderDoes) {
    const PictureCase& c = GetParam();
    const PictureVerdict verdict =
        ReadPictureHeader(MemoryMediaBytes(c.bytes.data(), c.bytes.size()), c.format);
    // An empty refusal means the case expects acceptance with exactly the size given.
    if (c.refusal.empty()) {
        ASSERT_TRUE(verdict.Accepted) << verdict.Refusal;
        EXPECT_EQ(*verdict.Accepted, c.size);
        EXPECT_EQ(verdict.Refusal, "");
    } else {
        EXPECT_FALSE(verdict.Accepted);
        EXPECT_EQ(verdict.Refusal, c.refusal);
    }
    // Checked after both branches, so an accepted case must report PixelsCutShort as false and a
    // refused one as listed.
    EXPECT_EQ(verdict.PixelsCutShort, c.pixelsCutShort);
}

// Short aliases for the case lists below.
const PictureFormat Targa = PictureFormat::Targa;
const PictureFormat Pcx = PictureFormat::Pcx;
const PictureFormat Jpg = PictureFormat::Jpeg;

// The TGA header is 18 bytes: offset 12 holds the width, 16 the bits a pixel, and 17 the
// descriptor byte that the ordering cases change. The raw image of Small() is 54 bytes, 18 + 4 × 3
// × 3, so 30 bytes cut the pixels, which is refused and also sets PixelsCutShort. 65535 × 1025 =
// 67,173,375 pixels passes the 64-megapixel limit.
INSTANTIATE_TEST_SUITE_P(
    Targa, PictureHeaders,
    ::testing::Values(
        PictureCase{"TrueColour", Targa, Tga(), "", {4, 3}},
        PictureCase{"RunLength", Targa, fixtures::TgaRunLength(Small()), "", {4, 3}},
        // Packed pixels that end early show only in decoding.
        PictureCase{
            "RunLengthCutShort", Targa, fixtures::TgaRunLength(Small()).substr(0, 20), "", {4, 3}},
        PictureCase{"FifteenBits", Targa, Replaced(Tga(), 16, "\x0F"), "", {4, 3}},
        PictureCase{"ColourMapped",
                    Targa,
                    Replaced(Replaced(Tga(), 1, std::string("\1\1\0\0\2\0\x18", 7)), 16, "\x08"),
                    "",
                    {4, 3}},
        PictureCase{"HeaderCutShort", Targa, Tga().substr(0, 17),
                    "TGA header cut short: 17 of 18 bytes"},
        PictureCase{"PixelsCutShort",
                    Targa,
                    Tga().substr(0, 30),
                    "TGA pixels cut short: 30 of 54 bytes",
                    {},
                    true},
        PictureCase{"UnknownType", Targa, Replaced(Tga(), 2, "\x04"),
                    "not a TGA picture: colour map type 0, image type 4"},
        PictureCase{"ColourMappedWithoutAMap", Targa, Replaced(Tga(), 2, "\x01"),
                    "TGA colour-mapped picture without a colour map"},
        PictureCase{"ColourMappedOfSixteenBits", Targa,
                    Replaced(Replaced(Tga(), 1, std::string("\1\1\0\0\2\0\x18", 7)), 16, "\x10"),
                    "TGA colour-mapped picture of 16 bits a pixel"},
        PictureCase{"ColourMapTooLong", Targa,
                    Replaced(Replaced(Tga(), 1, std::string("\1\1\0\0\1\1\x18", 7)), 16, "\x08"),
                    "TGA colour map of 257 entries, more than 256"},
        PictureCase{"SixteenBitGrey", Targa, Replaced(Replaced(Tga(), 2, "\x03"), 16, "\x10"),
                    "TGA grey picture of 16 bits a pixel"},
        PictureCase{"TwelveBits", Targa, Replaced(Tga(), 16, "\x0C"),
                    "TGA picture of 12 bits a pixel"},
        PictureCase{"EightBitTrueColour", Targa, Replaced(Tga(), 16, "\x08"),
                    "TGA picture of 8 bits a pixel"},
        PictureCase{"RightToLeft", Targa, Replaced(Tga(), 17, "\x30"),
                    "TGA picture stored right to left"},
        PictureCase{"Interleaved", Targa, Replaced(Tga(), 17, "\x60"),
                    "TGA picture with interleaved rows"},
        PictureCase{"NoPixels", Targa, Replaced(Tga(), 12, Le16(0)),
                    "the picture declares 0 by 3 pixels"},
        PictureCase{"OverSixtyFourMegapixels", Targa, Replaced(Tga(), 12, Le16(65535) + Le16(1025)),
                    "the picture declares 65535 by 1025 pixels, more than 64 megapixels"}),
    [](const auto& info) { return std::string(info.param.title); });

std::string Pcx24() {
    return fixtures::Pcx24(Small());
}

// The PCX header is 128 bytes. Offset 3 holds the bits a pixel, 4 the window's left edge, 8 its
// right edge, 65 the plane count, and 66 the line length, read signed so that 0x8000 is -32768.
// The width is right − left + 1: with right 3 and left 10 that gives -6, and with right 7 and left
// 0 it gives 8. Eight one-bit pixels fit in a single byte of line length 1, while 3 bytes cannot
// hold 4 eight-bit pixels.
INSTANTIATE_TEST_SUITE_P(
    Pcx, PictureHeaders,
    ::testing::Values(
        PictureCase{"TrueColour", Pcx, Pcx24(), "", {4, 3}},
        PictureCase{"TwoHundredFiftySixColours", Pcx, fixtures::Pcx256(Small()), "", {4, 3}},
        PictureCase{"OneBitFourPlanes",
                    Pcx,
                    Replaced(Replaced(Pcx24(), 3, "\x01"), 65, "\x04"),
                    "",
                    {4, 3}},
        PictureCase{"HeaderCutShort", Pcx, Pcx24().substr(0, 127),
                    "PCX header cut short: 127 of 128 bytes"},
        PictureCase{"NoPcx", Pcx, std::string(128, 'x'),
                    "not a PCX picture: wrong signature, encoding or bits a pixel"},
        PictureCase{"FourBitsAPixel", Pcx, Replaced(Replaced(Pcx24(), 3, "\x04"), 65, "\x01"),
                    "PCX picture of 4 bits a pixel in 1 planes"},
        PictureCase{"EightBitsInTwoPlanes", Pcx, Replaced(Pcx24(), 65, "\x02"),
                    "PCX picture of 8 bits a pixel in 2 planes"},
        PictureCase{"WindowBackwards", Pcx, Replaced(Pcx24(), 4, Le16(10)),
                    "the picture declares -6 by 3 pixels"},
        PictureCase{"NegativeLineLength", Pcx, Replaced(Pcx24(), 66, Le16(0x8000)),
                    "PCX line length of -32768 bytes"},
        PictureCase{"NoLineLength", Pcx, Replaced(Pcx24(), 66, Le16(0)),
                    "PCX line length of 0 bytes"},
        PictureCase{"LineShorterThanTheWindow", Pcx, Replaced(Pcx24(), 66, Le16(3)),
                    "PCX line length of 3 bytes, too short for 4 pixels"},
        PictureCase{"OneBitLineOfOneByteForEightPixels",
                    Pcx,
                    Replaced(Replaced(Replaced(Pcx24(), 3, "\x01"), 8, Le16(7)), 65,
                             std::string("\x01\x01\x00", 3)),
                    "",
                    {8, 3}}),
    [](const auto& info) { return std::string(info.param.title); });

// The edited offsets are 3 for the frame marker's second byte, 4 the big-endian frame length, 6
// the sample precision, 7 the height, 9 the width and 11 the component count; the size {16, 8} is
// given width first. A frame length must agree with the component count, so 14 fails for 3
// components, and a side may reach at most 65500.
INSTANTIATE_TEST_SUITE_P(
    Jpeg, PictureHeaders,
    ::testing::Values(
        PictureCase{"Baseline", Jpg, Jpeg(), "", {16, 8}},
        PictureCase{"Progressive", Jpg, Replaced(Jpeg(), 3, "\xC2"), "", {16, 8}},
        PictureCase{"AfterTablesAndComments",
                    Jpg,
                    JpegWithSegment(std::string("\xFF\xFE\x00\x04hi\xFF\xDD\x00\x04\x00\x00", 12)),
                    "",
                    {16, 8}},
        // A comment's length below 2 skips nothing beyond the length bytes.
        PictureCase{"CommentOfNoLength",
                    Jpg,
                    JpegWithSegment(std::string("\xFF\xFE\x00\x00", 4)),
                    "",
                    {16, 8}},
        PictureCase{"NoStartOfImage", Jpg, Jpeg().substr(1),
                    "not a JPEG picture: no start-of-image marker"},
        PictureCase{"NoFrame", Jpg, std::string("\xFF\xD8\xFF\xD9", 4),
                    "JPEG picture data before any frame header"},
        PictureCase{"EndsBeforeAFrame", Jpg, std::string("\xFF\xD8\xFF\xFE\x00\x04hi", 8),
                    "JPEG picture without a frame header"},
        // A table segment that short stops the decoder; what follows it is
        // no frame header.
        PictureCase{"TableOfNoLength", Jpg, JpegWithSegment(std::string("\xFF\xC4\x00\x00", 4)),
                    "JPEG segment of 0 bytes"},
        PictureCase{"UnknownMarker", Jpg,
                    JpegWithSegment(std::string("\xFF\xF1\x00\x04\x00\x00", 6)),
                    "JPEG marker 0xF1 is unknown"},
        PictureCase{"Lossless", Jpg, Replaced(Jpeg(), 3, "\xC3"),
                    "JPEG frame of a coding the decoder does not know (marker 0xC3)"},
        PictureCase{"TwelveBitSamples", Jpg, Replaced(Jpeg(), 6, "\x0C"),
                    "JPEG picture of 12 bits a sample"},
        PictureCase{"NoComponents", Jpg, Replaced(Jpeg(), 11, std::string("\0", 1)),
                    "JPEG picture of 0 colour components"},
        PictureCase{"FrameLengthWrong", Jpg, Replaced(Jpeg(), 4, Be16(14)),
                    "JPEG frame header of 14 bytes for 3 components"},
        PictureCase{"SampledFiveTimes", Jpg, Replaced(Jpeg(), 13, "\x51"),
                    "JPEG component sampled 5 by 1"},
        PictureCase{"FrameCutShort", Jpg, Jpeg().substr(0, 10), "JPEG frame header cut short"},
        PictureCase{"NoPixels", Jpg, Replaced(Jpeg(), 7, Be16(0)),
                    "the picture declares 16 by 0 pixels"},
        PictureCase{"WiderThanTheDecoderGoes", Jpg,
                    Replaced(Replaced(Jpeg(), 7, Be16(1)), 9, Be16(65535)),
                    "the picture declares 65535 by 1 pixels, more than 65500 a side"}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
} // namespace shx
