// Missions inside an archive, without any window: walking the "*.bms" entries
// with their headers, and switching a mission between activated and
// deactivated by rewriting the marker of exactly one entry, named by its
// table index.
//
// The mission manager and shxtool both use these. The rewrite is the only
// write that the system makes to an archive.
#pragma once

#include "archive/unit_tPFFFile.h"
#include "formats/unit_bmsfile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace shx {

enum class MarkerRewrite { Activate, Deactivate };

enum class RewriteResult {
    Rewritten,     // the marker now reads "BMS" (activated) or "FwO" (deactivated)
    UnknownMarker, // neither "BMS" nor "FwO": nothing was written
    Refused,       // the archive file did not take the new marker in full
};

// What a mission entry's marker says.
enum class MissionState { Activated, Deactivated, Unknown };

// One mission entry as a search of its archive found it.
struct MissionEntry {
    uint32_t Index = 0; // 1-based table index
    std::string Name;   // as stored
    tBMSFILE Header;
};

// Whether a stored name is a mission's: it matches "*.bms" under the
// archive's own wildcard rules, as the mission manager's search does.
bool IsMissionName(const std::string& Name);

// Visits every entry matching "*.bms", in table order, with its header read
// from that very entry. A closed reader has none.
void ForEachMission(tBASEPFFFile& Reader, const std::function<void(const MissionEntry&)>& Visit);

// The mission a user names: the first entry of that name (ASCII case
// ignored) when it is a mission, else 0.
uint32_t FindMissionByName(const tBASEPFFFile& Reader, const std::string& Name);

// The marker of the entry at Index. Raises EFOpenError "Did not find
// sourcefile in base PFF file" for an index outside the table.
MissionState ReadMissionState(tBASEPFFFile& Reader, uint32_t Index);

// Rewrites the marker of the entry at Index, whatever its name: its first
// bytes and nothing else. Raises EFOpenError "Did not find sourcefile in base
// PFF file" for an index outside the table.
RewriteResult RewriteMissionMarker(tBASEPFFFile& Reader, uint32_t Index, MarkerRewrite How);

} // namespace shx
