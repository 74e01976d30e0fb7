// What the archive reader promises for any file, checked with gtest
// expectations: every entry is walked, found by its name, read through an
// entry stream and extracted; the bytes that come back are exactly the
// entry's bytes that the file holds, and nothing is written anywhere else.
#pragma once

#include "archive/unit_tPFFFile.h"

#include <filesystem>
#include <string>

namespace shx::fixtures {

// Opens the archive at path (its bytes are archiveBytes), checks every entry
// as above and extracts the ones with a plain name into folder, which must be
// empty. Returns the reader's FatCount (0 when it did not open).
uint32_t CheckReaderPromises(const std::string& path, const std::string& archiveBytes,
                             const std::filesystem::path& folder);

// The bytes [offset, offset + size) of bytes that exist: cut at its end.
std::string BytesInFile(const std::string& bytes, uint64_t offset, uint64_t size);

} // namespace shx::fixtures
