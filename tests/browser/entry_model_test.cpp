// The browser's list model: which names its find line passes, and which
// entry each row stands for where runs of zero records are one record.
#include "archive/unit_tPFFFile.h"
#include "browser/entry_model.h"
#include "core/game.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace shx;
using namespace shx::fixtures;

namespace {

// One row of the find-line table: a stored name, the text typed into the find line, and whether
// NameMatchesFilter should pass the name. The label also serves as the test's name.
struct FilterCase {
    const char* label;
    std::string name;
    std::string text;
    bool passes;
};

// gtest finds this PrintTo by argument-dependent lookup. It prints only the label, so failing
// names with high ANSI bytes are not dumped as raw bytes in the parameter description.
void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << c.label;
}

class FindLine : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FindLine, PassesNamesThatHoldTheTextOrMatchThePattern) {
    const FilterCase& c = GetParam();
    EXPECT_EQ(NameMatchesFilter(c.name, c.text), c.passes)
        << "\"" << c.name << "\" with \"" << c.text << "\"";
}

// A plain text passes a name that holds it anywhere, with ASCII letters folded ("tga" finds "TGA")
// but ANSI letters not (0xE9 misses 0xC9). A text with * or ? must match the whole name, so "A?"
// fails on "MAP.TGA" even though "AP" is in it.
const FilterCase FilterTable[] = {
    {"EmptyTextPassesEverything", "MAP.TGA", "", true},
    {"EmptyTextPassesAnEmptyName", "", "", true},
    {"TextAtTheStart", "MAP.TGA", "MAP", true},
    {"TextInTheMiddle", "MAP.TGA", "P.T", true},
    {"TextAtTheEnd", "MAP.TGA", "TGA", true},
    {"LastCharacter", "MAP.TGA", "A", true},
    {"LastCharacterOnly", "MAP.TGX", "X", true},
    {"TheWholeName", "MAP.TGA", "MAP.TGA", true},
    {"TheWholeTwelveBytes", "ABCDEFGH.TGA", "abcdefgh.tga", true},
    {"TextAtTheEndInOtherCase", "MAP.TGA", "tga", true},
    {"LongerThanTheName", "MAP.TGA", "MAP.TGAX", false},
    {"TextNotThere", "MAP.TGA", "WAV", false},
    {"TextRunsPastTheEnd", "MAP.TGA", "GAX", false},
    {"TextInAnEmptyName", "", "A", false},
    {"AnsiByteAtTheEnd", "CAF\xC9", "\xC9", true},
    {"AnsiLettersDoNotFold", "CAF\xC9", "\xE9", false},
    {"StarPatternOverTheWholeName", "MAP.TGA", "*.tga", true},
    {"StarPatternLeavesNoTail", "MAP.TGAX", "*.tga", false},
    {"QuestionPatternTakesOne", "MAP.TGA", "MA?.TGA", true},
    {"PatternIsNotPartOfAName", "MAP.TGA", "A?", false},
};

// Each label becomes a test name, so labels must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Browser, FindLine, ::testing::ValuesIn(FilterTable),
                         [](const auto& info) { return std::string(info.param.label); });

// Two stored entries in each archive, then records that the headers count
// past the end of the files: three in the main archive, two in the terrain
// archive, so that the main archive's run is followed by another record.
class ZeroRunRows : public ::testing::Test {
protected:
    // Each header counts more records than are written: 5 against 2 in the main archive and 4
    // against 2 in the terrain archive. The FatCount checks confirm the counted records past the
    // file are kept, and Fill lists the main archive before the terrain archive.
    void SetUp() override {
        WriteFileBytes(dir.Path() / "SHvg.PFF", PffHeader(5, 20) +
                                                    PffRecord(0, 100, 1, 0, "B.WAV", 0) +
                                                    PffRecord(0, 101, 2, 0, "A.TGA", 0));
        WriteFileBytes(dir.Path() / "TERRAINS.PFF", PffHeader(4, 20) +
                                                        PffRecord(0, 100, 3, 0, "D.DAT", 0) +
                                                        PffRecord(0, 101, 4, 0, "C.DAT", 0));
        main.Open(dir.File("SHvg.PFF"));
        terrain.Open(dir.File("TERRAINS.PFF"));
        ASSERT_EQ(main.FatCount, 5u);
        ASSERT_EQ(terrain.FatCount, 4u);
        model.Fill(&main, &terrain);
    }

