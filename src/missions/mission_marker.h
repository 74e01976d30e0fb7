// Missions inside an archive, without any window: walking the "*.bms" entries
// with their headers, and switching a mission between activated and
// deactivated by rewriting the marker of exactly one entry.
//
// Used by the mission manager and the command line alike. The rewrite is the
// only write that the system makes to an archive.
#pragma once

#include "archive/unit_tPFFFile.h"
#include "formats/unit_bmsfile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace shx {

enum class tMarkerRewrite { Activate, Deactivate };

enum class tRewriteResult {
    Rewritten,     // the marker now reads "BMS" (activated) or "FwO" (deactivated)
    UnknownMarker, // neither "BMS" nor "FwO": nothing was written
    Refused,       // the archive file did not take the new marker in full
};

// One mission entry as a search of its archive found it.
struct tMissionEntry {
    uint32_t Index = 0; // 1-based table index
    std::string Name;   // as stored
    tBMSFILE Header;
};

// Visits every entry matching "*.bms", in table order, with its header read
// from that very entry. A closed reader has none.
void ForEachMission(tBASEPFFFile& Reader, const std::function<void(const tMissionEntry&)>& Visit);

// A stream over the mission entry at Index when that entry still carries Name
// (letter case ignored), else over the first entry called Name. Raises
// EFOpenError "Did not find sourcefile in base PFF file" when there is none.
// An Index of 0 looks the entry up by name only.
std::unique_ptr<tFilePartStream> OpenMissionEntry(tBASEPFFFile& Reader, uint32_t Index,
                                                  const std::string& Name, int Mode);

// Rewrites the marker of one mission entry, found as OpenMissionEntry finds it.
// Writes the first bytes of that entry and nothing else.
tRewriteResult RewriteMissionMarker(tBASEPFFFile& Reader, const std::string& Name,
                                    tMarkerRewrite How, uint32_t Index = 0);

} // namespace shx
