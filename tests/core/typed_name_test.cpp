/*
 * Checks EntryNamed, which returns the 1-based number of the first record in an open PFF archive
 * whose stored name equals the typed name, or 0 if there is none. The fixture writes four records
 * for each case; the first is passed over when only Files are wanted, and its name matches the
 * second's apart from case. Matching folds ASCII letters only, compares other bytes as stored,
 * needs the whole name, and treats wildcards as plain characters.
 */
#include "core/typed_name.h"

#include "writers.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace shx;
using namespace shx::fixtures;

namespace {

struct TypedNameCase {
    const char* title;
    std::string name;
    NamedRecords among;
    uint32_t index; // 0: no entry
};

void PrintTo(const TypedNameCase& c, std::ostream* os) {
    *os << c.title;
}

class TypedName : public ::testing::TestWithParam<TypedNameCase> {
protected:
    TypedName() {
        const std::string table =
            PffRecord(1, 100, 4, 0, "OLD.WAV") + PffRecord(0, 104, 4, 0, "old.wav") +
            PffRecord(0, 108, 4, 0, "\xC9T\xC9.bms") + PffRecord(0, 112, 4, 0, "ABCDEFGH.TXT");
        WriteFileBytes(dir.Path() / "SHvg.PFF", PffHeader(4, 20) + table);
        reader.Open((dir.Path() / "SHvg.PFF").string());
    }
    TempDir dir;
    tPFFFile reader;
};

TEST_P(TypedName, MeansTheFirstEntryOfThatName) {
    ASSERT_TRUE(reader.IsOpen());
    // Old.Wav finds row 1 because ASCII folding makes it equal to OLD.WAV, while a byte outside
    // ASCII must match the stored byte exactly.
    EXPECT_EQ(EntryNamed(reader, GetParam().name, GetParam().among), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedName,
    ::testing::Values(
        TypedNameCase{"EmptySpaceCountsForAnyRecord", "OLD.WAV", NamedRecords::Any, 1},
        TypedNameCase{"FilesPassOverEmptySpace", "OLD.WAV", NamedRecords::Files, 2},
        TypedNameCase{"AsciiCaseIgnored", "Old.Wav", NamedRecords::Any, 1},
        TypedNameCase{"CodePageBytesAsStored", "\xC9T\xC9.BMS", NamedRecords::Files, 3},
        TypedNameCase{"OnlyAsciiLettersFolded", "\xE9T\xE9.bms", NamedRecords::Any, 0},
        TypedNameCase{"AFullLengthName", "abcdefgh.txt", NamedRecords::Any, 4},
        TypedNameCase{"LongerThanAnyStoredName", "ABCDEFGH.TXT2", NamedRecords::Any, 0},
        TypedNameCase{"TheStartOfANameIsNone", "ABCDEFGH.TX", NamedRecords::Any, 0},
        TypedNameCase{"WildcardsArePlainCharacters", "*.wav", NamedRecords::Any, 0},
        TypedNameCase{"AnEmptyNameIsNoStoredName", "", NamedRecords::Any, 0},
        TypedNameCase{"NoSuchName", "NONE", NamedRecords::Any, 0}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
