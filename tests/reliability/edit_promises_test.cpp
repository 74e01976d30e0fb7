// Promises of archive changes that a one-line slip would break without any
// failure on the disk: an open reader that follows its own changes, the
// full twelve bytes of a name, and compact's shared byte ranges.
#include "core/archive_edit.h"
#include "edit_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace shx;
using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

EditSource InMemory(std::string bytes) {
    return {"", std::move(bytes)};
}

std::string Refusals(const EditReport& report) {
    std::string reasons;
    for (const EditResult& result : report.Operations)
        if (result.Outcome == EditOutcome::Refused)
            reasons += result.Reason + "\n";
    return reasons;
}

// The records as the reader that holds them has them, bytes read through it.
std::vector<SeenRecord> RecordsHeldBy(const tPFFFile& reader) {
    std::vector<SeenRecord> records;
    for (uint32_t i = 1; i <= reader.FatCount; ++i) {
        uint32_t status = 0, offset = 0, size = 0, attributes = 0, gameAttr = 0;
        std::string name;
        EXPECT_EQ(reader.GetEntry(i, status, offset, size, attributes, gameAttr, name), 0);
        SeenRecord seen{status, offset, size, name, ""};
        if (status != 1) {
            seen.Bytes.resize(size);
            EXPECT_EQ(reader.ArchiveStream()->ReadAt(offset, seen.Bytes.data(),
                                                     static_cast<int32_t>(size)),
                      static_cast<int32_t>(size));
        }
        records.push_back(seen);
    }
    return records;
}

TEST(EditPromises, AReaderThatMadeTwoChangesKnowsItsArchiveAsAFreshReaderDoes) {
    TempDir dir;
    const std::string path = dir.File("SHvg.PFF");
    EditSampleArchive().WriteTo(path);
    uint32_t count = 0;
    uint32_t tableOffset = 0;
    uint64_t unused = 0;
    std::vector<SeenRecord> held;
    {
        tPFFFile reader;
        reader.Open(path);
        ASSERT_TRUE(reader.IsOpen());
        ASSERT_FALSE(reader.IsReadOnly());
        const EditReport first =
            EditArchive(reader,
                        {EditOperation::Add("ONE.WAV", InMemory(PatternBytes(300, 31))),
                         EditOperation::Replace(2, InMemory(PatternBytes(200, 32)))},
                        {.Backup = false});
        ASSERT_TRUE(first.Committed) << Refusals(first);
        // The second change starts from the table the first one committed.
        const EditReport second =
            EditArchive(reader,
                        {EditOperation::Add("TWO.WAV", InMemory(PatternBytes(400, 33))),
                         EditOperation::Remove(1)},
                        {.Backup = false});
        ASSERT_TRUE(second.Committed) << Refusals(second);
        count = reader.FatCount;
        tableOffset = reader.FatOffset;
        unused = UnusedBytes(reader);
        held = RecordsHeldBy(reader);
    }
    tPFFFile fresh;
    fresh.OpenForReading(path);
    ASSERT_TRUE(fresh.IsOpen());
    EXPECT_EQ(count, fresh.FatCount);
    EXPECT_EQ(tableOffset, fresh.FatOffset);
    EXPECT_EQ(unused, UnusedBytes(fresh));
    EXPECT_EQ(held, RecordsOf(path));
    EXPECT_EQ(fresh.FatOffset + uint64_t{fresh.FatCount} * 36, fs::file_size(path));
}

// A name of twelve bytes fills the record's name field without a NUL after
// it; it must be taken whole, by an added file's own name, a typed name and
// a rename alike. Thirteen bytes are refused: RefusedChanges/NameTooLong in
// tests/core/archive_edit_test.cpp holds that side.
TEST(EditPromises, NamesOfTwelveBytesFillTheNameFieldAndAreKeptWhole) {
    EXPECT_EQ(EntryNameProblem("ABCDEFGH.WAV"), "");
    // Twelve bytes in the archive's code page, thirteen in UTF-8.
    EXPECT_EQ(EntryNameProblem("\xC3\x84"
                               "BCDEFGH.WAV"),
              "");
    TempDir dir;
    const std::string path = dir.File("SHvg.PFF");
    EditSampleArchive().WriteTo(path);
    fs::create_directory(dir.Path() / "files");
    const std::string file = (dir.Path() / "files" / "ABCDEFGH.WAV").string();
    WriteFileBytes(file, PatternBytes(100, 34));
    const EditReport report = EditArchiveFile(path,
                                              {EditOperation::Add("", {file, std::nullopt}),
                                               EditOperation::Add("\xC3\x84"
                                                                  "BCDEFGH.TGA",
                                                                  InMemory(PatternBytes(50, 35))),
                                               EditOperation::Rename(1, "IJKLMNOP.WAV")},
                                              {.Backup = false});
    ASSERT_TRUE(report.Committed) << Refusals(report);
    const std::vector<SeenRecord> records = RecordsOf(path);
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0].Name, "IJKLMNOP.WAV");
    EXPECT_EQ(records[5].Name, "ABCDEFGH.WAV");
    EXPECT_EQ(records[5].Bytes, PatternBytes(100, 34));
    EXPECT_EQ(records[6].Name, "\xC4"
                               "BCDEFGH.TGA");
}

// Compact copies a byte range that two records share once, and gives both
// records its new place.
TEST(EditPromises, CompactKeepsEveryRecordsBytesAndSharedBytesShared) {
    TempDir dir;
    const std::string path = dir.File("SHvg.PFF");
    WriteFileBytes(path, SharedBytesArchive());
    std::vector<SeenRecord> kept;
    for (const SeenRecord& record : RecordsOf(path))
        if (record.Status != 1)
            kept.push_back(record);
    ASSERT_EQ(kept.size(), 5u);
    ASSERT_EQ(kept[0].Name, "A.WAV");
    ASSERT_EQ(kept[2].Name, "TWIN.WAV");
    ASSERT_EQ(kept[0].Offset, kept[2].Offset);

    CompactArchive(path, {.Backup = false});

    const std::vector<SeenRecord> after = RecordsOf(path);
    ASSERT_EQ(after.size(), kept.size());
    uint64_t distinctBytes = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(kept[i].Name);
        EXPECT_EQ(after[i].Name, kept[i].Name);
        EXPECT_EQ(after[i].Size, kept[i].Size);
        EXPECT_EQ(after[i].Bytes, kept[i].Bytes);
        if (i != 2)
            distinctBytes += kept[i].Size;
    }
    EXPECT_EQ(after[2].Offset, after[0].Offset) << "the shared records no longer share";
    EXPECT_EQ(fs::file_size(path), 20 + after.size() * 36 + distinctBytes);
}

} // namespace
