// shxtool list: the browser's seven columns of every entry, in table order.
#include "archive/unit_tPFFFile.h"
#include "platform/ansi_text.h"
#include "run_shxtool.h"
#include "writers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace shx::testing;
using namespace shx::fixtures;

namespace {

// Records written one by one, so words with the top bit set can be shown.
std::string RawArchive() {
    std::string table =
        PffRecord(0, 100, 4, 0, "MAP.TGA", 7) +
        PffRecord(1, 104, 16, 0, "gone.wav", 0) + // empty space
        PffRecord(0xFFFFFFFE, 0xFFFFFFF0, 0x80000000, 0, "\xC9T\xC9.bms", 0xFFFFFFFF) +
        PffRecord(0, 120, 0, 0, "A.B.TGA", 0) + PffRecord(0, 120, 3, 0, "NOTES", 0);
    return PffHeader(5, 20) + table; // the listing reads no entry's bytes
}

// A zero record among the stored ones, and two more that the header counts
// past the end of the file: every record is a row of its own.
std::string ArchiveWithZeroRecords() {
    const std::string zero(36, '\0');
    return PffHeader(5, 20) + PffRecord(0, 100, 4, 0, "MAP.TGA", 7) + zero +
           PffRecord(0, 120, 3, 0, "NOTES", 0);
}

const std::vector<std::string> ExpectedListRows = {
    "MAP.TGA\t4\tTARGA image\t0\tSHVG\t7\t100",
    "<Empty space>\t16\tPFF Empty space marker\t1\tSHVG\t0\t104",
    "\xC3\x89T\xC3\x89.bms\t2147483648\tMission (binary)\t-2\tSHVG\t-1\t4294967280",
    "A.B.TGA\t0\tFile\t0\tSHVG\t0\t120",
    "NOTES\t3\tFile\t0\tSHVG\t0\t120",
};

TEST(List, EveryEntryInTableOrderWithTheBrowsersTexts) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "shvg.pff", RawArchive());
    const RunResult result = RunShxtool({"list", "shvg.pff"}, {.folder = dir.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(Lines(result.out), ExpectedListRows);
    EXPECT_EQ(result.err, "");
}

TEST(List, HeaderLineOnlyWhenAsked) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "SHvg.PFF", RawArchive());
    const RunResult result = RunShxtool({"list", "--header", "SHvg.PFF"}, {.folder = dir.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    const auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), ExpectedListRows.size() + 1);
    EXPECT_EQ(lines[0], "NAME\tSize\tType\tAttr\tPFF\tGAMEATTR\tOffset");
    EXPECT_EQ(lines[1], ExpectedListRows[0]);
}

// -q keeps to the names (as bsdtar -tf and unzip -Z1 list them), -v starts
// with the column names.
TEST(List, QuietListsNamesVerboseAddsTheColumnNames) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "SHvg.PFF", RawArchive());
    const RunResult quiet = RunShxtool({"list", "-q", "SHvg.PFF"}, {.folder = dir.Path()});
    ASSERT_EQ(quiet.status, 0) << ::testing::PrintToString(quiet);
    EXPECT_EQ(Lines(quiet.out),
              (std::vector<std::string>{"MAP.TGA", "<Empty space>", "\xC3\x89T\xC3\x89.bms",
                                        "A.B.TGA", "NOTES"}));
    const RunResult verbose = RunShxtool({"list", "SHvg.PFF", "--verbose"}, {.folder = dir.Path()});
    ASSERT_EQ(verbose.status, 0) << ::testing::PrintToString(verbose);
    const auto lines = Lines(verbose.out);
    ASSERT_EQ(lines.size(), ExpectedListRows.size() + 1);
    EXPECT_EQ(lines[0], "NAME\tSize\tType\tAttr\tPFF\tGAMEATTR\tOffset");
}

// Patterns choose the rows, shell-style and in any letter case; one that
// matches nothing is named and ends the listing with status 1.
struct ListPatternCase {
    const char* title;
    std::vector<std::string> arguments; // after the archive
    int status;
    std::vector<std::string> names;
    const char* err;
};

void PrintTo(const ListPatternCase& c, std::ostream* os) {
    *os << c.title;
}

class ListPatterns : public ::testing::TestWithParam<ListPatternCase> {};

