// Which entry a name that a user types means. The archive's own rule for
// names holds: the first stored entry of that name, ASCII letter case
// ignored, nothing else about the name looked at. shxtool's commands that
// take a NAME, its collection and mission names, and the mission manager's
// lookup all ask here, so that one typed name means one entry everywhere.
#pragma once

#include "archive/unit_tPFFFile.h"

#include <cstdint>
#include <string_view>

namespace shx {

// Which records a name may mean.
enum class NamedRecords {
    Any,   // every stored record, empty space too (as a search finds them)
    Files, // the records that hold a file: empty space is passed over
};

// The 1-based table index of the first stored record among those whose name
// equals name (in the archive's code page) in any ASCII letter case; 0 when
// there is none. The records that the header counts past the stored ones
// have no name to type.
uint32_t EntryNamed(const tBASEPFFFile& archive, std::string_view name,
                    NamedRecords among = NamedRecords::Any);

} // namespace shx
