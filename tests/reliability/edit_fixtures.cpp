/*
 * Builds the archives that the edit tests start from and reads an archive back record by record.
 * PatternBytes fills entry contents from an mt19937 seeded by the caller, so each seed always
 * gives the same bytes. Both builders chain PffWriter::Add calls. SharedBytesArchive then patches
 * the built bytes so that one record points at another's range. RecordsOf opens the archive with
 * tPFFFile and copies each record's fields into a SeenRecord.
 */
#include "edit_fixtures.h"

#include "archive/unit_tPFFFile.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace shx::fixtures {

std::string PatternBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

PffWriter EditSampleArchive() {
    return PffWriter()
        .Add("A.WAV", PatternBytes(1500, 1), 0, 7, 70)
        .Add("B.WAV", PatternBytes(900, 2), 0, 7, 70)
        .Add("C.TGA", PatternBytes(2100, 3), 2, 9, 90)
        .Add("", std::string(400, '\0'), 1, 3, 30)
        .Add("D.TXT", PatternBytes(700, 4), 0, 1, 10);
}

std::string SharedBytesArchive() {
    const PffWriter writer = PffWriter()
                                 .Add("A.WAV", PatternBytes(1200, 11), 0, 7, 70)
                                 .Add("", PatternBytes(300, 12), 1, 3, 30)
                                 .Add("B.WAV", PatternBytes(800, 13), 0, 7, 70)
                                 .Add("TWIN.WAV", PatternBytes(500, 14), 0, 7, 70)
                                 .Add("C.TGA", PatternBytes(1600, 15), 2, 9, 90)
                                 .Add("", PatternBytes(200, 16), 1, 3, 30)
                                 .Add("ALSO.TXT", PatternBytes(600, 17), 0, 1, 10);
    std::string bytes = writer.Build();
    // Record 4 takes record 1's offset and size words.
    constexpr size_t recordSize = 36;
    const size_t first = 20 + 4;
    const size_t twin = 20 + 3 * recordSize + 4;
    // With the table taken to start at byte 20, record 1's offset and size words sit at 24 and
    // record 4's sit at 20 + 3*36 + 4 = 132; the 8 bytes are copied in place.
    bytes.replace(twin, 8, bytes.substr(first, 8));
    return bytes;
}

std::vector<SeenRecord> RecordsOf(const std::string& path) {
    tPFFFile reader;
    reader.OpenForReading(path);
    if (!reader.IsOpen())
        throw std::runtime_error("cannot open " + path);
    std::vector<SeenRecord> records;
    // Records are numbered from 1 through FatCount.
    for (uint32_t i = 1; i <= reader.FatCount; ++i) {
        uint32_t status = 0, offset = 0, size = 0, attributes = 0, gameAttr = 0;
        std::string name;
        if (reader.GetEntry(i, status, offset, size, attributes, gameAttr, name) != 0)
            throw std::runtime_error("cannot read record " + std::to_string(i) + " of " + path);
        SeenRecord seen{status, offset, size, name, ""};
        // Status 1 records get no Bytes, so they compare on their fields alone.
        if (status != 1) {
            seen.Bytes.resize(size);
            // ReadAt's count, with a negative result clamped to 0, trims Bytes to what was read: a
            // size of 400 with 150 bytes left in the file keeps 150.
            seen.Bytes.resize(static_cast<size_t>(
                std::max(0, reader.ArchiveStream()->ReadAt(offset, seen.Bytes.data(),
                                                           static_cast<int32_t>(size)))));
        }
        records.push_back(seen);
    }
    return records;
}

} // namespace shx::fixtures