TEST_P(ListPatterns, ChooseTheRows) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "SHvg.PFF", RawArchive());
    std::vector<std::string> arguments = {"list", "-q", "SHvg.PFF"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const RunResult result = RunShxtool(arguments, {.folder = dir.Path()});
    EXPECT_EQ(result.status, GetParam().status) << ::testing::PrintToString(result);
    EXPECT_EQ(Lines(result.out), GetParam().names);
    EXPECT_EQ(result.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListPatterns,
    ::testing::Values(
        ListPatternCase{"StarMatchesEveryName",
                        {"*"},
                        0,
                        {"MAP.TGA", "<Empty space>", "\xC3\x89T\xC3\x89.bms", "A.B.TGA", "NOTES"},
                        ""},
        ListPatternCase{"ExtensionInOtherCase", {"*.tga"}, 0, {"MAP.TGA", "A.B.TGA"}, ""},
        ListPatternCase{"SetAndQuestionMark", {"[a-m]?P.*"}, 0, {"MAP.TGA"}, ""},
        ListPatternCase{"SeveralPatterns", {"notes", "a.*"}, 0, {"A.B.TGA", "NOTES"}, ""},
        ListPatternCase{"NoDotNeeded", {"NOTE*"}, 0, {"NOTES"}, ""},
        ListPatternCase{"OneMatchesNothing",
                        {"*.xyz", "notes"},
                        1,
                        {"NOTES"},
                        "shxtool: no entry matches *.xyz\n"},
        ListPatternCase{
            "ALongerExtensionIsNoMatch", {"*.tgax"}, 1, {}, "shxtool: no entry matches *.tgax\n"},
        // The game's rules: the extension is cut to three characters, and
        // only the first dot counts.
        ListPatternCase{"ArchiveWildcardsCutTheExtension",
                        {"--archive-wildcards", "*.tgax"},
                        0,
                        {"MAP.TGA"},
                        ""}),
    [](const auto& info) { return std::string(info.param.title); });

// An argument wholly in brackets is a pattern like any other: a set of
// letters, a set holding a comma, a name in brackets (a set of its letters:
// the one-letter name A, not README.TXT) and "[]" (no set: the two
// characters).
class BracketPatterns : public ::testing::TestWithParam<ListPatternCase> {};

TEST_P(BracketPatterns, ReachTheMatcherAsTyped) {
    TempDir dir;
    PffWriter archive;
    archive.Add("A", "1").Add("B", "2").Add("AB", "3").Add(",", "4").Add("README.TXT", "5");
    archive.Add("[]", "6").WriteTo(dir.Path() / "SHvg.PFF");
    std::vector<std::string> arguments = {"list", "-q", "SHvg.PFF"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const RunResult result = RunShxtool(arguments, {.folder = dir.Path()});
    EXPECT_EQ(result.status, GetParam().status) << ::testing::PrintToString(result);
    EXPECT_EQ(Lines(result.out), GetParam().names);
    EXPECT_EQ(result.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BracketPatterns,
    ::testing::Values(
        ListPatternCase{"SetOfTwoLetters", {"[ab]"}, 0, {"A", "B"}, ""},
        ListPatternCase{"SetWithAComma", {"[a,b]"}, 0, {"A", "B", ","}, ""},
        ListPatternCase{"NameInBracketsIsASetOfItsLetters", {"[README.TXT]"}, 0, {"A"}, ""},
        ListPatternCase{"EmptyBrackets", {"[]"}, 0, {"[]"}, ""},
        ListPatternCase{
            "AmongOtherPatterns", {"readme.txt", "[b]", "ab"}, 0, {"B", "AB", "README.TXT"}, ""},
        ListPatternCase{"AfterTheEndOfOptions", {"--", "[ab]"}, 0, {"A", "B"}, ""}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(List, JsonKeepsNumbersAsNumbers) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "SHvg.PFF", RawArchive());
    const RunResult result = RunShxtool({"list", "SHvg.PFF", "--json"}, {.folder = dir.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    const auto document = nlohmann::json::parse(result.out);
    EXPECT_EQ(document["version"], 1);
    EXPECT_EQ(document["archive"], "SHvg.PFF");
    EXPECT_EQ(document["source"], "SHVG");
    ASSERT_EQ(document["entries"].size(), 5u);
    EXPECT_EQ(document["entries"][2], (nlohmann::json{{"name", "\xC3\x89T\xC3\x89.bms"},
                                                      {"size", 2147483648u},
                                                      {"type", "Mission (binary)"},
                                                      {"status", -2},
                                                      {"source", "SHVG"},
                                                      {"game_attribute", -1},
                                                      {"offset", 4294967280u}}));
}

TEST(List, ZeroRecordsAmongAndPastTheStoredOnesAreEachARow) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "SHvg.PFF", ArchiveWithZeroRecords());
    const RunResult result = RunShxtool({"list", "SHvg.PFF"}, {.folder = dir.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    const std::string zeroRow = "\t0\tFile\t0\tSHVG\t0\t0";
    EXPECT_EQ(Lines(result.out),
              (std::vector<std::string>{"MAP.TGA\t4\tTARGA image\t0\tSHVG\t7\t100", zeroRow,
                                        "NOTES\t3\tFile\t0\tSHVG\t0\t120", zeroRow, zeroRow}));
}

// A table longer than the pieces that the listing reads: zero records across
// a piece's end, stored zero records that end the table and records that the
// header counts past the file each stand as a row, in table order.
TEST(List, LongTableIsListedRowByRowAcrossItsPieces) {
    const uint32_t named = 9000, storedZeros = 5, counted = named + storedZeros + 7;
    std::string table;
    std::vector<std::string> expected;
    const std::string zeroRow = "\t0\tFile\t0\tSHVG\t0\t0";
    for (uint32_t i = 1; i <= named; ++i) {
        if (i >= 4090 && i <= 4100) {
            table += std::string(36, '\0');
            expected.push_back(zeroRow);
            continue;
        }
        const std::string name = "E" + std::to_string(i) + ".WAV";
        table += PffRecord(0, i * 3, i, 0, name, i % 2);
        expected.push_back(name + "\t" + std::to_string(i) + "\tWAVE sound\t0\tSHVG\t" +
                           std::to_string(i % 2) + "\t" + std::to_string(i * 3));
    }
    table += std::string(36 * storedZeros, '\0');
    expected.insert(expected.end(), counted - named, zeroRow);
    TempDir dir;
    WriteFileBytes(dir.Path() / "SHvg.PFF", PffHeader(counted, 20) + table);
    const RunResult result = RunShxtool({"list", "SHvg.PFF"}, {.folder = dir.Path()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Lines(result.out), expected);
}

// The document is written row by row; it reads exactly as one dump of the whole
// document with two spaces a level, and an empty archive gives an empty array.
struct JsonLayoutCase {
    const char* name;
    std::string archive;
    size_t rows;
};

void PrintTo(const JsonLayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonLayout : public ::testing::TestWithParam<JsonLayoutCase> {};

TEST_P(JsonLayout, IsTheWholeArraysDumpWithTwoSpaces) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "SHvg.PFF", GetParam().archive);
    const RunResult result = RunShxtool({"list", "--json", "SHvg.PFF"}, {.folder = dir.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    const auto document = nlohmann::json::parse(result.out);
    ASSERT_TRUE(document["entries"].is_array());
    EXPECT_EQ(document["entries"].size(), GetParam().rows);
    EXPECT_EQ(result.out, document.dump(2) + "\n");
}

// Enough rows that the output is written in several pieces.
std::string ManyEntries() {
    PffWriter archive;
    for (int i = 0; i < 2000; ++i)
        archive.Add("E" + std::to_string(i) + (i % 2 ? ".WAV" : ".bms"), "x");
    return archive.Build();
}

INSTANTIATE_TEST_SUITE_P(
    List, JsonLayout,
    ::testing::Values(JsonLayoutCase{"NoEntries", PffHeader(0, 20), 0},
                      JsonLayoutCase{"OneEntry", PffHeader(1, 20) + PffRecord(0, 56, 0, 0, "A.TGA"),
                                     1},
                      JsonLayoutCase{"OddWords", RawArchive(), 5},
                      JsonLayoutCase{"ZeroRecords", ArchiveWithZeroRecords(), 5},
                      JsonLayoutCase{"ManyEntries", ManyEntries(), 2000}),
    [](const auto& info) { return std::string(info.param.name); });

// A file name is any bytes; where they are not UTF-8 the label shows U+FFFD.
TEST(List, JsonOfAnArchiveWhoseFileNameIsNotUtf8) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "caf\xE9.pff", RawArchive());
    const RunResult result = RunShxtool({"list", "--json", "caf\xE9.pff"}, {.folder = dir.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    const auto document = nlohmann::json::parse(result.out);
    ASSERT_EQ(document["entries"].size(), 5u);
    EXPECT_EQ(document["entries"][0]["source"], "CAF\xEF\xBF\xBD");
}

struct LabelCase {
    const char* fileName;
    const char* label;
};

void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << c.fileName;
}

class SourceLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(SourceLabel, ComesFromTheArchivesFileName) {
    TempDir dir;
    PffWriter archive;
    archive.Add("X.WAV", "RIFF");
    archive.WriteTo(dir.Path() / GetParam().fileName);
    const RunResult result = RunShxtool({"list", GetParam().fileName}, {.folder = dir.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(result.out,
              std::string("X.WAV\t4\tWAVE sound\t0\t") + GetParam().label + "\t0\t56\n");
}

INSTANTIATE_TEST_SUITE_P(Names, SourceLabel,
                         ::testing::Values(LabelCase{"SHvg.PFF", "SHVG"},
                                           LabelCase{"shvg.pff", "SHVG"},
                                           LabelCase{"TERRAINS.PFF", "TERRAINS"},
                                           LabelCase{"Terrains.pff", "TERRAINS"},
                                           LabelCase{"extra_maps.pff", "EXTRA_MAPS"}),
                         [](const auto& info) {
                             std::string name = info.param.fileName;
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name;
                         });

TEST(List, AnEmptyArchiveListsNothing) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "E.PFF", PffHeader(0, 20));
    const RunResult result = RunShxtool({"list", "E.PFF"}, {.folder = dir.Path()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
}

// Readers share an archive: a listing runs while another reader holds it,
// and is refused only while a writer (the windows, a rewrite) does.
TEST(List, RunsBesideAnotherReader) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "SHvg.PFF", RawArchive());
    shx::tPFFFile reader;
    reader.OpenForReading((dir.Path() / "SHvg.PFF").string());
    ASSERT_TRUE(reader.IsOpen());
    const RunResult result = RunShxtool({"list", "SHvg.PFF"}, {.folder = dir.Path()});
    EXPECT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(Lines(result.out), ExpectedListRows);
}

TEST(List, AHeldArchiveIsRefusedAtOnce) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "SHvg.PFF", RawArchive());
    shx::tPFFFile holder;
    holder.Open((dir.Path() / "SHvg.PFF").string());
    ASSERT_TRUE(holder.IsOpen());
    const RunResult result = RunShxtool({"list", "SHvg.PFF"}, {.folder = dir.Path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "shxtool: archive is in use by another program: SHvg.PFF\n");
}

} // namespace

// Names with every byte of the code page's upper half, each converted on its
// own: text and JSON both write the byte's character in UTF-8 (the text shows
// the C1 controls, where the code page has no character, as "?").
TEST(List, EveryUpperHalfByteOfANameIsWrittenAsItsCharacter) {
    TempDir dir;
    PffWriter archive;
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
        archive.Add("N" + std::string(1, static_cast<char>(byte)) + ".DAT", "x");
    archive.WriteTo(dir.Path() / "SHvg.PFF");
    const RunResult text = RunShxtool({"list", "-q", "SHvg.PFF"}, {.folder = dir.Path()});
    const RunResult json = RunShxtool({"list", "--json", "SHvg.PFF"}, {.folder = dir.Path()});
    ASSERT_EQ(text.status, 0) << ::testing::PrintToString(text);
    ASSERT_EQ(json.status, 0) << ::testing::PrintToString(json);
    const std::vector<std::string> lines = Lines(text.out);
    const auto document = nlohmann::json::parse(json.out);
    ASSERT_EQ(lines.size(), 128u);
    ASSERT_EQ(document["entries"].size(), 128u);
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        const size_t row = byte - 0x80;
        const std::string character = shx::AnsiToUtf8(std::string(1, static_cast<char>(byte)));
        const bool control =
            character[0] == '\xC2' && static_cast<unsigned char>(character[1]) < 0xA0;
        EXPECT_EQ(document["entries"][row]["name"], "N" + character + ".DAT") << "byte " << byte;
        EXPECT_EQ(lines[row], "N" + (control ? std::string("?") : character) + ".DAT")
            << "byte " << byte;
    }
    EXPECT_EQ(lines[0], "N\xE2\x82\xAC.DAT");
}
