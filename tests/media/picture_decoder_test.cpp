// Decoding TGA, PCX and JPEG pictures into images, and the size guard that
// runs before the decoder.
#include "archive/unit_tPFFFile.h"
#include "media/picture_decoder.h"
#include "picture_fixtures.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <thread>

namespace shx {
namespace {

using fixtures::MakePicture;
using fixtures::Packing;
using fixtures::Picture;
using fixtures::Rgb;
using fixtures::RowOrder;

// Gives the decoder's pointer-and-length functions a view of a string's own storage; the pointer
// is valid only while that string lives and is unchanged.
const uint8_t* Bytes(const std::string& bytes) {
    return reinterpret_cast<const uint8_t*>(bytes.data());
}

// Decodes a whole in-memory file through DecodePicture's pointer form; any refusal reaches the
// tests as a thrown EInvalidGraphic.
QImage Decode(const std::string& bytes, PictureFormat format) {
    return DecodePicture(Bytes(bytes), bytes.size(), format);
}

// Four columns and three rows of distinct colours: any swap of rows or
// columns, or of red and blue, shows.
Picture Palette12() {
    // Static so that the capture-free lambda below can use it; entry y * 4 + x is the colour at
    // column x, row y, so (3, 2) is entry 11, {204, 51, 0}, the pixel the stream-position tests
    // check.
    static const Rgb colours[12] = {
        {255, 0, 0},   {0, 255, 0},     {0, 0, 255},     {255, 255, 0},
        {0, 255, 255}, {255, 0, 255},   {51, 102, 153},  {153, 102, 51},
        {0, 0, 0},     {255, 255, 255}, {102, 204, 102}, {204, 51, 0},
    };
    return MakePicture(4, 3, [](int x, int y) { return colours[y * 4 + x]; });
}

// Colour-mapped and grey pictures name their pixels by index.
std::vector<uint8_t> Indices(const Picture& picture, const std::vector<Rgb>& palette) {
    // Each pixel's position in the palette; a colour missing from it would give palette.size(), so
    // the callers pass a palette built from the picture itself, and the cast to uint8_t holds only
    // while the palette has at most 256 entries.
    std::vector<uint8_t> indices;
    for (const Rgb& pixel : picture.pixels)
        indices.push_back(static_cast<uint8_t>(std::find(palette.begin(), palette.end(), pixel) -
                                               palette.begin()));
    return indices;
}

// A row of runs and single pixels, so that run-length files hold both packet kinds.
Picture RunsAndSingles() {
    // Row 0 is five equal pixels, then four whose green steps 100, 120, 140 and 160, so it needs a
    // run packet and a raw packet; row 1 alternates white and black, so no two neighbours are
    // equal.
    return MakePicture(9, 2, [](int x, int y) {
        if (y == 0)
            return x < 5 ? Rgb{200, 40, 10} : Rgb{10, static_cast<uint8_t>(x * 20), 250};
        return x % 2 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    });
}

Picture Grey(int width, int height) {
    return MakePicture(width, height, [](int x, int y) {
        // Mixes x and y so that neighbouring pixels differ; for example x = 1, y = 1 gives (7 +
        // 31) * 9 = 342, and 342 % 256 = 86.
        const auto level = static_cast<uint8_t>((x * 7 + y * 31) * 9 % 256);
        return Rgb{level, level, level};
    });
}

Picture GreyRuns() {
    return MakePicture(9, 2, [](int x, int y) {
        // Same shape as RunsAndSingles in grey: row 0 is five pixels of 90, then 100 to 160; row 1
        // alternates 0 and 255.
        const auto level = static_cast<uint8_t>(y == 0 ? (x < 5 ? 90 : x * 20) : (x % 2) * 255);
        return Rgb{level, level, level};
    });
}

// Grey pixels have three equal channels, so red alone is the level.
std::vector<uint8_t> Levels(const Picture& picture) {
    std::vector<uint8_t> levels;
    for (const Rgb& pixel : picture.pixels)
        levels.push_back(pixel.r);
    return levels;
}

// 16 by 16 blocks of flat colour survive JPEG's compression nearly unchanged.
Picture Blocks() {
    static const Rgb colours[4] = {{220, 30, 30}, {30, 200, 40}, {40, 60, 210}, {240, 240, 240}};
    // Four 16 by 16 blocks, picked by (y / 16) * 2 + x / 16; for example (20, 5) gives 0 * 2 + 1 =
    // 1, the green block.
    return MakePicture(32, 32, [](int x, int y) { return colours[(y / 16) * 2 + x / 16]; });
}

struct DecodeCase {
    const char* name;
    PictureFormat format;
    // Called for each test, so each test builds its own expected picture.
    std::function<Picture()> picture;
    std::function<std::string(const Picture&)> encode;
    // 0 for the lossless formats, where EXPECT_NEAR then asks for exact equality.
    int tolerance; // per channel, for lossy formats
    // Lossy formats smear the edges of the 16-pixel blocks; they are compared
    // only inside them.
    bool onlyInsideBlocks = false;
};

// Keeps the middle 8 by 8 of each block, 4 pixels from every edge; x = 20 gives 20 % 16 = 4 and is
// inside, x = 15 gives 15 and is outside.
bool InsideBlock(int x, int y) {
    return x % 16 >= 4 && x % 16 < 12 && y % 16 >= 4 && y % 16 < 12;
}

// Lets gtest name the case in its output instead of dumping the struct's bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodesKnownPixels : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodesKnownPixels, EveryPixelAtItsPlace) {
    const DecodeCase& c = GetParam();
    const Picture expected = c.picture();
    // Encodes the expected picture with the case's builder and decodes the result, so each case
    // checks a builder and the decoder together.
    const QImage image = Decode(c.encode(expected), c.format);
    // ASSERT rather than EXPECT, so the loop below never reads pixels outside a smaller decoded
    // image.
    ASSERT_EQ(image.width(), expected.width);
    ASSERT_EQ(image.height(), expected.height);
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            if (c.onlyInsideBlocks && !InsideBlock(x, y))
                continue;
            // QImage::pixelColor gives 8-bit channels, the scale the Rgb fixtures use.
            const QColor got = image.pixelColor(x, y);
            const Rgb want = expected.At(x, y);
            EXPECT_NEAR(got.red(), want.r, c.tolerance) << "red at " << x << "," << y;
            EXPECT_NEAR(got.green(), want.g, c.tolerance) << "green at " << x << "," << y;
            EXPECT_NEAR(got.blue(), want.b, c.tolerance) << "blue at " << x << "," << y;
        }
}

