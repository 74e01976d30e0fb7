#include "formats/unit_bmsfile.h"

#include "platform/bytes.h"

#include <algorithm>
#include <cstring>

namespace shx {

namespace {

constexpr char ActivatedMarker[3] = {'B', 'M', 'S'};
constexpr char DeactivatedMarker[3] = {'F', 'w', 'O'};

bool MarkerIs(const char (&marker)[4], const char (&expected)[3]) {
    return std::memcmp(marker, expected, 3) == 0;
}

// A field without a zero byte is not a text at all and decodes to "".
std::string ReadText(TStream& stream, int64_t offset, int32_t width) {
    char field[32] = {};
    stream.Seek(offset, soBeginning);
    stream.Read(field, width);
    if (!std::memchr(field, '\0', static_cast<size_t>(width)))
        return {};
    return std::string(field);
}

// Bytes that the stream does not deliver keep their previous value.
uint32_t ReadWord(TStream& stream, int64_t offset, uint32_t previous) {
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(previous >> (8 * i));
    stream.Seek(offset, soBeginning);
    stream.Read(bytes, 4);
    return LoadLe32(bytes);
}

} // namespace

void tBMSFILE::ReadHeader(TStream& stream) {
    stream.Seek(0, soBeginning);
    stream.Read(Marker, 4);
    // Anything but "BMS" counts as deactivated, an unknown marker too.
    Deactivated = !MarkerIs(Marker, ActivatedMarker);
    MissionName = ReadText(stream, 4, 32);
    HeaderText = ReadText(stream, 36, 32);
    HeaderName1 = ReadText(stream, 68, 13);
    GameTypes = ReadWord(stream, 120, GameTypes);
    HeaderName2 = ReadText(stream, 184, 13);
    HeaderName3 = ReadText(stream, 200, 13);
    Valid = true;
}

bool tBMSFILE::Deactivate(TStream& stream) {
    return Rewrite(stream, DeactivatedMarker);
}

bool tBMSFILE::Activate(TStream& stream) {
    return Rewrite(stream, ActivatedMarker);
}

bool tBMSFILE::Rewrite(TStream& stream, const char (&newMarker)[3]) {
    Deactivated = true;
    stream.Seek(0, soBeginning);
    const int32_t read = stream.Read(Marker, 4);
    // Only a marker that was really read from this entry may be replaced.
    const bool recognised =
        read >= 3 && (MarkerIs(Marker, ActivatedMarker) || MarkerIs(Marker, DeactivatedMarker));
    if (!recognised) {
        Valid = false;
        return false;
    }
    Deactivated = MarkerIs(Marker, DeactivatedMarker);

    char rewritten[4];
    std::memcpy(rewritten, Marker, 4);
    std::memcpy(rewritten, newMarker, 3);
    stream.Seek(0, soBeginning);
    const int32_t written = std::clamp(stream.Write(rewritten, read), 0, read);
    // Marker describes the file: the new bytes only where the write reached.
    std::memcpy(Marker, rewritten, static_cast<size_t>(written));
    Valid = written == read;
    return Valid;
}

std::string tBMSFILE::GameTypeText() const {
    std::string text;
    for (const GameType& type : GameTypeTable)
        if (GameTypes & type.Mask)
            text += type.Abbreviation;
    if (text.size() > 2)
        text.erase(text.size() - 2);
    return text.empty() ? "?" : text;
}

} // namespace shx
