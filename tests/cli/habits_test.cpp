// The habits of unzip, bsdtar and 7z that shxtool meets (the README's table):
// overwriting, standard output, the integrity check, quiet and verbose, the
// JSON documents, names shown safely and archives shared by readers. Each
// runs the built program as a user would.
#include "archive/unit_tPFFFile.h"
#include "format_writers.h"
#include "game_fixtures.h"
#include "media_writers.h"
#include "platform/ansi_text.h"
#include "platform/file_output.h"
#include "run_shxtool.h"
#include "terminal_run.h"
#include "writers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sys/wait.h>

using namespace shx::testing;
using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// --- overwriting ---

// An archive of two text entries and an output folder where both files are
// already there, with other bytes.
class Overwriting : public ::testing::Test {
protected:
    Overwriting() {
        PffWriter archive;
        archive.Add("ONE.TXT", "new one").Add("TWO.TXT", "new two");
        archive.WriteTo(game.Path() / "SHvg.PFF");
        WriteFileBytes(Out() / "ONE.TXT", "old one");
        WriteFileBytes(Out() / "TWO.TXT", "old two");
    }
    fs::path Out() const { return out.Path(); }
    std::vector<std::string> Extract(std::vector<std::string> more = {}) const {
        std::vector<std::string> arguments = {"extract", "SHvg.PFF", "-o", Out().string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }
    TempDir game, out;
};

TEST_F(Overwriting, NotOnATerminalEveryFileIsReplaced) {
    const RunResult result = RunShxtool(Extract(), {.folder = game.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(ReadFileBytes(Out() / "ONE.TXT"), "new one");
    EXPECT_EQ(ReadFileBytes(Out() / "TWO.TXT"), "new two");
}

TEST_F(Overwriting, NoClobberKeepsEveryExistingFileAndSaysSo) {
    fs::remove(Out() / "TWO.TXT");
    const RunResult result = RunShxtool(Extract({"-n"}), {.folder = game.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(ReadFileBytes(Out() / "ONE.TXT"), "old one");
    EXPECT_EQ(ReadFileBytes(Out() / "TWO.TXT"), "new two");
    EXPECT_EQ(result.err, "shxtool: kept the existing file " + (Out() / "ONE.TXT").string() + "\n");
    EXPECT_EQ(result.out, "1 files, 7 bytes written, 0 names refused\n");
}

TEST_F(Overwriting, ForceReplacesWithoutAskingEvenOnATerminal) {
    fs::permissions(Out() / "ONE.TXT", fs::perms::owner_read); // read-only
    const RunResult result = RunShxtoolOnTerminal(Extract({"--force"}), game.Path(), "");
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(result.out.find("replace"), std::string::npos) << result.out;
    EXPECT_EQ(ReadFileBytes(Out() / "ONE.TXT"), "new one");
    EXPECT_EQ(ReadFileBytes(Out() / "TWO.TXT"), "new two");
}

// On a terminal each existing file is asked about, as unzip asks.
struct AnswerCase {
    const char* title;
    const char* typed;
    size_t questions;               // how many times the question was put
    std::vector<std::string> files; // the output folder after, "NAME=bytes"
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.title;
}

class OverwriteQuestion : public Overwriting, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(OverwriteQuestion, TheAnswerDecides) {
    const RunResult result = RunShxtoolOnTerminal(Extract(), game.Path(), GetParam().typed);
    ASSERT_FALSE(result.timedOut) << result.out;
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(Count(result.out, "? [y]es, [n]o, [A]ll, [N]one, [r]ename: "), GetParam().questions)
        << result.out;
    EXPECT_NE(result.out.find("replace " + (Out() / "ONE.TXT").string() + "?"), std::string::npos)
        << result.out;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(Out()))
        files.push_back(entry.path().filename().string() + "=" + ReadFileBytes(entry.path()));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, GetParam().files);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OverwriteQuestion,
    ::testing::Values(
        AnswerCase{"YesThenNo", "y\nn\n", 2, {"ONE.TXT=new one", "TWO.TXT=old two"}},
        AnswerCase{"NoThenYes", "n\ny\n", 2, {"ONE.TXT=old one", "TWO.TXT=new two"}},
        AnswerCase{"AllAsksNoMore", "A\n", 1, {"ONE.TXT=new one", "TWO.TXT=new two"}},
        AnswerCase{"NoneAsksNoMore", "N\n", 1, {"ONE.TXT=old one", "TWO.TXT=old two"}},
        AnswerCase{"RenameWritesUnderTheNewName",
                   "r\nONE-NEW.TXT\nn\n",
                   2,
                   {"ONE-NEW.TXT=new one", "ONE.TXT=old one", "TWO.TXT=old two"}},
        AnswerCase{"ARenameToAnotherExistingFileIsAskedAgain",
                   "r\nTWO.TXT\ny\nn\n",
                   3,
                   {"ONE.TXT=old one", "TWO.TXT=new one"}},
        AnswerCase{
            "AnUnknownAnswerIsAskedAgain", "x\ny\ny\n", 3, {"ONE.TXT=new one", "TWO.TXT=new two"}},
        AnswerCase{
            "TheEndOfInputKeepsEveryFile", "\x04", 1, {"ONE.TXT=old one", "TWO.TXT=old two"}}),
    [](const auto& info) { return std::string(info.param.title); });

// Whether every message on the terminal starts a line of its own: nothing
// that was drawn before it (the progress bar) stands on its line.
bool MessagesStartTheirLines(const std::string& shown) {
    for (size_t at = shown.find("shxtool: "); at != std::string::npos;
         at = shown.find("shxtool: ", at + 1)) {
        const size_t lineStart = shown.find_last_of("\r\n", at == 0 ? 0 : at - 1);
        const size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
        const std::string before = shown.substr(from, at - from);
        if (!before.empty() && before != "\033[K")
            return false;
    }
    return true;
}

TEST_F(Overwriting, AKeptFileIsToldOnALineOfItsOwnAfterTheProgressBar) {
    const RunResult result =
        RunOnTerminal({.command = {SHXTOOL, "extract", "SHvg.PFF", "-o", Out().string(), "-n"},
                       .folder = game.Path(),
                       .environment = {{"SHXTOOL_PROGRESS_DELAY", "0"}}});
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("] 0/2 ONE.TXT"), std::string::npos) << result.out; // the bar
    EXPECT_NE(result.out.find("shxtool: kept the existing file " + (Out() / "ONE.TXT").string()),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(MessagesStartTheirLines(result.out)) << ::testing::PrintToString(result.out);
}

// --- progress ---

// A small entry, then one of 3 GiB in a sparse archive (its bytes are a
// hole, which costs no disk). The run is ended as soon as the bar shows part
// of the large entry written, long before it is whole.
TEST(Progress, TheBarCountsTheBytesWrittenInsideALargeEntry) {
    constexpr uint32_t BigSize = 3u << 30;
    TempDir game, out;
    const fs::path archive = game.Path() / "BIG.PFF";
    WriteFileBytes(archive, PffHeader(2, 20) + PffRecord(0, 84, 1, 0, "A.TXT") +
                                PffRecord(0, 4096, BigSize, 0, "BIG.DAT") + "a");
    fs::resize_file(archive, 4096 + uint64_t{BigSize});

    // "[##....] 600.0 MiB of 3.0 GiB, 1/2 BIG.DAT": the bytes of both entries
    // passed so far, and the entries done.
    const std::regex partOfTheLargeEntry(
        R"(\[#*\.+\] ([0-9.]+) (B|KiB|MiB|GiB) of 3\.0 GiB, 1/2 BIG\.DAT)");
    const auto insideTheLargeEntry = [&](const std::string& shown) {
        for (auto match = std::sregex_iterator(shown.begin(), shown.end(), partOfTheLargeEntry);
             match != std::sregex_iterator(); ++match)
            if ((*match)[2] != "B" && (*match)[1] != "3.0")
                return true;
        return false;
    };
    const RunResult result =
        RunOnTerminal({.command = {SHXTOOL, "extract", "BIG.PFF", "-o", out.Path().string()},
                       .folder = game.Path(),
                       .endWhen = insideTheLargeEntry});
    ASSERT_FALSE(result.timedOut) << ::testing::PrintToString(result.out);
    EXPECT_TRUE(insideTheLargeEntry(result.out)) << ::testing::PrintToString(result.out);
}

TEST(Progress, NoBarWhenStandardErrorIsNoTerminal) {
    TempDir game, out;
    PffWriter archive;
    archive.Add("A.TXT", "a").Add("B.TXT", "b");
    archive.WriteTo(game.Path() / "SHvg.PFF");
    const RunResult result =
        RunShxtool({"extract", "SHvg.PFF", "-o", out.Path().string()},
                   {.folder = game.Path(), .environment = {{"SHXTOOL_PROGRESS_DELAY", "0"}}});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(result.err, "");
}

// --- to standard output ---

class ToStandardOutput : public ::testing::Test {
protected:
    ToStandardOutput() {
        PffWriter archive;
        archive.Add("B.TXT", "bee ").Add("A.TXT", "ay ").Add("GAP", "xxxx", 1).Add("C.DAT", "sea");
        archive.WriteTo(game.Path() / "SHvg.PFF");
    }
    TempDir game;
};

TEST_F(ToStandardOutput, CatWritesTheEntriesInTableOrderAndNothingElse) {
    const RunResult result =
        RunShxtool({"cat", "SHvg.PFF", "c.dat", "*.txt"}, {.folder = game.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(result.out, "bee ay sea");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(std::distance(fs::directory_iterator(game.Path()), fs::directory_iterator()), 1);
}

TEST_F(ToStandardOutput, ExtractDashPWritesEveryEntryWithoutPatterns) {
    const RunResult result = RunShxtool({"extract", "-p", "SHvg.PFF"}, {.folder = game.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(result.out, "bee ay sea"); // empty space holds no file
}

TEST_F(ToStandardOutput, AnEntryPastTheEndWritesNothingOfItself) {
    std::string bytes = PffWriter().Add("A.TXT", "ay ").Add("CUT.TXT", "cut short").Build();
    bytes.resize(bytes.size() - 3); // the last entry lacks its last three bytes
    WriteFileBytes(game.Path() / "CUT.PFF", bytes);
    const RunResult result = RunShxtool({"cat", "CUT.PFF", "*"}, {.folder = game.Path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "ay ");
    EXPECT_EQ(result.err, "shxtool: CUT.TXT: its bytes run past the end of the archive\n"
                          "shxtool: 1 of 2 entries could not be written\n");
}

TEST_F(ToStandardOutput, ANameThatMatchesNothingIsNamed) {
    const RunResult result = RunShxtool({"cat", "SHvg.PFF", "NONE.TXT"}, {.folder = game.Path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "shxtool: no entry matches NONE.TXT\n");
}

// --- quiet and verbose ---

TEST(QuietAndVerbose, ExtractTellsEveryFileOrNothing) {
    TempDir game, out;
    PffWriter().Add("A.TXT", "a").Add("B.TXT", "b").WriteTo(game.Path() / "SHvg.PFF");
    const RunResult quiet = RunShxtool({"extract", "-q", "SHvg.PFF", "-o", out.Path().string()},
                                       {.folder = game.Path()});
    ASSERT_EQ(quiet.status, 0) << ::testing::PrintToString(quiet);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    const RunResult verbose = RunShxtool(
        {"extract", "--verbose", "SHvg.PFF", "-o", out.Path().string()}, {.folder = game.Path()});
    ASSERT_EQ(verbose.status, 0) << ::testing::PrintToString(verbose);
    EXPECT_EQ(
        Lines(verbose.out),
        (std::vector<std::string>{(out.Path() / "A.TXT").string(), (out.Path() / "B.TXT").string(),
                                  "2 files, 2 bytes written, 0 names refused"}));
}

TEST(QuietAndVerbose, ActivateQuietSaysNothingVerboseNamesTheArchive) {
    GameFixture game;
    const RunResult quiet = RunShxtool({"activate", "-q", "M02.bms"}, {.folder = game.Folder()});
    ASSERT_EQ(quiet.status, 0) << ::testing::PrintToString(quiet);
    EXPECT_EQ(quiet.out, "");
    const RunResult verbose =
        RunShxtool({"deactivate", "-v", "M02.bms"}, {.folder = game.Folder()});
    ASSERT_EQ(verbose.status, 0) << ::testing::PrintToString(verbose);
    EXPECT_EQ(Lines(verbose.out), std::vector<std::string>{"M02.bms\tdeactivated\tSHVG\t" +
                                                           (fs::path(".") / "SHvg.PFF").string()});
}

// The options stand before the command as well as after it.
TEST(QuietAndVerbose, StandBeforeTheCommandToo) {
    GameFixture game;
    const RunResult result = RunShxtool({"-q", "terrains"}, {.folder = game.Folder()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(Lines(result.out), (std::vector<std::string>{"ROCK.trn", "SAND.TRN"}));
}

// --- patterns in activate and deactivate ---

TEST(Patterns, ActivateTakesEveryMissionAPatternMatches) {
    GameFixture game;
    const RunResult result = RunShxtool({"activate", "[mt]0?.BMS"}, {.folder = game.Folder()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(Lines(result.out),
              (std::vector<std::string>{"M01.bms\talready active\tSHVG", "M02.bms\tactivated\tSHVG",
                                        "T01.bms\tactivated\tTERRAINS"}));
}

TEST(Patterns, APatternThatMatchesNoMissionIsNamed) {
    GameFixture game;
    const RunResult result = RunShxtool({"deactivate", "README*"}, {.folder = game.Folder()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "shxtool: README*: no such mission in SHvg.PFF or TERRAINS.PFF\n");
}

// --- JSON documents ---

struct JsonCase {
    const char* title;
    std::vector<std::string> arguments;
    const char* arrayField; // the document's list
};

void PrintTo(const JsonCase& c, std::ostream* os) {
    *os << c.title;
}

class JsonDocuments : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonDocuments, CarryTheVersionAndTheirList) {
    GameFixture game;
    const RunResult result = RunShxtool(GetParam().arguments, {.folder = game.Folder()});
    ASSERT_TRUE(result.status == 0 || GetParam().arguments[0] == std::string("check"))
        << ::testing::PrintToString(result);
    const auto document = nlohmann::json::parse(result.out);
    EXPECT_EQ(document["version"], 1);
    EXPECT_TRUE(document[GetParam().arrayField].is_array());
    EXPECT_FALSE(document[GetParam().arrayField].empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, JsonDocuments,
    ::testing::Values(JsonCase{"List", {"list", "SHvg.PFF", "--json"}, "entries"},
                      JsonCase{"Missions", {"missions", "--json"}, "missions"},
                      JsonCase{"Terrains", {"terrains", "--json"}, "terrains"},
                      JsonCase{
                          "Sounds", {"sounds", "SHvg.PFF", "VOICE.PWF", "--json"}, "collections"},
                      JsonCase{"Check", {"check", "--json"}, "archives"}),
    [](const auto& info) { return std::string(info.param.title); });

// --- names shown safely ---

// Names that would drive a terminal (set its title, move the cursor, start a
// control string) or break a line apart: every text output shows each
// control character as "?", the same way.
struct HostileNameCase {
    const char* title;
    std::string name;  // as stored
    std::string shown; // as printed
};

void PrintTo(const HostileNameCase& c, std::ostream* os) {
    *os << c.title;
}

class HostileNamesShown : public ::testing::TestWithParam<HostileNameCase> {};

bool HoldsControls(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F)
            return true;
        if (byte == 0xC2 && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
            return true;
    }
    return false;
}

TEST_P(HostileNamesShown, InListingsRefusalsAndFailures) {
    const HostileNameCase& c = GetParam();
    TempDir game, out;
    PffWriter().Add(c.name, "x").Add(c.name + "S", "y").WriteTo(game.Path() / "SHvg.PFF");
    // A name that is a plain file name is written, unless a folder stands in
    // the way: then the failure names it.
    if (shx::IsPlainFileName(c.name + "S"))
        fs::create_directories(out.Path() / shx::AnsiToUtf8(c.name + "S"));
    const std::string listed = RunShxtool({"list", "-q", "SHvg.PFF"}, {.folder = game.Path()}).out;
    EXPECT_EQ(listed, c.shown + "\n" + c.shown + "S\n");
    const RunResult extracted =
        RunShxtool({"extract", "SHvg.PFF", "-o", out.Path().string()}, {.folder = game.Path()});
    EXPECT_FALSE(HoldsControls(extracted.err)) << extracted.err;
    EXPECT_NE(extracted.err.find(": " + c.shown + "S"), std::string::npos) << extracted.err;
    for (const std::string& line : Lines(extracted.err))
        EXPECT_TRUE(line.starts_with("shxtool: ")) << line;
    const RunResult missing =
        RunShxtool({"sounds", "SHvg.PFF", c.name + "S"}, {.folder = game.Path()});
    EXPECT_FALSE(HoldsControls(missing.err)) << missing.err;
    EXPECT_EQ(Lines(missing.err).size(), 1u) << missing.err;
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNamesShown,
                         ::testing::Values(HostileNameCase{"WindowTitle", "\x1b]0;PWN\x07.t",
                                                           "?]0;PWN?.t"},
                                           HostileNameCase{"LineEnd", "A\nB.t", "A?B.t"},
                                           HostileNameCase{"Tab", "A\tB.t", "A?B.t"},
                                           // 0x9D is U+009D in UTF-8: a C1 control string's start.
                                           HostileNameCase{"C1Control",
                                                           "\x9D"
                                                           "0;X.t",
                                                           "?0;X.t"},
                                           HostileNameCase{"Delete", "A\x7F.t", "A?.t"},
                                           HostileNameCase{"ControlsAtBothEnds",
                                                           "\x1b"
                                                           "A.t\x1b",
                                                           "?A.t?"},
                                           // 0xA9 is U+00A9 (C2 A9 in UTF-8): no control,
                                           // shown as it is beside one that is.
                                           HostileNameCase{"CopyrightSign",
                                                           "\xA9\x9D"
                                                           "A.t",
                                                           "\xC2\xA9?A.t"}),
                         [](const auto& info) { return std::string(info.param.title); });

// --- readers share an archive ---

TEST(SharedArchives, ReadingCommandsRunWhileAnotherReaderHoldsTheArchive) {
    GameFixture game;
    shx::tPFFFile reader;
    reader.OpenForReading(game.MainPath().string());
    ASSERT_TRUE(reader.IsOpen());
    TempDir out;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"list", "SHvg.PFF"},
          {"extract", "SHvg.PFF", "-o", out.Path().string()},
          {"cat", "SHvg.PFF", "README.TXT"},
          {"sounds", "SHvg.PFF", "VOICE.PWF"},
          {"missions"},
          {"terrains"}}) {
        const RunResult result = RunShxtool(arguments, {.folder = game.Folder()});
        EXPECT_EQ(result.status, 0) << arguments[0] << ": " << ::testing::PrintToString(result);
    }
}

TEST(SharedArchives, AWriterIsRefusedWhileAnyoneReads) {
    GameFixture game;
    const std::string before = ReadFileBytes(game.MainPath());
    shx::tPFFFile reader;
    reader.OpenForReading(game.MainPath().string());
    ASSERT_TRUE(reader.IsOpen());
    const RunResult result = RunShxtool({"activate", "M02.bms"}, {.folder = game.Folder()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("shxtool: archive is in use by another program"), std::string::npos)
        << result.err;
    EXPECT_EQ(ReadFileBytes(game.MainPath()), before);
    // The windows' reader too.
    shx::tPFFFile windows;
    windows.Open(game.MainPath().string());
    EXPECT_FALSE(windows.IsOpen());
    EXPECT_EQ(windows.LastOpenStatus(), shx::PFFOpenStatus::InUse);
}

TEST(SharedArchives, AReaderIsRefusedWhileAWriterHoldsTheArchive) {
    GameFixture game;
    shx::tPFFFile windows;
    windows.Open(game.MainPath().string());
    ASSERT_TRUE(windows.IsOpen());
    shx::tPFFFile reader;
    reader.OpenForReading(game.MainPath().string());
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.LastOpenStatus(), shx::PFFOpenStatus::InUse);
    const RunResult result = RunShxtool({"list", "SHvg.PFF"}, {.folder = game.Folder()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "shxtool: archive is in use by another program: SHvg.PFF\n");
}

TEST(SharedArchives, AReaderTakesNoWrite) {
    GameFixture game;
    const std::string before = ReadFileBytes(game.MainPath());
    shx::tPFFFile reader;
    reader.OpenForReading(game.MainPath().string());
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_TRUE(reader.IsReadOnly());
    EXPECT_EQ(reader.ArchiveStream()->WriteAt(0, "XXXX", 4), 0);
    reader.Close();
    EXPECT_EQ(ReadFileBytes(game.MainPath()), before);
}

// --- the demo game's generator ---

#ifdef SHX_MAKE_DEMO
TEST(DemoGenerator, HelpPrintsTheUsage) {
    TempDir dir;
    const std::string command =
        std::string(SHX_MAKE_DEMO) + " --help > " + (dir.Path() / "out").string() + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string shown = ReadFileBytes(dir.Path() / "out");
    EXPECT_NE(shown.find("usage: "), std::string::npos) << shown;
    EXPECT_NE(shown.find("--fuzz-seeds"), std::string::npos) << shown;
    EXPECT_FALSE(fs::exists(fs::path("--help"))); // no demo game made under that name
}
#endif

} // namespace
