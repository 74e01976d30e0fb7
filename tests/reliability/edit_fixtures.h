// Archives and records that the crash simulation and the promises of
// archive changes share.
#pragma once

#include "writers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace shx::fixtures {

// count bytes that differ from byte to byte and from seed to seed, so that
// bytes read from a wrong offset never pass for the right ones.
std::string PatternBytes(size_t count, uint32_t seed);

// An archive of a few KB: four entries (A.WAV, B.WAV, C.TGA, D.TXT) with an
// empty-space record between the third and the fourth.
PffWriter EditSampleArchive();

// An archive of a few KB with two empty-space records (2 and 6) and a
// record, 4 (TWIN.WAV), that shares its byte range with an earlier one, 1
// (A.WAV): B.WAV (3) and C.TGA (5) are ordinary entries, ALSO.TXT (7) too.
std::string SharedBytesArchive();

// One record as a fresh reader sees it; Bytes for an ordinary entry only.
struct SeenRecord {
    uint32_t Status = 0;
    uint32_t Offset = 0;
    uint32_t Size = 0;
    std::string Name;
    std::string Bytes;
    bool operator==(const SeenRecord&) const = default;
};

std::vector<SeenRecord> RecordsOf(const std::string& path);

} // namespace shx::fixtures
