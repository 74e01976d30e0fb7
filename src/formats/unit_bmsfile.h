// The header of a binary mission file (".bms"): marker, names and game types.
//
// The first three bytes tell the mission's state: "BMS" activated, "FwO"
// deactivated. Activating or deactivating rewrites those bytes in place; no
// other byte of the file is ever written.
#pragma once

#include "platform/streams.h"

#include <array>
#include <cstdint>
#include <string>

namespace shx {

struct GameType {
    uint32_t Mask;
    const char* Abbreviation; // as appended to the game-type text, with ", "
    const char* Caption;      // filter check box caption; "&&" shows one "&"
};

// Bits 23 to 31 of the game-type word, in the order the text lists them.
inline constexpr std::array<GameType, 9> GameTypeTable = {{
    {0x00800000, "AD, ", "Attack && Defend"},
    {0x01000000, "COOP, ", "Cooperative"},
    {0x02000000, "DM, ", "DeathMatch"},
    {0x04000000, "KOTH, ", "King of the Hill"},
    {0x08000000, "FB, ", "Flagball"},
    {0x10000000, "CTF, ", "Capture the flag"},
    {0x20000000, "TDM, ", "Team DeathMatch"},
    {0x40000000, "TKOTH, ", "Team King Of The Hill"},
    {0x80000000, "SD, ", "Search && Destroy"},
}};

class tBMSFILE {
public:
    // Reads the header of the mission in stream. Never fails: bytes that the
    // entry cannot deliver read as zero in the texts, while Marker and
    // GameTypes keep what they held.
    void ReadHeader(TStream& stream);
    // Rewrite the marker to "FwO" / "BMS", keeping the fourth byte. False, and
    // nothing written, when the marker is neither; false too when the stream
    // takes fewer bytes than asked.
    bool Deactivate(TStream& stream);
    bool Activate(TStream& stream);
    // The abbreviations of the flags set in GameTypes, or "?" for none.
    std::string GameTypeText() const;

    char Marker[4] = {0, 0, 0, 0};
    std::string MissionName;
    std::string HeaderText;
    std::string HeaderName1;
    uint32_t GameTypes = 0;
    std::string HeaderName2;
    std::string HeaderName3;
    bool Deactivated = false;
    bool Valid = false;

private:
    bool Rewrite(TStream& stream, const char (&newMarker)[3]);
};

} // namespace shx
