// The habits of unzip, bsdtar and 7z that shxtool meets (the README's table):
// overwriting, standard output, the integrity check, quiet and verbose, the
// JSON documents, names shown safely and archives shared by readers. Each
// runs the built program as a user would.
#include "archive/unit_tPFFFile.h"
#include "core/extraction.h"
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
#include <set>
#include <sys/wait.h>

using namespace shx::testing;
using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

// Counts occurrences by stepping one byte past each hit, so overlapping ones count too; a text
// without part gives 0.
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
    // The old bytes have the same length as the new ones, so only the content shows which won.
    Overwriting() {
        PffWriter archive;
        archive.Add("ONE.TXT", "new one").Add("TWO.TXT", "new two");
        archive.WriteTo(game.Path() / "SHvg.PFF");
        WriteFileBytes(Out() / "ONE.TXT", "old one");
        WriteFileBytes(Out() / "TWO.TXT", "old two");
    }
    fs::path Out() const { return out.Path(); }
    // Builds the arguments for a run; more come after -o, for example Extract({"-n"}).
    std::vector<std::string> Extract(std::vector<std::string> more = {}) const {
        std::vector<std::string> arguments = {"extract", "SHvg.PFF", "-o", Out().string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }
    TempDir game, out;
};

// RunShxtool gives the program no terminal, so no question is asked and both old files are
// replaced.
TEST_F(Overwriting, NotOnATerminalEveryFileIsReplaced) {
    const RunResult result = RunShxtool(Extract(), {.folder = game.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(ReadFileBytes(Out() / "ONE.TXT"), "new one");
    EXPECT_EQ(ReadFileBytes(Out() / "TWO.TXT"), "new two");
}

TEST_F(Overwriting, NoClobberKeepsEveryExistingFileAndSaysSo) {
    // With TWO.TXT gone, -n has one file to keep and one to write. The summary counts only
    // TWO.TXT's 7 bytes.
    fs::remove(Out() / "TWO.TXT");
    const RunResult result = RunShxtool(Extract({"-n"}), {.folder = game.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(ReadFileBytes(Out() / "ONE.TXT"), "old one");
    EXPECT_EQ(ReadFileBytes(Out() / "TWO.TXT"), "new two");
    EXPECT_EQ(result.err, "shxtool: kept the existing file " + (Out() / "ONE.TXT").string() + "\n");
    EXPECT_EQ(result.out, "1 files, 7 bytes written, 0 names refused\n");
}

TEST_F(Overwriting, ForceReplacesWithoutAskingEvenOnATerminal) {
    // ONE.TXT is read-only for its owner, and --force must replace it even so. Nothing is typed,
    // so any question would go unanswered.
    fs::permissions(Out() / "ONE.TXT", fs::perms::owner_read); // read-only
    const RunResult result = RunShxtoolOnTerminal(Extract({"--force"}), game.Path(), "");
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    // No "replace" question appears in the terminal's output.
    EXPECT_EQ(result.out.find("replace"), std::string::npos) << result.out;
    EXPECT_EQ(ReadFileBytes(Out() / "ONE.TXT"), "new one");
    EXPECT_EQ(ReadFileBytes(Out() / "TWO.TXT"), "new two");
}

// On a terminal each existing file is asked about, as unzip asks.
struct AnswerCase {
    const char* title;
    // What is typed on the terminal, one answer per line, consumed in the order the questions
    // come.
    const char* typed;
    size_t questions;               // how many times the question was put
    std::vector<std::string> files; // the output folder after, "NAME=bytes"
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.title;
}

class OverwriteQuestion : public Overwriting, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(OverwriteQuestion, TheAnswerDecides) {
    // The questions come in table order: ONE.TXT first, then TWO.TXT.
    const RunResult result = RunShxtoolOnTerminal(Extract(), game.Path(), GetParam().typed);
    // A question left unanswered would hang the run until it times out, so a time-out means the
    // typed answers did not drive the run.
    ASSERT_FALSE(result.timedOut) << result.out;
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(Count(result.out, "? [y]es, [n]o, [A]ll, [N]one, [r]ename: "), GetParam().questions)
        << result.out;
    EXPECT_NE(result.out.find("replace " + (Out() / "ONE.TXT").string() + "?"), std::string::npos)
        << result.out;
    std::vector<std::string> files;
    // Only the top level is listed, because a renamed file lands beside the others.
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
    // Visits each message start in turn and takes what stands between the last line break before
    // it and the message.
    for (size_t at = shown.find("shxtool: "); at != std::string::npos;
         at = shown.find("shxtool: ", at + 1)) {
        // When at is 0, the search looks only at byte 0, the 's' of the match. It gives npos, so
        // the line starts at 0 and before is empty.
        const size_t lineStart = shown.find_last_of("\r\n", at == 0 ? 0 : at - 1);
        const size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
        const std::string before = shown.substr(from, at - from);
        // "\033[K" erases the rest of the line, so a bar cleared that way before the message still
        // counts as a fresh line.
        if (!before.empty() && before != "\033[K")
            return false;
    }
    return true;
}

TEST_F(Overwriting, AKeptFileIsToldOnALineOfItsOwnAfterTheProgressBar) {
    // A progress delay of "0" draws the bar at once, so the bar is on screen when the kept-file
    // message comes.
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
// hole, which costs no disk). It starts off a page of the archive, so that
// it is copied through the program, never cloned at once by the file
// system. The bar is asked for at once, and the run is ended as soon as the
// bar shows part of the large entry written, long before it is whole.
TEST(Progress, TheBarCountsTheBytesWrittenInsideALargeEntry) {
    // 3u << 30 is 3221225472, below the 32-bit maximum of 4294967295, so the size fits the
    // uint32_t record field.
    constexpr uint32_t BigSize = 3u << 30;
    constexpr uint32_t BigOffset = 4100;
    TempDir game, out;
    const fs::path archive = game.Path() / "BIG.PFF";
    // Only the header, two records and A.TXT's single byte are written. resize_file below makes
    // the rest of the file up to BigOffset + BigSize.
    WriteFileBytes(archive, PffHeader(2, 20) + PffRecord(0, 84, 1, 0, "A.TXT") +
                                PffRecord(0, BigOffset, BigSize, 0, "BIG.DAT") + "a");
    // Extending the file with resize_file leaves the large entry's bytes as a hole.
    fs::resize_file(archive, BigOffset + uint64_t{BigSize});

    // "[##....] 600.0 MiB of 3.0 GiB, 1/2 BIG.DAT": the bytes of both entries
    // passed so far, and the entries done.
    const std::regex partOfTheLargeEntry(
        R"(\[#*\.+\] ([0-9.]+) (B|KiB|MiB|GiB) of 3\.0 GiB, 1/2 BIG\.DAT)");
    // A match counts only when its amount is in KiB, MiB or GiB and is not "3.0". Below 1 KiB,
    // only A.TXT's byte has passed; 3.0 GiB would be the whole entry.
    const auto insideTheLargeEntry = [&](const std::string& shown) {
        for (auto match = std::sregex_iterator(shown.begin(), shown.end(), partOfTheLargeEntry);
             match != std::sregex_iterator(); ++match)
            if ((*match)[2] != "B" && (*match)[1] != "3.0")
                return true;
        return false;
    };
    // endWhen ends the run as soon as such a bar is shown, so the test never waits for 3 GiB to be
    // copied.
    const RunResult result =
        RunOnTerminal({.command = {SHXTOOL, "extract", "BIG.PFF", "-o", out.Path().string()},
                       .folder = game.Path(),
                       .environment = {{"SHXTOOL_PROGRESS_DELAY", "0"}},
                       .endWhen = insideTheLargeEntry});
    ASSERT_FALSE(result.timedOut) << ::testing::PrintToString(result.out);
    // The output must still hold such a bar, so a run that ended for another reason fails here.
    EXPECT_TRUE(insideTheLargeEntry(result.out)) << ::testing::PrintToString(result.out);
}

// Without SHXTOOL_PROGRESS_DELAY a run shorter than half a second draws no
// bar even on a terminal.
TEST(Progress, AShortRunShowsNoBar) {
    TempDir game, out;
    PffWriter archive;
    archive.Add("A.TXT", "a").Add("B.TXT", "b");
    archive.WriteTo(game.Path() / "SHvg.PFF");
    const RunResult result =
        RunOnTerminal({.command = {SHXTOOL, "extract", "SHvg.PFF", "-o", out.Path().string()},
                       .folder = game.Path(),
                       .environment = {{"SHXTOOL_PROGRESS_DELAY", ""}}});
    ASSERT_EQ(result.status, 0) << result.out;
    // The terminal's output holds only the summary line, so no bar was drawn before it.
    EXPECT_EQ(result.out, "2 files, 2 bytes written, 0 names refused\n");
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
    // Even with the bar asked for at once, standard error stays empty when it is not a terminal.
    EXPECT_EQ(result.err, "");
}

// --- to standard output ---

class ToStandardOutput : public ::testing::Test {
protected:
    ToStandardOutput() {
        PffWriter archive;
        // GAP, added with a third argument of 1, is empty space; its bytes never appear on
        // standard output.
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
    // Only SHvg.PFF is in the game folder, so cat made no file.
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
    // A.TXT comes out whole before CUT.TXT fails, and none of CUT.TXT's bytes follow it.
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
    // Both runs use the same output folder; with no terminal, the second run replaces what the
    // first wrote.
    PffWriter().Add("A.TXT", "a").Add("B.TXT", "b").WriteTo(game.Path() / "SHvg.PFF");
    const RunResult quiet = RunShxtool({"extract", "-q", "SHvg.PFF", "-o", out.Path().string()},
                                       {.folder = game.Path()});
    ASSERT_EQ(quiet.status, 0) << ::testing::PrintToString(quiet);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    const RunResult verbose = RunShxtool(
        {"extract", "--verbose", "SHvg.PFF", "-o", out.Path().string()}, {.folder = game.Path()});
    ASSERT_EQ(verbose.status, 0) << ::testing::PrintToString(verbose);
    // Verbose gives one full path per file in table order, then the summary.
    EXPECT_EQ(
        Lines(verbose.out),
        (std::vector<std::string>{(out.Path() / "A.TXT").string(), (out.Path() / "B.TXT").string(),
                                  "2 files, 2 bytes written, 0 names refused"}));
}

TEST(QuietAndVerbose, ActivateQuietSaysNothingVerboseNamesTheArchive) {
    GameFixture game;
    // -q after the command silences activate; the next run checks deactivate with -v after it.
    const RunResult quiet = RunShxtool({"activate", "-q", "M02.bms"}, {.folder = game.Folder()});
    ASSERT_EQ(quiet.status, 0) << ::testing::PrintToString(quiet);
    EXPECT_EQ(quiet.out, "");
    const RunResult verbose =
        RunShxtool({"deactivate", "-v", "M02.bms"}, {.folder = game.Folder()});
    ASSERT_EQ(verbose.status, 0) << ::testing::PrintToString(verbose);
    // The line gives the mission, its new state, the archive's source and the archive's path
    // relative to the run's folder.
    EXPECT_EQ(Lines(verbose.out), std::vector<std::string>{"M02.bms\tdeactivated\tSHVG\t" +
                                                           (fs::path(".") / "SHvg.PFF").string()});
}

// The options stand before the command as well as after it.
TEST(QuietAndVerbose, StandBeforeTheCommandToo) {
    GameFixture game;
    // -q before the command still lets terrains list the descriptor names.
    const RunResult result = RunShxtool({"-q", "terrains"}, {.folder = game.Folder()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(Lines(result.out), (std::vector<std::string>{"ROCK.trn", "SAND.TRN"}));
}

// --- patterns in activate and deactivate ---

TEST(Patterns, ActivateTakesEveryMissionAPatternMatches) {
    GameFixture game;
    // The pattern matches M01.bms, M02.bms and T01.bms in any letter case, across both archives;
    // ODD.bms fails on its first letter. M01 is reported as already active, not as an error.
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
    // README.TXT is in SHvg.PFF but is no mission, so the pattern matches no mission.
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
    // check may end with a non-zero status when it has findings, yet its document must still
    // parse.
    ASSERT_TRUE(result.status == 0 || GetParam().arguments[0] == std::string("check"))
        << ::testing::PrintToString(result);
    const auto document = nlohmann::json::parse(result.out);
    EXPECT_EQ(document["version"], 1);
    EXPECT_TRUE(document[GetParam().arrayField].is_array());
    // Each list must hold at least one item for the fixture's game.
    EXPECT_FALSE(document[GetParam().arrayField].empty());
}

// Each command's document has its own list field: entries, missions, terrains, collections or
// archives.
INSTANTIATE_TEST_SUITE_P(
    Commands, JsonDocuments,
    ::testing::Values(JsonCase{"List", {"list", "SHvg.PFF", "--json"}, "entries"},
                      JsonCase{"Missions", {"missions", "--json"}, "missions"},
                      JsonCase{"Terrains", {"terrains", "--json"}, "terrains"},
                      JsonCase{
                          "Sounds", {"sounds", "SHvg.PFF", "VOICE.PWF", "--json"}, "collections"},
                      JsonCase{"Check", {"check", "--json"}, "archives"}),
    [](const auto& info) { return std::string(info.param.title); });

// Every document against the README's description of its layout, for every
// command, and for every kind of refusal: a refused command writes its
// document too.

using Json = nlohmann::json;
using Problems = std::vector<std::string>;

// What is wrong with object's field against the type wanted.
void ExpectField(const Json& object, const std::string& where, const char* field,
                 Json::value_t type, Problems& problems) {
    // A non-object or a missing field gives one problem, and the type is not checked then.
    if (!object.is_object() || !object.contains(field)) {
        problems.push_back(where + " lacks \"" + field + "\"");
        return;
    }
    const Json& value = object[field];
    // number_unsigned stands for any whole number of zero or more, whether the parser stored it as
    // signed or unsigned; -1 or 1.5 is a problem, 0 is not.
    const bool numberWanted = type == Json::value_t::number_unsigned;
    if (numberWanted ? !value.is_number_integer() || value.get<int64_t>() < 0
                     : value.type() != type)
        problems.push_back(where + "." + field + " is " + value.dump());
}

void ExpectIn(const Json& object, const std::string& where, const char* field,
              const std::set<std::string>& words, Problems& problems) {
    // A missing field, a non-string or a word outside words gives one problem, which shows the
    // value or "missing".
    if (!object.contains(field) || !object[field].is_string() ||
        !words.contains(object[field].get<std::string>()))
        problems.push_back(where + "." + field + " is " +
                           (object.contains(field) ? object[field].dump() : "missing"));
}

constexpr auto TextField = Json::value_t::string;
constexpr auto NumberField = Json::value_t::number_unsigned;
constexpr auto TruthField = Json::value_t::boolean;
constexpr auto ListField = Json::value_t::array;

// Each element of document[field], which must be a list.
template <typename Check>
void ForEach(const Json& document, const std::string& where, const char* field, Problems& problems,
             Check check) {
    // ExpectField reports a missing or non-list field, and then the elements are skipped.
    ExpectField(document, where, field, ListField, problems);
    if (!document.contains(field) || !document[field].is_array())
        return;
    for (size_t i = 0; i < document[field].size(); ++i)
        check(document[field][i], where + "." + field + "[" + std::to_string(i) + "]");
}

// The layout shared by the commands that change archives: the archive, whether it changed, a
// backup path or null, three counts and a list of operations.
void EditLayout(const Json& document, Problems& problems) {
    ExpectField(document, "", "archive", TextField, problems);
    ExpectField(document, "", "changed", TruthField, problems);
    if (!document.contains("backup") ||
        !(document["backup"].is_null() || document["backup"].is_string()))
        problems.push_back("backup is neither null nor a path");
    for (const char* field : {"records", "size", "unused_bytes"})
        ExpectField(document, "", field, NumberField, problems);
    ForEach(document, "", "operations", problems, [&](const Json& op, const std::string& at) {
        ExpectIn(op, at, "operation", {"add", "replace", "rename", "remove"}, problems);
        ExpectIn(op, at, "result", {"done", "refused"}, problems);
        ExpectField(op, at, "index", NumberField, problems);
        ExpectField(op, at, "name", TextField, problems);
        ExpectField(op, at, "size", NumberField, problems);
        // value() gives an empty string when operation is missing, so no kind-specific field is
        // then required, and any that is present is flagged.
        const std::string operation = op.value("operation", "");
        // old_name belongs only to renames and replaced only to adds; either field on another kind
        // is a problem.
        if (operation == "rename")
            ExpectField(op, at, "old_name", TextField, problems);
        else if (op.contains("old_name"))
            problems.push_back(at + " has old_name");
        if (operation == "add")
            ExpectField(op, at, "replaced", TruthField, problems);
        else if (op.contains("replaced"))
            problems.push_back(at + " has replaced");
        // A refused operation must give a reason, and a done one must not.
        if (op.value("result", "") == "refused")
            ExpectField(op, at, "reason", TextField, problems);
        else if (op.contains("reason"))
            problems.push_back(at + " is done and has a reason");
    });
}

// The layout the README gives each command's document.
Problems LayoutProblems(const std::string& command, const Json& document) {
    Problems problems;
    // value() yields 0 for a missing version, so a missing version is a problem too.
    if (document.value("version", 0) != 1)
        problems.push_back("version is not 1");
    if (command == "list") {
        ExpectField(document, "", "archive", TextField, problems);
        ExpectField(document, "", "source", TextField, problems);
        ForEach(document, "", "entries", problems, [&](const Json& entry, const std::string& at) {
            for (const char* field : {"name", "type", "source"})
                ExpectField(entry, at, field, TextField, problems);
            for (const char* field : {"size", "status", "game_attribute", "offset"})
                ExpectField(entry, at, field, NumberField, problems);
        });
    } else if (command == "missions") {
        ForEach(document, "", "missions", problems,
                [&](const Json& mission, const std::string& at) {
                    ExpectField(mission, at, "file", TextField, problems);
                    ExpectField(mission, at, "name", TextField, problems);
                    ForEach(mission, at, "game_types", problems,
                            [&](const Json& type, const std::string& t) {
                                if (!type.is_string())
                                    problems.push_back(t + " is " + type.dump());
                            });
                    ExpectIn(mission, at, "state", {"active", "inactive"}, problems);
                    ExpectField(mission, at, "active", TruthField, problems);
                    ExpectIn(mission, at, "source", {"SHVG", "TERRAINS"}, problems);
                });
    } else if (command == "terrains") {
        ForEach(document, "", "terrains", problems,
                [&](const Json& terrain, const std::string& at) {
                    for (const char* field : {"file", "name", "designer", "colour_map"})
                        ExpectField(terrain, at, field, TextField, problems);
                });
    } else if (command == "sounds") {
        ExpectField(document, "", "archive", TextField, problems);
        ForEach(document, "", "collections", problems, [&](const Json& c, const std::string& at) {
            ExpectField(c, at, "entry", TextField, problems);
            ExpectField(c, at, "index", NumberField, problems);
            ForEach(c, at, "sounds", problems, [&](const Json& sound, const std::string& s) {
                ExpectField(sound, s, "name", TextField, problems);
                ExpectField(sound, s, "size", NumberField, problems);
                ExpectField(sound, s, "offset", NumberField, problems);
            });
        });
    } else if (command == "check") {
        ForEach(document, "", "archives", problems,
                [&](const Json& archive, const std::string& at) {
                    ExpectField(archive, at, "archive", TextField, problems);
                    ExpectField(archive, at, "entries", NumberField, problems);
                    ExpectField(archive, at, "unused_bytes", NumberField, problems);
                    ForEach(archive, at, "findings", problems,
                            [&](const Json& finding, const std::string& f) {
                                ExpectIn(finding, f, "kind",
                                         {"table-outside-file", "records-not-stored",
                                          "past-end-of-file", "overlap", "not-plain-file-name",
                                          "repeated-name", "content-unreadable",
                                          "colour-map-missing", "cannot-open"},
                                         problems);
                                ExpectField(finding, f, "index", NumberField, problems);
                                ExpectField(finding, f, "name", TextField, problems);
                                ExpectField(finding, f, "text", TextField, problems);
                            });
                });
    } else if (command == "compact") {
        ExpectField(document, "", "archive", TextField, problems);
        for (const char* field : {"old_size", "size", "records", "dropped_records"})
            ExpectField(document, "", field, NumberField, problems);
        if (!document.contains("backup") ||
            !(document["backup"].is_null() || document["backup"].is_string()))
            problems.push_back("backup is neither null nor a path");
    } else {
        // Every other command, including add, replace, rename, remove and create, is checked
        // against the edit layout.
        EditLayout(document, problems);
    }
    return problems;
}

struct LayoutCase {
    const char* title;
    std::vector<std::string> arguments; // run in the game folder, with --json after them
    int status;
    // For the commands that change archives: whether the change was made
    // (a refused one has an operation refused).
    bool changed = true;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.title;
}

class JsonSchema : public ::testing::TestWithParam<LayoutCase> {
protected:
    JsonSchema() {
        // These are the files the add, replace and create cases name. new.txt is the file to add,
        // and other/README.TXT has a name the archive already holds. notes.txt is a file that is
        // no archive.
        WriteFileBytes(game.Folder() / "new.txt", "hello");
        fs::create_directory(game.Folder() / "other");
        WriteFileBytes(game.Folder() / "other" / "README.TXT", "another readme");
        WriteFileBytes(game.Folder() / "notes.txt", "no archive");
        PffWriter gaps;
        // GAPS.PFF holds a file and an empty-space record, for compact and for a remove that
        // matches only empty space.
        gaps.Add("KEEP.TXT", "kept").Add("OLD.TXT", "gone", 1);
        gaps.WriteTo(game.Folder() / "GAPS.PFF");
        // A bare header counting 1 << 26 (67108864) records, for the check case whose table is too
        // large to load.
        WriteFileBytes(game.Folder() / "HUGE.PFF", PffHeader(1u << 26, 20));
    }
    GameFixture game;
};

TEST_P(JsonSchema, IsTheReadmesForEveryCommandAndEveryRefusal) {
    const LayoutCase& c = GetParam();
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("--json");
    const RunResult result = RunShxtool(arguments, {.folder = game.Folder()});
    EXPECT_EQ(result.status, c.status) << ::testing::PrintToString(result);
    Json document;
    ASSERT_NO_THROW(document = Json::parse(result.out)) << ::testing::PrintToString(result);
    // The layout is chosen by the command word, the first argument.
    const Problems problems = LayoutProblems(c.arguments[0], document);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems) << "\n" << result.out;
    // Only edit documents carry "changed"; for them, a refused operation must be present exactly
    // when nothing changed.
    if (document.contains("changed")) {
        EXPECT_EQ(document["changed"], c.changed) << result.out;
        const auto& operations = document["operations"];
        const bool refused = std::any_of(operations.begin(), operations.end(), [](const Json& op) {
            return op.value("result", "") == "refused";
        });
        EXPECT_EQ(refused, !c.changed) << result.out;
        EXPECT_FALSE(operations.empty()) << result.out;
    }
    // check reports its findings in its document and need not write to standard error, so it is
    // exempt.
    if (result.status != 0 && c.arguments[0] != "check") {
        EXPECT_NE(result.err, "") << "a refusal is said on standard error too";
    }
}

// Each refusal row expects status 1 and changed false. AddReplacing uses -f to put
// other/README.TXT over the README.TXT the archive holds.
INSTANTIATE_TEST_SUITE_P(
    Commands, JsonSchema,
    ::testing::Values(
        LayoutCase{"List", {"list", "SHvg.PFF"}, 0}, LayoutCase{"Missions", {"missions"}, 0},
        LayoutCase{"Terrains", {"terrains"}, 0},
        LayoutCase{"Sounds", {"sounds", "SHvg.PFF", "VOICE.PWF"}, 0},
        LayoutCase{"CheckAGameFolder", {"check"}, 1},
        LayoutCase{"CheckAMissingFile", {"check", "NONE.PFF"}, 1},
        LayoutCase{"CheckAFileThatIsNoArchive", {"check", "notes.txt"}, 1},
        LayoutCase{"CheckATableTooLargeToLoad", {"check", "HUGE.PFF"}, 1},
        LayoutCase{"Add", {"add", "SHvg.PFF", "new.txt"}, 0},
        LayoutCase{
            "AddRefusedANameTheArchiveHolds", {"add", "SHvg.PFF", "other/README.TXT"}, 1, false},
        LayoutCase{"AddRefusedAMissingFile", {"add", "SHvg.PFF", "none.txt"}, 1, false},
        LayoutCase{"AddReplacing", {"add", "SHvg.PFF", "other/README.TXT", "-f"}, 0},
        LayoutCase{"Replace", {"replace", "SHvg.PFF", "readme.txt", "new.txt"}, 0},
        LayoutCase{
            "ReplaceRefusedNoSuchEntry", {"replace", "SHvg.PFF", "NONE.TXT", "new.txt"}, 1, false},
        LayoutCase{"Rename", {"rename", "SHvg.PFF", "README.TXT", "READ.ME"}, 0},
        LayoutCase{
            "RenameRefusedNoSuchEntry", {"rename", "SHvg.PFF", "NONE.TXT", "X.TXT"}, 1, false},
        LayoutCase{
            "RenameRefusedANameTaken", {"rename", "SHvg.PFF", "README.TXT", "m01.BMS"}, 1, false},
        LayoutCase{"Remove", {"remove", "SHvg.PFF", "*.txt"}, 0},
        LayoutCase{"RemoveRefusedNoMatch", {"remove", "SHvg.PFF", "NONE*"}, 1, false},
        LayoutCase{"RemoveRefusedOnlyEmptySpace", {"remove", "GAPS.PFF", "OLD*"}, 1, false},
        LayoutCase{"Create", {"create", "NEW.PFF", "new.txt"}, 0},
        LayoutCase{"CreateRefusedAFileThere", {"create", "notes.txt", "new.txt"}, 1, false},
        LayoutCase{"CreateRefusedAMissingFile", {"create", "NEW.PFF", "none.txt"}, 1, false},
        LayoutCase{"Compact", {"compact", "GAPS.PFF"}, 0}),
    [](const auto& info) { return std::string(info.param.title); });

// Every field of a done rename, its size among them.
TEST(JsonSchema, ARenameTellsTheEntrysSize) {
    GameFixture game;
    const RunResult result =
        RunShxtool({"rename", "SHvg.PFF", "README.TXT", "READ.ME", "--json", "--no-backup"},
                   {.folder = game.Folder()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    // size 13 is the length of README.TXT's bytes in the fixture, "not a mission".
    EXPECT_EQ(Json::parse(result.out)["operations"][0],
              Json::parse(R"({"operation": "rename", "result": "done", "index": 4,
                  "name": "READ.ME", "old_name": "README.TXT", "size": 13})"));
}

// JSON escapes every control character of a name: C0, DEL, and the C1 that
// Windows-1252's undefined bytes stand for, none of them raw in the text.
TEST(JsonSchema, EscapesDelAndC1LikeC0) {
    TempDir dir;
    PffWriter archive;
    archive.Add(std::string("a\x7F\x81\x8D\x8F.txt"), "x")
        .Add(std::string("b\x90\x9D\x1B.txt"), "y");
    archive.WriteTo(dir.Path() / "A.PFF");
    const RunResult result = RunShxtool({"list", "A.PFF", "--json"}, {.folder = dir.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_NE(result.out.find(R"("a\u007f\u0081\u008d\u008f.txt")"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find(R"("b\u0090\u009d\u001b.txt")"), std::string::npos) << result.out;
    // Neither the raw DEL byte nor the UTF-8 bytes of U+0081 may appear in the text.
    EXPECT_EQ(result.out.find('\x7F'), std::string::npos);
    EXPECT_EQ(result.out.find("\xC2\x81"), std::string::npos);
    const Json document = Json::parse(result.out);
    // Parsed back, the escapes give DEL and ESC as single bytes and the C1 characters in their
    // two-byte UTF-8 form, so 0x81 becomes C2 81.
    EXPECT_EQ(document["entries"][0]["name"], "a\x7F\xC2\x81\xC2\x8D\xC2\x8F.txt");
    EXPECT_EQ(document["entries"][1]["name"], "b\xC2\x90\xC2\x9D\x1B.txt");
}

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

// Looks for bytes a terminal would act on: C0 controls other than line feed and tab, DEL, and a C2
// lead byte followed by 0x80 to 0x9F, which is how UTF-8 writes U+0080 to U+009F.
bool HoldsControls(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F)
            return true;
        // For example, C2 9D is a control because 0x9D & 0xE0 is 0x80, but C2 A9 is not because
        // 0xA9 & 0xE0 is 0xA0.
        if (byte == 0xC2 && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
            return true;
    }
    return false;
}

TEST_P(HostileNamesShown, InListingsRefusalsAndFailures) {
    const HostileNameCase& c = GetParam();
    TempDir game, out;
    // There are two entries: the name itself and the same name plus "S". Every message about the
    // second can then be found as ": " + shown + "S".
    PffWriter().Add(c.name, "x").Add(c.name + "S", "y").WriteTo(game.Path() / "SHvg.PFF");
    // A name that is a plain file name is written, unless a folder stands in
    // the way of the file it gives: then the failure names it.
    if (shx::IsPlainFileName(c.name + "S"))
        fs::create_directories(shx::ExtractionTarget(out.Path().string(), c.name + "S"));
    // list -q prints only the names, one per line, with each control shown as "?".
    const std::string listed = RunShxtool({"list", "-q", "SHvg.PFF"}, {.folder = game.Path()}).out;
    EXPECT_EQ(listed, c.shown + "\n" + c.shown + "S\n");
    const RunResult extracted =
        RunShxtool({"extract", "SHvg.PFF", "-o", out.Path().string()}, {.folder = game.Path()});
    EXPECT_FALSE(HoldsControls(extracted.err)) << extracted.err;
    // Whether it is refused or fails on the folder in its way, the second entry is named in its
    // shown form.
    EXPECT_NE(extracted.err.find(": " + c.shown + "S"), std::string::npos) << extracted.err;
    // A line break in a name would start a line without the prefix, so each line must carry it.
    for (const std::string& line : Lines(extracted.err))
        EXPECT_TRUE(line.starts_with("shxtool: ")) << line;
    const RunResult missing =
        RunShxtool({"sounds", "SHvg.PFF", c.name + "S"}, {.folder = game.Path()});
    EXPECT_FALSE(HoldsControls(missing.err)) << missing.err;
    EXPECT_EQ(Lines(missing.err).size(), 1u) << missing.err;
}

// Each row gives the stored name and the text every output must show. A stored byte above 0x7F is
// shown in its UTF-8 form unless it is a control.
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
    // The main archive stays open for reading through the whole loop.
    reader.OpenForReading(game.MainPath().string());
    ASSERT_TRUE(reader.IsOpen());
    TempDir out;
    // Every reading command, extract included, must succeed while that reader stays open.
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
    // activate changes the archive, so it is refused while the reader holds it, and the archive's
    // bytes stay as they were.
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
    // Open, unlike OpenForReading, takes the archive as a writer; a reader opened after it is
    // refused with InUse.
    windows.Open(game.MainPath().string());
    ASSERT_TRUE(windows.IsOpen());
    shx::tPFFFile reader;
    reader.OpenForReading(game.MainPath().string());
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.LastOpenStatus(), shx::PFFOpenStatus::InUse);
    // The command-line reader is refused the same way, and its message names the archive.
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
    // A write through the read-only stream reports 0 bytes written, and the file keeps its bytes
    // after Close.
    EXPECT_EQ(reader.ArchiveStream()->WriteAt(0, "XXXX", 4), 0);
    reader.Close();
    EXPECT_EQ(ReadFileBytes(game.MainPath()), before);
}

// --- the demo game's generator ---

#ifdef SHX_MAKE_DEMO
TEST(DemoGenerator, HelpPrintsTheUsage) {
    TempDir dir;
    // Both streams of --help go into one file in a temporary folder.
    const std::string command =
        std::string(SHX_MAKE_DEMO) + " --help > " + (dir.Path() / "out").string() + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string shown = ReadFileBytes(dir.Path() / "out");
    EXPECT_NE(shown.find("usage: "), std::string::npos) << shown;
    EXPECT_NE(shown.find("--fuzz-seeds"), std::string::npos) << shown;
    // fs::path("--help") is relative, so this looks in the test's own working folder.
    EXPECT_FALSE(fs::exists(fs::path("--help"))); // no demo game made under that name
}
#endif

} // namespace