// Every byte there: the checked decoding finds the picture complete, with the
// same pixels.
TEST_P(DecodesKnownPixels, ACompletePictureIsComplete) {
    const DecodeCase& c = GetParam();
    const std::string bytes = c.encode(c.picture());
    // The checked decoding reads from a stream, while Decode takes the same bytes through a
    // pointer, so both paths are compared on one file.
    TMemoryStream stream(bytes);
    const DecodedPicture decoded = DecodeCheckedPicture(stream, c.format);
    EXPECT_TRUE(decoded.Complete);
    // Both sides are converted to RGB32 first, so two images with equal pixels but different
    // internal formats still compare equal.
    EXPECT_EQ(decoded.Image.convertToFormat(QImage::Format_RGB32),
              Decode(bytes, c.format).convertToFormat(QImage::Format_RGB32));
}

// The picture's distinct colours in the order they first appear, then two unused colours put in
// front, so no used colour has index 0 or 1; Palette12 gets 14 entries and red has index 2.
std::vector<Rgb> PaletteOf(const Picture& picture) {
    std::vector<Rgb> palette;
    for (const Rgb& pixel : picture.pixels)
        if (std::find(palette.begin(), palette.end(), pixel) == palette.end())
            palette.push_back(pixel);
    // A map longer than the colours used, with them not at the start.
    palette.insert(palette.begin(), {{1, 2, 3}, {4, 5, 6}});
    return palette;
}

std::function<std::string(const Picture&)> TrueColour(Packing packing, RowOrder order) {
    // Packing and row order are captured by value, so the returned builder can be kept in a
    // DecodeCase after this call returns.
    return [=](const Picture& p) { return fixtures::TgaTrueColour(p, packing, order); };
}

std::function<std::string(const Picture&)> ColourMapped(Packing packing, RowOrder order) {
    // Each call builds the palette and indices from the picture it is given, so the map always
    // matches that picture.
    return [=](const Picture& p) {
        const std::vector<Rgb> palette = PaletteOf(p);
        return fixtures::TgaColourMapped(p.width, p.height, palette, Indices(p, palette), packing,
                                         order);
    };
}

std::function<std::string(const Picture&)> GreyLevels(Packing packing, RowOrder order) {
    return [=](const Picture& p) {
        return fixtures::TgaGrey(p.width, p.height, Levels(p), packing, order);
    };
}

// Colours of the 6 x 6 x 6 cube, which the 256-colour PCX builder keeps exactly.
Picture CubeColours() {
    // Every channel is a multiple of 51, so each colour lies on the cube; x % 6 sends column 6
    // back to red 0, green is 0, 51 or 102 by row, and blue is 255, 204 or 153 by x % 3.
    return MakePicture(7, 3, [](int x, int y) {
        return Rgb{static_cast<uint8_t>(51 * (x % 6)), static_cast<uint8_t>(51 * y),
                   static_cast<uint8_t>(255 - 51 * (x % 3))};
    });
}

