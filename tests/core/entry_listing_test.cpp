/*
 * Tests the step that turns archive table records into display rows. ClassifyName gives a name's
 * extension and type text, and RowText formats each column of a TviewableRec. AppendRows reads
 * every record of an opened tPFFFile into rows tagged with a source label, and SourceLabelForFile
 * takes that label from the archive's path. Archives are built by PffWriter in a TempDir and read
 * back through tPFFFile. FieldsOfRecord is checked against the kind table for every known
 * extension.
 */
#include "archive/unit_tPFFFile.h"
#include "core/entry_listing.h"
#include "writers.h"

#include "core/entry_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ostream>

namespace shx {
namespace {

using fixtures::PffWriter;
using fixtures::TempDir;

// label names the generated test and is all that PrintTo shows when a case fails.
struct ClassifyCase {
    const char* label;
    std::string name;
    std::string ext;
    std::string typeName;
};

// gtest finds this overload by argument lookup; printing only the label keeps failure messages
// short.
void PrintTo(const ClassifyCase& c, std::ostream* os) {
    *os << c.label;
}

class ClassifyNameTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyNameTest, GivesExtensionAndTypeText) {
    // Both outputs start as "stale", so a case expecting "" proves ClassifyName overwrites them
    // instead of leaving them as they were.
    std::string ext = "stale", typeName = "stale";
    ClassifyName(GetParam().name, ext, typeName);
    EXPECT_EQ(ext, GetParam().ext);
    EXPECT_EQ(typeName, GetParam().typeName);
}

// The extension is the text after the first dot, at most three characters, lowercased. "A.B.TGA"
// gives "b.t", which matches no kind and is typed "File", while "X.tgab" gives "tga", a TARGA
// image.
INSTANTIATE_TEST_SUITE_P(
    Names, ClassifyNameTest,
    ::testing::Values(ClassifyCase{"lower_case_terrain", "HILLS.trn", "trn", "Terrain file"},
                      ClassifyCase{"upper_case_terrain", "HILLS.TRN", "trn", "Terrain file"},
                      ClassifyCase{"mixed_case_wave", "BOOM.WaV", "wav", "WAVE sound"},
                      ClassifyCase{"sound_collection", "M1.PWF", "pwf", "Mission Sound collection"},
                      ClassifyCase{"sound_text_collection", "M1.dbf", "dbf",
                                   "Mission Sound text collection"},
                      ClassifyCase{"digit_extension", "TANK.3DI", "3di", "3D Object"},
                      ClassifyCase{"animation", "TANK.anm", "anm", "3D Object animation file"},
                      ClassifyCase{"no_dot", "README", "", "File"},
                      ClassifyCase{"unknown_extension", "NOTES.TXT", "txt", "File"},
                      ClassifyCase{"only_first_dot_counts", "A.B.TGA", "b.t", "File"},
                      ClassifyCase{"long_extension_is_cut", "X.JPEG", "jpe", "File"},
                      ClassifyCase{"short_extension", "X.DE", "de", "File"},
                      ClassifyCase{"dot_at_end", "X.", "", "File"},
                      ClassifyCase{"first_three_after_dot", "X.tgab", "tga", "TARGA image"}),
    [](const auto& info) { return std::string(info.param.label); });

// The two arrays hold seven columns, so they must grow with ColCount or the loop reads past them.
TEST(ListColumnTest, CaptionsAndWidthsInColumnOrder) {
    const char* captions[] = {"NAME", "Size", "Type", "Attr", "PFF", "GAMEATTR", "Offset"};
    const int widths[] = {100, 100, 150, 100, 100, 50, 50};
    for (int c = 0; c < ColCount; ++c) {
        EXPECT_STREQ(ListColumn(c).Caption, captions[c]);
        EXPECT_EQ(ListColumn(c).Width, widths[c]);
    }
}

TEST(RowTextTest, EmptySpaceEntryHidesItsStoredName) {
    // As the expectations show, the arguments are status 1, offset 500, size 64 and game attribute
    // 7. Status 1 marks empty space: size, offset and attributes stay, but name and type are fixed
    // texts and the extension is blank.
    const TviewableRec row = MakeRow(1, 500, 64, 7, "OLD.WAV", "TERRAINS");
    EXPECT_EQ(RowText(row, ColName), "<Empty space>");
    EXPECT_EQ(RowText(row, ColType), "PFF Empty space marker");
    EXPECT_EQ(RowText(row, ColAttr), "1");
    EXPECT_EQ(RowText(row, ColSize), "64");
    EXPECT_EQ(RowText(row, ColPFF), "TERRAINS");
    EXPECT_EQ(RowText(row, ColGameAttr), "7");
    EXPECT_EQ(RowText(row, ColOffset), "500");
    EXPECT_EQ(row.Ext, "");
}

// Size and Offset print as unsigned 32-bit values, Attr and GameAttr as signed. 0x80000000 is
// 2147483648 as a size but -2147483648 as an attribute, and 0xFFFFFFFF is 4294967295 as an offset
// but -1 as a game attribute.
TEST(RowTextTest, TopBitIsUnsignedForSizeAndOffsetAndNegativeForWords) {
    const TviewableRec row =
        MakeRow(0x80000000u, 0xFFFFFFFFu, 0x80000000u, 0xFFFFFFFFu, "A.WAV", "SHVG");
    EXPECT_EQ(RowText(row, ColSize), "2147483648");
    EXPECT_EQ(RowText(row, ColOffset), "4294967295");
    EXPECT_EQ(RowText(row, ColAttr), "-2147483648");
    EXPECT_EQ(RowText(row, ColGameAttr), "-1");
    EXPECT_EQ(RowText(row, ColName), "A.WAV");
    EXPECT_EQ(RowText(row, ColType), "WAVE sound");
}

TEST(RowTextTest, ZeroHasNoSign) {
    const TviewableRec row = MakeRow(0, 0, 0, 0, "Z", "SHVG");
    EXPECT_EQ(RowText(row, ColSize), "0");
    EXPECT_EQ(RowText(row, ColAttr), "0");
}

TEST(RowTextTest, NameKeepsItsAnsiBytes) {
    // The byte 0xC9 must come back unchanged: the name column shows the stored bytes with no
    // change of encoding.
    const std::string name = "CAF\xC9.WAV";
    EXPECT_EQ(RowText(MakeRow(0, 0, 0, 0, name, "SHVG"), ColName), name);
}

TEST(AppendRowsTest, EveryTableEntryInTableOrderWithTheLastOne) {
    TempDir dir;
    PffWriter writer;
    // The second entry has status 1, so it is listed as empty space. The third has no bytes and
    // game attribute 42, and checking it shows that the final table record is not dropped.
    writer.Add("FIRST.WAV", "abc").Add("GONE.TGA", "zz", 1).Add("LAST.trn", "", 0, 0, 42);
    writer.WriteTo(dir.File("a.pff"));
    tPFFFile reader;
    reader.Open(dir.File("a.pff"));
    ASSERT_EQ(reader.FatCount, 3u);

    std::vector<TviewableRec> rows;
    AppendRows(reader, "SHVG", rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Name, "FIRST.WAV");
    EXPECT_EQ(rows[0].Size, 3u);
    EXPECT_EQ(rows[0].Offset, writer.DataOffsetOf(0));
    EXPECT_EQ(rows[1].Name, "<Empty space>");
    EXPECT_EQ(rows[1].Attr, 1);
    EXPECT_EQ(rows[2].Name, "LAST.trn");
    EXPECT_EQ(rows[2].TypeName, "Terrain file");
    EXPECT_EQ(rows[2].GameAttr, 42);
    for (const auto& row : rows)
        EXPECT_EQ(row.SourcePFF, "SHVG");
}

TEST(AppendRowsTest, RecordsCountedPastTheFilesEndAreZeroRows) {
    TempDir dir;
    PffWriter writer;
    writer.Add("FIRST.WAV", "abc");
    std::string bytes = writer.Build();
    // The header counts 1000 records: far more than the table's spare slots.
    bytes.replace(8, 4, std::string("\xE8\x03\0\0", 4));
    fixtures::WriteFileBytes(dir.File("a.pff"), bytes);
    tPFFFile reader;
    reader.Open(dir.File("a.pff"));
    ASSERT_EQ(reader.FatCount, 1000u);

    std::vector<TviewableRec> rows;
    AppendRows(reader, "SHVG", rows);
    ASSERT_EQ(rows.size(), 1000u);
    EXPECT_EQ(rows[0].Name, "FIRST.WAV");
    // Rows past the file's end are compared with what GetEntry returns for the same 1-based index,
    // the last one included. The outputs are preset to 9 and "x" so a field left unwritten would
    // show.
    for (const uint32_t j : {2u, 17u, 1000u}) {
        uint32_t status = 9, offset = 9, size = 9, attributes = 9, gameAttr = 9;
        std::string name = "x";
        reader.GetEntry(j, status, offset, size, attributes, gameAttr, name);
        const TviewableRec& row = rows[j - 1];
        EXPECT_EQ(row.Name, name) << j;
        EXPECT_EQ(row.Size, size) << j;
        EXPECT_EQ(row.Offset, offset) << j;
        // Attr is the record's status read as a signed value.
        EXPECT_EQ(row.Attr, static_cast<int32_t>(status)) << j;
    }
}

// A reader that was never opened has no records; the row already present stays, so AppendRows only
// appends.
TEST(AppendRowsTest, ClosedReaderAddsNothing) {
    tPFFFile reader;
    std::vector<TviewableRec> rows(1);
    AppendRows(reader, "SHVG", rows);
    EXPECT_EQ(rows.size(), 1u);
}

struct LabelCase {
    const char* label;
    std::string path;
    std::string expected;
};

void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << c.label;
}

class SourceLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(SourceLabelTest, NamesTheArchive) {
    EXPECT_EQ(SourceLabelForFile(GetParam().path), GetParam().expected);
}

// The label is the file name without folders or its last extension, uppercased. A backslash also
// separates folders, and "my.mod.pff" keeps its inner dot as "MY.MOD".
INSTANTIATE_TEST_SUITE_P(
    Files, SourceLabelTest,
    ::testing::Values(LabelCase{"main_archive", "/games/sv/SHvg.PFF", "SHVG"},
                      LabelCase{"main_archive_lower_case", "shvg.pff", "SHVG"},
                      LabelCase{"terrain_archive", "/x/terrains.PFF", "TERRAINS"},
                      LabelCase{"other_archive", "/x/mods/extra_maps.pff", "EXTRA_MAPS"},
                      LabelCase{"last_dot_only", "my.mod.pff", "MY.MOD"},
                      LabelCase{"no_extension", "/x/data", "DATA"},
                      LabelCase{"windows_folder", "C:\\Games\\SHVG.PFF", "SHVG"},
                      LabelCase{"main_name_without_extension", "/x/shvg", "SHVG"}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace shx

namespace shx {
namespace {

// The record is zeroed first and at most sizeof Name bytes are copied, so longer names are cut and
// a name filling the field has no terminator.
tPFFfatEntry RecordNamed(const std::string& name, uint32_t status = 0) {
    tPFFfatEntry entry{};
    entry.Status = status;
    std::memcpy(entry.Name, name.data(), std::min(name.size(), sizeof entry.Name));
    return entry;
}

} // namespace

// A row's type text is its kind's, whatever extensions came before it: every
// kind's extension in both cases, names without one, and more distinct
// extensions than a listing usually meets, twice over.
TEST(FieldsOfRecord, TypeTextIsTheKindsForEveryExtensionInAnyOrder) {
    // These cover no dot, a dot at the end, nothing before the dot, several dots, a long extension
    // and mixed case.
    std::vector<std::string> names = {"NOTES", "A.", ".WAV", "A.B.TGA", "X.JPEG", "X.jpe", "Y.Tga"};
    for (const EntryKind& kind : EntryKinds())
        for (const std::string_view ext : kind.Extensions) {
            names.push_back("K." + std::string(ext));
            std::string upper(ext);
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            names.push_back("K." + upper);
        }
    // Twenty-six letters times three endings add 78 unknown extensions.
    for (char a = 'a'; a <= 'z'; ++a)
        for (const char* rest : {"x", "qz", "9"})
            names.push_back(std::string("R.") + a + rest);
    // The second pass checks that names already seen give the same type text as the first time.
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const tPFFfatEntry record = RecordNamed(name);
            const RowFields fields = FieldsOfRecord(record);
            // The expected text comes from ListedTypeName(KindOfName(name)), so the test follows
            // the kind table rather than fixed strings.
            EXPECT_EQ(fields.TypeName, std::string_view(ListedTypeName(KindOfName(name))));
            EXPECT_EQ(fields.Name, name);
        }
    // Status 1 makes the record empty space, whose type text is EmptySpaceTypeName even though its
    // name has a known extension.
    const tPFFfatEntry empty = RecordNamed("K.WAV", 1);
    EXPECT_EQ(FieldsOfRecord(empty).TypeName, EmptySpaceTypeName);
}

} // namespace shx