    // One expected row: its source label, its table index, and the shown name (empty for records
    // of a zero run).
    struct Shown {
        std::string source;
        uint32_t index;
        std::string name;
    };

    // The row count is asserted first so the loop never reads past the expected rows. This assert
    // only returns from the helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE. Each row's
    // TableIndex must agree with the index in its Record.
    void ExpectRows(const std::vector<Shown>& rows, const std::string& step) {
        ASSERT_EQ(model.rowCount(), static_cast<int>(rows.size())) << step;
        for (int row = 0; row < model.rowCount(); ++row) {
            const Shown& want = rows[static_cast<size_t>(row)];
            const TviewableRec record = model.Record(row);
            EXPECT_EQ(record.SourcePFF, want.source) << step << ", row " << row;
            EXPECT_EQ(record.Index, want.index) << step << ", row " << row;
            EXPECT_EQ(model.TableIndex(row), want.index) << step << ", row " << row;
            EXPECT_EQ(record.Name, want.name) << step << ", row " << row;
        }
    }

    TempDir dir;
    tPFFFile main, terrain;
    EntryListModel model;
};

// Indexes count every record from 1 in table order, so the main run's three records take indexes 3
// to 5 after the two stored entries. Rows are numbered from 0, which puts main entry 2 at row 1.
TEST_F(ZeroRunRows, EveryRowOfARunIsItsOwnRecordInTableOrder) {
    ASSERT_NO_FATAL_FAILURE(ExpectRows({{MainSourceLabel, 1, "B.WAV"},
                                        {MainSourceLabel, 2, "A.TGA"},
                                        {MainSourceLabel, 3, ""},
                                        {MainSourceLabel, 4, ""},
                                        {MainSourceLabel, 5, ""},
                                        {TerrainSourceLabel, 1, "D.DAT"},
                                        {TerrainSourceLabel, 2, "C.DAT"},
                                        {TerrainSourceLabel, 3, ""},
                                        {TerrainSourceLabel, 4, ""}},
                                       "table order"));
    // Stored entries are found at their rows; the run's rows hold none.
    EXPECT_EQ(model.RowOfEntry(ArchiveSource::Main, 2), 1);
    // Terrain rows come after the main archive's five rows, so terrain entry 1 lands on row 5.
    EXPECT_EQ(model.RowOfEntry(ArchiveSource::Terrain, 1), 5);
    EXPECT_EQ(model.RowOfEntry(ArchiveSource::Terrain, 2), 6);
}

// Sorted by name the runs come first, the main archive's before the
// terrain archive's, and the stored names after them.
TEST_F(ZeroRunRows, EveryRowOfARunIsItsOwnRecordWhenSorted) {
    // Empty names sort before every stored name. The five empty rows keep their table order, with
    // the main archive's before the terrain archive's. The four stored names then interleave
    // across archives: A, B, C, D.
    ASSERT_TRUE(model.Sort("Name"));
    ASSERT_NO_FATAL_FAILURE(ExpectRows({{MainSourceLabel, 3, ""},
                                        {MainSourceLabel, 4, ""},
                                        {MainSourceLabel, 5, ""},
                                        {TerrainSourceLabel, 3, ""},
                                        {TerrainSourceLabel, 4, ""},
                                        {MainSourceLabel, 2, "A.TGA"},
                                        {MainSourceLabel, 1, "B.WAV"},
                                        {TerrainSourceLabel, 2, "C.DAT"},
                                        {TerrainSourceLabel, 1, "D.DAT"}},
                                       "sorted by name"));
    // RowOfEntry follows the sorted rows. "A.TGA", main entry 2, moves from row 1 to row 5, behind
    // the five empty rows.
    EXPECT_EQ(model.RowOfEntry(ArchiveSource::Main, 2), 5);
    EXPECT_EQ(model.RowOfEntry(ArchiveSource::Terrain, 1), 8);
}

} // namespace
