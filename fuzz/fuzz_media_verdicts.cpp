// shxtool check against the sound output and the picture decoder: the same
// bytes go to check's words on an entry and to what plays or shows them, and
// the two must agree. The input's first byte names the kind (its value
// modulo 4: WAVE, TGA, PCX, JPEG), the rest is the entry's bytes.
//
// Check finds fault exactly when the header reading refuses. A refused
// picture is one the decoder refuses too, or (pixels cut short) one it shows
// with the part it did not get left dark. An accepted TGA always decodes, to
// the size its header declares, and whole unless its pixels are packed; an
// accepted PCX decodes unless its pixels run out, an accepted JPEG unless
// its tables or coded data (beyond the frame header) are at fault. A WAVE
// that check reports the sound output does not play; one that it passes,
// of PCM or floating-point samples at up to 384 kHz, plays.
#include "fuzz_support.h"

#include "core/archive_check.h"
#include "media/picture_decoder.h"
#include "media/sound_output.h"

#include <cstdint>
#include <cstdio>
#include <string>

using namespace shx;

namespace {

enum class Outcome { Whole, Partial, Refused };

struct Decoded {
    Outcome outcome = Outcome::Refused;
    QImage image;
    std::string message;
};

Decoded Decode(const std::string& bytes, PictureFormat format) {
    TMemoryStream stream(bytes);
    try {
        DecodedPicture picture = DecodeCheckedPicture(stream, format);
        return {picture.Complete ? Outcome::Whole : Outcome::Partial, picture.Image, {}};
    } catch (const EInvalidGraphic& e) {
        return {Outcome::Refused, {}, e.what()};
    }
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A disagreement names both sides before the check ends the run.
#define SHX_AGREE(condition)                                                                       \
    do {                                                                                           \
        if (!(condition))                                                                          \
            std::fprintf(stderr, "check: %s\ndecoder: %s\n",                                       \
                         verdict.Accepted ? "no finding" : verdict.Refusal.c_str(),                \
                         decoded.outcome == Outcome::Refused   ? decoded.message.c_str()           \
                         : decoded.outcome == Outcome::Partial ? "a partial picture"               \
                                                               : "a whole picture");               \
        SHX_FUZZ_CHECK(condition);                                                                 \
    } while (false)

void CheckWave(const std::string& bytes, bool found) {
    const auto* image = reinterpret_cast<const unsigned char*>(bytes.data());
    const WaveVerdict verdict = ReadWaveHeader(MemoryMediaBytes(bytes.data(), bytes.size()));
    SHX_FUZZ_CHECK(found == !verdict.Accepted);
    SHX_FUZZ_CHECK(found == !CheckWaveImage(image, bytes.size()));
    const bool plays = DecodesWaveImage(image, bytes.size());
    // Samples as they lie are all the header says; a packed encoding's
    // tables and blocks are the decoder's to judge, and so is a conversion
    // from rates far beyond any sound's (at some of them it fails).
    const bool plain = verdict.Accepted &&
                       (verdict.Accepted->FormatTag == 1 || verdict.Accepted->FormatTag == 3) &&
                       verdict.Accepted->SampleRate <= 384000;
    if (found == plays && (plays || plain))
        std::fprintf(stderr, "check: %s\nplayer: %s\n",
                     verdict.Accepted ? "no finding" : verdict.Refusal.c_str(),
                     plays ? "plays" : "does not play");
    SHX_FUZZ_CHECK(!(found && plays));
    SHX_FUZZ_CHECK(!plain || plays);
}

void CheckPicture(const std::string& bytes, PictureFormat format, bool found) {
    const PictureVerdict verdict =
        ReadPictureHeader(MemoryMediaBytes(bytes.data(), bytes.size()), format);
    SHX_FUZZ_CHECK(found == !verdict.Accepted);
    const Decoded decoded = Decode(bytes, format);
    if (!verdict.Accepted) {
        if (verdict.PixelsCutShort)
            SHX_AGREE(decoded.outcome != Outcome::Whole);
        else
            SHX_AGREE(decoded.outcome == Outcome::Refused);
        return;
    }
    if (decoded.outcome != Outcome::Refused) {
        SHX_AGREE(decoded.image.width() == verdict.Accepted->Width &&
                  decoded.image.height() == verdict.Accepted->Height);
    }
    switch (format) {
    case PictureFormat::Targa: {
        SHX_AGREE(decoded.outcome != Outcome::Refused);
        const bool packed = bytes[2] >= 9;
        SHX_AGREE(packed || decoded.outcome == Outcome::Whole);
        break;
    }
    case PictureFormat::Pcx:
        SHX_AGREE(decoded.outcome != Outcome::Refused ||
                  EndsWith(decoded.message, "file truncated"));
        break;
    case PictureFormat::Jpeg:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const char* const extensions[] = {"wav", "tga", "pcx", "jpg"};
    const int kind = data[0] % 4;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool found =
        MediaContentProblem(MemoryMediaBytes(bytes.data(), bytes.size()), extensions[kind])
            .has_value();
    switch (kind) {
    case 0:
        CheckWave(bytes, found);
        break;
    case 1:
        CheckPicture(bytes, PictureFormat::Targa, found);
        break;
    case 2:
        CheckPicture(bytes, PictureFormat::Pcx, found);
        break;
    case 3:
        CheckPicture(bytes, PictureFormat::Jpeg, found);
        break;
    }
    return 0;
}