// The suites below use this shorthand for TGA cases.
constexpr auto Tga = PictureFormat::Targa;
// The last lambda gives each case its title as the test's name; the two JPEG cases allow 12 per
// channel and are compared only inside the blocks.
INSTANTIATE_TEST_SUITE_P(
    Formats, DecodesKnownPixels,
    ::testing::Values(
        DecodeCase{"TgaTrueColourTopFirst", Tga, Palette12,
                   TrueColour(Packing::Raw, RowOrder::TopFirst), 0},
        DecodeCase{"TgaTrueColourBottomFirst", Tga, Palette12,
                   TrueColour(Packing::Raw, RowOrder::BottomFirst), 0},
        DecodeCase{"TgaRunLengthTopFirst", Tga, RunsAndSingles,
                   TrueColour(Packing::RunLength, RowOrder::TopFirst), 0},
        DecodeCase{"TgaRunLengthBottomFirst", Tga, RunsAndSingles,
                   TrueColour(Packing::RunLength, RowOrder::BottomFirst), 0},
        DecodeCase{"TgaSharedBuilderRunLength", Tga, RunsAndSingles, fixtures::TgaRunLength, 0},
        DecodeCase{"TgaColourMapped", Tga, Palette12,
                   ColourMapped(Packing::Raw, RowOrder::TopFirst), 0},
        DecodeCase{"TgaColourMappedBottomFirst", Tga, Palette12,
                   ColourMapped(Packing::Raw, RowOrder::BottomFirst), 0},
        DecodeCase{"TgaColourMappedRunLength", Tga, RunsAndSingles,
                   ColourMapped(Packing::RunLength, RowOrder::BottomFirst), 0},
        DecodeCase{"TgaGrey", Tga, [] { return Grey(5, 4); },
                   GreyLevels(Packing::Raw, RowOrder::TopFirst), 0},
        DecodeCase{"TgaGreyBottomFirst", Tga, [] { return Grey(5, 4); },
                   GreyLevels(Packing::Raw, RowOrder::BottomFirst), 0},
        DecodeCase{"TgaGreyRunLength", Tga, GreyRuns,
                   GreyLevels(Packing::RunLength, RowOrder::BottomFirst), 0},
        DecodeCase{"Pcx24", PictureFormat::Pcx, Palette12, fixtures::Pcx24, 0},
        DecodeCase{"Pcx256", PictureFormat::Pcx, CubeColours, fixtures::Pcx256, 0},
        DecodeCase{"JpegBaseline", PictureFormat::Jpeg, Blocks,
                   [](const Picture& p) { return fixtures::Jpeg(p, false); }, 12, true},
        DecodeCase{"JpegProgressive", PictureFormat::Jpeg, Blocks,
                   [](const Picture& p) { return fixtures::Jpeg(p, true); }, 12, true}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// --- pictures whose data ends early ---

Picture Ramp(int width, int height) {
    // Red is x and green is y, so on a 256 by 256 ramp they run from 0 to 255; blue is 200
    // everywhere, the value the cut tests look for near the top-left corner.
    return MakePicture(width, height, [](int x, int y) {
        return Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 200};
    });
}

struct CutCase {
    const char* name;
    PictureFormat format;
    std::function<std::string()> whole; // a 256 by 256 picture
    // A share below 1 keeps that fraction of the bytes, rounded down; 1 keeps everything but the
    // last byte.
    double kept;                        // the share of its bytes kept; 1: all but the last byte
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class CutPicture : public ::testing::TestWithParam<CutCase> {
protected:
    // Builds the whole file on each call and cuts it; kept 0.5 of a file of N bytes keeps N / 2
    // bytes, rounded down.
    std::string Cut() const {
        const std::string whole = GetParam().whole();
        const double kept = GetParam().kept;
        return whole.substr(0, kept >= 1 ? whole.size() - 1
                                         : static_cast<size_t>(double(whole.size()) * kept));
    }
};

// The TGA and JPEG decoders fill what is missing without a word; the checked
// decoding tells, and still gives the part that was there at its place.
TEST_P(CutPicture, DecodesWhatIsThereAndTellsItIsIncomplete) {
    // The memory stream holds only the cut bytes, so the decoder meets the end of the data early.
    TMemoryStream stream(Cut());
    const DecodedPicture decoded = DecodeCheckedPicture(stream, GetParam().format);
    EXPECT_FALSE(decoded.Complete);
    // The size comes from the header, which every cut keeps, so the image is still the full 256 by
    // 256.
    ASSERT_EQ(decoded.Image.size(), QSize(256, 256));
    // Pixel (2, 2) lies in the first rows of the ramp; the 12 of slack covers JPEG's loss.
    EXPECT_NEAR(decoded.Image.pixelColor(2, 2).blue(), 200, 12);
}

TEST_P(CutPicture, ReadFromAnArchiveEntryItIsIncompleteToo) {
    fixtures::TempDir dir;
    fixtures::PffWriter writer;
    // The 5000 bytes after the cut entry mean a stream that read past the entry's end would find
    // more data, yet the entry must still decode as incomplete.
    writer.Add("CUT.PIC", Cut()).Add("AFTER.DAT", std::string(5000, '\x55'));
    writer.WriteTo(dir.Path() / "CUT.PFF");
    tPFFFile archive;
    archive.Open(dir.File("CUT.PFF"));
    auto stream = tFilePartStream::CreateForIndex(&archive, 1, 0);
    EXPECT_FALSE(DecodeCheckedPicture(*stream, GetParam().format).Complete);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CutPicture,
    ::testing::Values(CutCase{"TgaRawIn3KB", Tga, [] { return fixtures::TgaRaw(Ramp(256, 256)); },
                              3000.0 / (256 * 256 * 3)},
                      CutCase{"TgaRawLastByte", Tga,
                              [] { return fixtures::TgaRaw(Ramp(256, 256)); }, 1},
                      CutCase{"TgaRunLengthHalf", Tga,
                              [] {
                                  // The whole ramp, run-length packed with the top row first,
                                  // before half of it is cut away.
                                  return fixtures::TgaTrueColour(Ramp(256, 256), Packing::RunLength,
                                                                 RowOrder::TopFirst);
                              },
                              0.5},
                      CutCase{"JpegBaselineHalf", PictureFormat::Jpeg,
                              [] { return fixtures::Jpeg(Ramp(256, 256), false); }, 0.5},
                      CutCase{"JpegProgressiveHalf", PictureFormat::Jpeg,
                              [] { return fixtures::Jpeg(Ramp(256, 256), true); }, 0.5}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// A PCX picture cut short is an error of the decoder's own.
TEST(CutPicture, PcxEndingEarlyIsRefused) {
    // Unlike TGA and JPEG, a PCX cut in half makes the checked decoding throw instead of returning
    // an incomplete image.
    const std::string whole = fixtures::Pcx24(Ramp(256, 256));
    TMemoryStream stream(whole.substr(0, whole.size() / 2));
    EXPECT_THROW(DecodeCheckedPicture(stream, PictureFormat::Pcx), EInvalidGraphic);
}

// A window may start left of and above the origin: its size is what counts.
TEST(PcxWindow, StartingAtNegativeCornersDecodes) {
    std::string bytes = fixtures::Pcx24(Palette12());
    // Offset 4 holds the PCX window's four corners; the new corners start below zero, yet the
    // decoded size must stay Palette12's 4 by 3.
    bytes.replace(4, 8, std::string("\xFF\xFF\xFE\xFF\x02\x00\x00\x00", 8));
    const QImage image = Decode(bytes, PictureFormat::Pcx);
    EXPECT_EQ(image.width(), 4);
    EXPECT_EQ(image.height(), 3);
}

// --- the size guard ---

struct GuardCase {
    const char* name;
    PictureFormat format;
    std::string bytes;
    // The exact text the refusal must carry.
    const char* message;
};

void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusesUnshowableSizes : public ::testing::TestWithParam<GuardCase> {};

// Each file is only a header: a decoder that ran would fail with its own
// words, or first try to allocate the declared pixels.
TEST_P(RefusesUnshowableSizes, BeforeTheDecoderRuns) {
    const GuardCase& c = GetParam();
    // If Decode returns, FAIL ends the test; any exception other than EInvalidGraphic escapes, and
    // gtest reports it as an error.
    try {
        Decode(c.bytes, c.format);
        FAIL() << "decoded a picture that should have been refused";
    } catch (const EInvalidGraphic& error) {
        EXPECT_EQ(error.Message(), c.message);
    }
}

// 64 megapixels is 8192 * 8192 = 67,108,864, and 8193 * 8192 is 8192 pixels over it. A PCX size is
// the last corner minus the first plus 1: 9999 - 0 + 1 = 10000, and 5 - 10 + 1 = -4. Read signed,
// 0xCE36 is -12746, and -12746 + 1 gives -12745. Offset 66 holds the bytes per line: 9 is short of
// a 10-pixel row, and the bytes 0x7A, 0xFF read signed give -134.
INSTANTIATE_TEST_SUITE_P(
    Headers, RefusesUnshowableSizes,
    ::testing::Values(
        GuardCase{"TgaHuge", Tga, fixtures::TgaHeaderOnly(65535, 65535),
                  "Cannot show a TGA picture of 65535 by 65535 pixels: pictures of more than 64 "
                  "megapixels are refused"},
        GuardCase{"TgaOnePixelOverTheLimit", Tga, fixtures::TgaHeaderOnly(8193, 8192),
                  "Cannot show a TGA picture of 8193 by 8192 pixels: pictures of more than 64 "
                  "megapixels are refused"},
        GuardCase{"TgaZeroWidth", Tga, fixtures::TgaHeaderOnly(0, 10),
                  "Cannot show a TGA picture of 0 by 10 pixels: it has no pixels"},
        GuardCase{"TgaZeroHeight", Tga, fixtures::TgaHeaderOnly(10, 0),
                  "Cannot show a TGA picture of 10 by 0 pixels: it has no pixels"},
        GuardCase{"PcxHuge", PictureFormat::Pcx, fixtures::PcxHeaderOnly(0, 0, 9999, 9999),
                  "Cannot show a PCX picture of 10000 by 10000 pixels: pictures of more than 64 "
                  "megapixels are refused"},
        GuardCase{"PcxWindowBackwards", PictureFormat::Pcx, fixtures::PcxHeaderOnly(10, 0, 5, 3),
                  "Cannot show a PCX picture of -4 by 4 pixels: it has no pixels"},
        // The decoder reads the window's corners as signed numbers.
        GuardCase{"PcxWindowEndingAboveItsStart", PictureFormat::Pcx,
                  fixtures::PcxHeaderOnly(0, 0, 127, 0xCE36),
                  "Cannot show a PCX picture of 128 by -12745 pixels: it has no pixels"},
        GuardCase{"PcxLineShorterThanItsPixels", PictureFormat::Pcx,
                  fixtures::PcxHeaderOnly(0, 0, 9, 9).replace(66, 2, std::string("\x09\x00", 2)),
                  "Cannot decode the PCX picture: its line length of 9 bytes is too short for "
                  "its 10 bytes of pixels"},
        GuardCase{"PcxNegativeLineLength", PictureFormat::Pcx,
                  fixtures::PcxHeaderOnly(0, 0, 9, 9).replace(66, 2, "\x7A\xFF"),
                  "Cannot decode the PCX picture: its line length of -134 bytes is impossible"},
        GuardCase{"JpegHuge", PictureFormat::Jpeg, fixtures::JpegHeaderOnly(60000, 60000),
                  "Cannot show a JPEG picture of 60000 by 60000 pixels: pictures of more than 64 "
                  "megapixels are refused"},
        GuardCase{"JpegHugeProgressive", PictureFormat::Jpeg,
                  fixtures::JpegHeaderOnly(20000, 4000, 0xC2),
                  "Cannot show a JPEG picture of 20000 by 4000 pixels: pictures of more than 64 "
                  "megapixels are refused"},
        GuardCase{"JpegHugeAfterSegmentsOfLengthZeroAndOne", PictureFormat::Jpeg,
                  fixtures::JpegHeaderOnly(60000, 60000)
                      .insert(20, std::string("\xFF\xEC\x00\x00\xFF\xFE\x00\x01", 8)),
                  "Cannot show a JPEG picture of 60000 by 60000 pixels: pictures of more than 64 "
                  "megapixels are refused"},
        GuardCase{"JpegZeroHeight", PictureFormat::Jpeg, fixtures::JpegHeaderOnly(100, 0),
                  "Cannot show a JPEG picture of 100 by 0 pixels: it has no pixels"}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

TEST(PictureSize, SixtyFourMegapixelsIsTheLimit) {
    // 8192 * 8192 is exactly the limit and is accepted; 65535 * 1024 = 67,107,840 is just under
    // it.
    EXPECT_NO_THROW(CheckPictureSize({8192, 8192}, Tga));
    EXPECT_NO_THROW(CheckPictureSize({65535, 1024}, Tga));
    EXPECT_NO_THROW(CheckPictureSize({1, 1}, Tga));
    // 65535 * 1025 = 67,173,375 and 8192 * 8193 are both over the limit, so the limit is on the
    // product of the sides, not on either side alone.
    EXPECT_THROW(CheckPictureSize({65535, 1025}, Tga), EInvalidGraphic);
    EXPECT_THROW(CheckPictureSize({8192, 8193}, Tga), EInvalidGraphic);
}

TEST(PictureSize, JpegFrameFoundPastOtherSegmentsAndFill) {
    // Garbage and fill bytes between segments, a comment and a table before the frame.
    const std::string header = fixtures::JpegHeaderOnly(300, 200);
    // The frame marker, found so that the extra bytes can be put just before it.
    const size_t frame = header.find("\xFF\xC0");
    // 0x12 and 0x34 are no marker, 0xFF 0xFF is fill, and the comment segment's length 5 counts
    // its own two bytes plus "abc"; the table's length 3 covers one byte more, so the reader must
    // skip each segment by its length to reach the frame.
    const std::string bytes = header.substr(0, frame) + "\x12\x34\xFF\xFF\xFE" +
                              std::string("\x00\x05", 2) + "abc" + "\xFF\xDB" +
                              std::string("\x00\x03\x00", 3) + header.substr(frame);
    EXPECT_EQ(ReadPictureSize(Bytes(bytes), bytes.size(), PictureFormat::Jpeg),
              (PictureDimensions{300, 200}));
}

TEST(PictureSize, JpegWithoutFrameBeforeScanHasNone) {
    // A start-of-image marker followed at once by a start-of-scan segment, with no frame before
    // it, so there is no size to read.
    const std::string bytes = std::string("\xFF\xD8\xFF\xDA\x00\x08", 6) + std::string(6, 'x');
    EXPECT_EQ(ReadPictureSize(Bytes(bytes), bytes.size(), PictureFormat::Jpeg), std::nullopt);
}

TEST(PictureSize, ShortHeadersHaveNone) {
    // TGA's header is 18 bytes and PCX's is 128, so each of these is one byte short of a whole
    // header.
    const std::string tga = fixtures::TgaHeaderOnly(4, 4).substr(0, 17);
    const std::string pcx = fixtures::PcxHeaderOnly(0, 0, 3, 3).substr(0, 127);
    EXPECT_EQ(ReadPictureSize(Bytes(tga), tga.size(), Tga), std::nullopt);
    EXPECT_EQ(ReadPictureSize(Bytes(pcx), pcx.size(), PictureFormat::Pcx), std::nullopt);
}

// --- what the decoder refuses ---

struct BrokenCase {
    const char* name;
    PictureFormat format;
    std::string bytes;
};

void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportsTheDecodersMessage : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(ReportsTheDecodersMessage, WithTheFormatsName) {
    const BrokenCase& c = GetParam();
    // Built from PictureFormatName, so the format's name in the message comes from the same
    // function the decoder's messages are meant to use.
    const std::string prefix =
        std::string("Cannot decode the ") + PictureFormatName(c.format) + " picture: ";
    try {
        Decode(c.bytes, c.format);
        FAIL() << "decoded a broken picture";
    } catch (const EInvalidGraphic& error) {
        const std::string message = error.Message();
        // rfind from position 0 tests whether the message starts with the prefix.
        ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
        // More than three characters after the prefix, so a bare or empty reason fails.
        EXPECT_GT(message.size(), prefix.size() + 3) << "no reason given: " << message;
    }
}

// Takes its copy by value and keeps the first keep bytes.
std::string Truncated(std::string bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// Each input fails inside the decoder rather than at the size guard: a file with no bytes, a type
// byte no TGA uses, text with no JPEG start marker, headers cut at 40 and 100 bytes, and a bit
// depth of 2 with Pcx24's planes.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ReportsTheDecodersMessage,
    ::testing::Values(BrokenCase{"Empty", Tga, ""},
                      BrokenCase{"TgaUnknownImageType", Tga,
                                 [] {
                                     std::string bytes = fixtures::TgaTrueColour(
                                         Palette12(), Packing::Raw, RowOrder::TopFirst);
                                     // Offset 2 is the TGA image type.
                                     bytes[2] = 42;
                                     return bytes;
                                 }()},
                      BrokenCase{"JpegNotAJpeg", PictureFormat::Jpeg, std::string(200, 'j')},
                      BrokenCase{"JpegTruncatedHeader", PictureFormat::Jpeg,
                                 Truncated(fixtures::Jpeg(Blocks(), false), 40)},
                      BrokenCase{"PcxTruncatedHeader", PictureFormat::Pcx,
                                 Truncated(fixtures::Pcx24(Palette12()), 100)},
                      BrokenCase{"PcxTwoBitsInThreePlanes", PictureFormat::Pcx,
                                 [] {
                                     std::string bytes = fixtures::Pcx24(Palette12());
                                     // Offset 3 is the PCX bits per pixel in each plane.
                                     bytes[3] = 2;
                                     return bytes;
                                 }()}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// What the shared header reading refuses (and check reports), the decoder
// refuses too: real pictures, each changed in one header field.
struct RefusedHeaderCase {
    const char* name;
    PictureFormat format;
    std::string bytes;
    // Only some refusals have a fixed text here; for the others, any EInvalidGraphic will do.
    const char* message; // the decoder's; nullptr: its own words, whatever they are
};

void PrintTo(const RefusedHeaderCase& c, std::ostream* os) {
    *os << c.name;
}

std::string TgaRawPalette12() {
    return fixtures::TgaTrueColour(Palette12(), Packing::Raw, RowOrder::TopFirst);
}

// Overwrites part.size() bytes from at, so the file keeps its length.
std::string ChangedAt(std::string bytes, size_t at, const std::string& part) {
    return bytes.replace(at, part.size(), part);
}

// A baseline JPEG with its frame header's bytes from offset on (counted from
// the marker's 0xFF) replaced.
std::string JpegFrameChanged(size_t offset, const std::string& part) {
    // Counted from the 0xFF of the frame marker: offset 1 is the marker's type, 4 the sample
    // precision, and 11 the first component's sampling factors.
    const std::string bytes = fixtures::Jpeg(Blocks(), false);
    const size_t frame = bytes.find("\xFF\xC0");
    return ChangedAt(bytes, frame + offset, part);
}

class HeaderRefusals : public ::testing::TestWithParam<RefusedHeaderCase> {};

TEST_P(HeaderRefusals, AreTheDecodersToo) {
    const RefusedHeaderCase& c = GetParam();
    // The shared header reading sees the same bytes first and must refuse them; its reason is
    // shown if the decoder then accepts the file.
    const PictureVerdict verdict =
        ReadPictureHeader(MemoryMediaBytes(c.bytes.data(), c.bytes.size()), c.format);
    EXPECT_FALSE(verdict.Accepted);
    try {
        Decode(c.bytes, c.format);
        FAIL() << "decoded what the header reading refuses: " << verdict.Refusal;
    } catch (const EInvalidGraphic& error) {
        // With no message given, catching EInvalidGraphic is itself the check.
        if (c.message)
            EXPECT_EQ(error.Message(), c.message);
    }
}

const char* const UnsupportedTga = "Cannot decode the TGA picture: Unsupported TGA format";

// TGA offsets 2, 16 and 17 hold the image type, the bits per pixel and the descriptor: type 1 asks
// for a colour map the true-colour file lacks, type 3 with 16 bits is 16-bit grey, and 0x30 sets
// both order bits. PCX offset 65 is the plane count.
INSTANTIATE_TEST_SUITE_P(
    Bytes, HeaderRefusals,
    ::testing::Values(
        RefusedHeaderCase{"TgaColourMappedWithoutAMap", Tga, ChangedAt(TgaRawPalette12(), 2, "\1"),
                          UnsupportedTga},
        RefusedHeaderCase{"TgaSixteenBitGrey", Tga,
                          ChangedAt(ChangedAt(TgaRawPalette12(), 2, "\3"), 16, "\x10"),
                          UnsupportedTga},
        RefusedHeaderCase{"TgaTwelveBits", Tga, ChangedAt(TgaRawPalette12(), 16, "\x0C"),
                          UnsupportedTga},
        RefusedHeaderCase{"TgaRightToLeft", Tga, ChangedAt(TgaRawPalette12(), 17, "\x30"),
                          UnsupportedTga},
        RefusedHeaderCase{"PcxEightBitsInTwoPlanes", PictureFormat::Pcx,
                          ChangedAt(fixtures::Pcx24(Palette12()), 65, "\x02"), nullptr},
        RefusedHeaderCase{"JpegTwelveBitSamples", PictureFormat::Jpeg, JpegFrameChanged(4, "\x0C"),
                          nullptr},
        RefusedHeaderCase{"JpegLossless", PictureFormat::Jpeg, JpegFrameChanged(1, "\xC3"),
                          nullptr},
        RefusedHeaderCase{"JpegSampledFiveTimes", PictureFormat::Jpeg, JpegFrameChanged(11, "\x51"),
                          nullptr},
        RefusedHeaderCase{"JpegTableOfNoLengthBeforeTheFrame", PictureFormat::Jpeg,
                          [] {
                              std::string bytes = fixtures::Jpeg(Blocks(), false);
                              // A table marker with a length field of 0, which cannot cover even
                              // its own two bytes, put just before the frame.
                              return bytes.insert(bytes.find("\xFF\xC0"),
                                                  std::string("\xFF\xC4\x00\x00", 4));
                          }(),
                          nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeFromStream, ReadsFromTheStreamsPosition) {
    const Picture picture = Palette12();
    TMemoryStream stream("leading bytes" +
                         fixtures::TgaTrueColour(picture, Packing::Raw, RowOrder::TopFirst));
    // "leading bytes" is 13 characters, so position 13 is the TGA header's first byte.
    stream.SetPosition(13);
    const QImage image = DecodePicture(stream, Tga);
    ASSERT_EQ(image.size(), QSize(4, 3));
    // (3, 2) is Palette12's last colour; it comes out right only if the decoder started at the
    // stream's position.
    EXPECT_EQ(image.pixelColor(3, 2), QColor(204, 51, 0));
}

// Entry streams read through the decoder's window: pictures larger than it, with
// neighbours in the archive whose bytes must not leak in.
class DecodesArchiveEntries : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::PffWriter writer;
        // 1000-byte neighbours before and after the pictures, each of a single byte value that a
        // leak would show.
        writer.Add("BEFORE.DAT", std::string(1000, '\xEE'));
        for (const auto& [name, bytes] : Pictures())
            writer.Add(name, bytes);
        writer.Add("AFTER.DAT", std::string(1000, '\xDD'));
        path_ = dir_.File("PICTURES.PFF");
        writer.WriteTo(path_);
        archive_.Open(path_);
        // A count above zero shows the archive opened with entries before any stream is made.
        ASSERT_GT(archive_.FatCount, 0u);
    }

    static Picture Big() {
        return MakePicture(300, 280, [](int x, int y) {
            // 300 wide, so the x cast to uint8_t wraps past 255; column 299 gets red 43, and
            // pixels where (x / 7 + y / 5) % 3 is 0 are yellow.
            return (x / 7 + y / 5) % 3 ? Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 9}
                                       : Rgb{250, 250, 0};
        });
    }

    static std::vector<std::pair<std::string, std::string>> Pictures() {
        const Picture big = Big();
        // Called again by the tests, so each entry is compared with the bytes of a fresh build.
        return {{"RAW.TGA", fixtures::TgaTrueColour(big, Packing::Raw, RowOrder::BottomFirst)},
                {"RLE.TGA", fixtures::TgaTrueColour(big, Packing::RunLength, RowOrder::TopFirst)},
                {"PAL.PCX", fixtures::Pcx256(CubeColours())},
                {"RGB.PCX", fixtures::Pcx24(big)},
                {"PHOTO.JPG", fixtures::Jpeg(big, true)}};
    }

    fixtures::TempDir dir_;
    std::string path_;
    tPFFFile archive_;
};

TEST_F(DecodesArchiveEntries, LikeTheSameBytesInMemory) {
    // In the order Pictures lists its entries, with i kept in step.
    const PictureFormat formats[] = {Tga, Tga, PictureFormat::Pcx, PictureFormat::Pcx,
                                     PictureFormat::Jpeg};
    int i = 0;
    for (const auto& [name, bytes] : Pictures()) {
        SCOPED_TRACE(name);
        auto stream = tFilePartStream::CreateForEntry(&archive_, name, 0);
        // The same bytes decoded from the archive entry and from memory must give the same image.
        const QImage fromEntry = DecodePicture(*stream, formats[i]);
        const QImage fromMemory = Decode(bytes, formats[i]);
        ASSERT_FALSE(fromEntry.isNull());
        EXPECT_EQ(fromEntry.size(), fromMemory.size());
        EXPECT_EQ(fromEntry.convertToFormat(QImage::Format_RGB32),
                  fromMemory.convertToFormat(QImage::Format_RGB32));
        ++i;
    }
}

// Read through the window of an entry stream, with more bytes after the
// entry in the file: a whole picture is complete.
TEST_F(DecodesArchiveEntries, EveryWholeEntryIsComplete) {
    const PictureFormat formats[] = {Tga, Tga, PictureFormat::Pcx, PictureFormat::Pcx,
                                     PictureFormat::Jpeg};
    int i = 0;
    for (const auto& [name, bytes] : Pictures()) {
        SCOPED_TRACE(name);
        auto stream = tFilePartStream::CreateForEntry(&archive_, name, 0);
        // formats[i++] moves i forward on each pass, in step with the entry list.
        EXPECT_TRUE(DecodeCheckedPicture(*stream, formats[i++]).Complete);
    }
}

TEST_F(DecodesArchiveEntries, RunLengthPictureHasEveryPixel) {
    auto stream = tFilePartStream::CreateForEntry(&archive_, "RLE.TGA", 0);
    const QImage image = DecodePicture(*stream, Tga);
    const Picture big = Big();
    ASSERT_EQ(image.size(), QSize(big.width, big.height));
    // Checks every 13th row and 11th column; ASSERT stops at the first wrong pixel and names its
    // place.
    for (int y = 0; y < big.height; y += 13)
        for (int x = 0; x < big.width; x += 11) {
            const Rgb want = big.At(x, y);
            ASSERT_EQ(image.pixelColor(x, y), QColor(want.r, want.g, want.b)) << x << "," << y;
        }
}

TEST_F(DecodesArchiveEntries, FromTheEntryStreamsPosition) {
    fixtures::PffWriter writer;
    const Picture picture = Palette12();
    // Three bytes come before the picture inside the entry itself.
    writer.Add("PADDED.TGA",
               "PAD" + fixtures::TgaTrueColour(picture, Packing::Raw, RowOrder::TopFirst));
    const std::string path = dir_.File("PADDED.PFF");
    writer.WriteTo(path);
    tPFFFile archive;
    archive.Open(path);
    auto stream = tFilePartStream::CreateForEntry(&archive, "PADDED.TGA", 0);
    // Skips "PAD", so the decoder starts on the TGA header.
    stream->SetPosition(3);
    const QImage image = DecodePicture(*stream, Tga);
    ASSERT_EQ(image.size(), QSize(4, 3));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(3, 2), QColor(204, 51, 0));
}

TEST_F(DecodesArchiveEntries, OversizedHeaderInAnEntryIsRefused) {
    fixtures::PffWriter writer;
    // 30000 * 30000 = 900,000,000 pixels, far over the limit; the 100 zero bytes stand where
    // pixels would begin.
    writer.Add("HUGE.TGA", fixtures::TgaHeaderOnly(30000, 30000) + std::string(100, '\0'));
    const std::string path = dir_.File("HUGE.PFF");
    writer.WriteTo(path);
    tPFFFile archive;
    archive.Open(path);
    auto stream = tFilePartStream::CreateForEntry(&archive, "HUGE.TGA", 0);
    // The guard must refuse the header read through an entry stream too, as it does for bytes in
    // memory.
    EXPECT_THROW(DecodePicture(*stream, Tga), EInvalidGraphic);
}

} // namespace
} // namespace shx

namespace shx {
namespace {

// SDL frees a thread's error text only for the threads it started itself; a
// picture decoded on one of ours, failing or not, must not leave it behind
// when the thread ends (the sanitized build's leak check at exit sees it).
TEST(PictureDecoding, AWorkerThreadLeavesNoSdlStorageBehind) {
    // The threadsafe style runs the child as a fresh run of the test program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if the worker saw the refusal, so the leak check at the child's
    // ordinary exit is part of the verdict.
    EXPECT_EXIT(
        {
            bool refused = false;
            std::thread worker([&] {
                try {
                    // The text has no JPEG start marker, so decoding must throw on the worker
                    // thread.
                    Decode("not a picture at all", PictureFormat::Jpeg);
                } catch (const EInvalidGraphic&) {
                    // Written on the worker and read after join, so the main thread sees the
                    // value.
                    refused = true;
                }
            });
            worker.join();
            std::exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace shx
