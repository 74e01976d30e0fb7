// The program's conventions: help, version, and the exit status of a command
// line that cannot be parsed (2) against one whose command fails (1).
#include "game_fixtures.h"
#include "run_shxtool.h"

#include <gtest/gtest.h>

using namespace shx::testing;

namespace {

// One command line and what it must produce. The two expected texts are searched for with find,
// and find("") returns 0, so an empty onStdout or onStderr accepts any output.
struct UsageCase {
    const char* title;
    std::vector<std::string> arguments;
    int status;
    const char* onStdout; // expected within standard output ("" for nothing)
    const char* onStderr; // expected within standard error
};

// Google Test calls this to describe a parameter in failure messages, so a failing case shows only
// its title rather than its argument vector.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.title;
}

// Has no state of its own: each test takes everything it needs from its UsageCase.
class CommandLine : public ::testing::TestWithParam<UsageCase> {};

// Each case runs the real program in a fresh game folder. It checks the exit status and both
// expected texts, and for any nonzero status it also checks the form of the complaint.
TEST_P(CommandLine, EndsWithItsStatusAndSaysWhy) {
    const UsageCase& c = GetParam();
    // A new folder per case, so relative names such as SHvg.PFF or README.TXT resolve inside it
    // and no case sees files left by another.
    GameFixture game;
    const RunResult result = RunShxtool(c.arguments, {.folder = game.Folder()});
    // On a wrong status, the whole result is printed, not only the number, so the output that
    // explains it is visible.
    EXPECT_EQ(result.status, c.status) << ::testing::PrintToString(result);
    EXPECT_NE(result.out.find(c.onStdout), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.onStderr), std::string::npos) << result.err;
    // Only failing runs are held to this rule: standard error must say something, and every line
    // of it must carry the program's prefix. Successful runs may write to standard error freely.
    if (c.status != 0) {
        EXPECT_FALSE(result.err.empty());
        for (const std::string& line : Lines(result.err))
            EXPECT_TRUE(line.starts_with("shxtool: ")) << line;
    }
}

// The name generator uses each title as the test name, so titles must be unique and use only
// letters, digits and underscores. The cases expecting only "shxtool: " check that some prefixed
// complaint appeared, whatever it says.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        UsageCase{"ProgramHelp", {"--help"}, 0, "Usage: shxtool", ""},
        UsageCase{"Version", {"--version"}, 0, "shxtool 1.1", ""},
        UsageCase{"ListHelp", {"list", "--help"}, 0, "--header", ""},
        UsageCase{"ExtractHelp", {"extract", "--help"}, 0, "--no-clobber", ""},
        UsageCase{"CatHelp", {"cat", "--help"}, 0, "NAME", ""},
        UsageCase{"CheckHelp", {"check", "--help"}, 0, "ARCHIVE_OR_GAME_FOLDER", ""},
        UsageCase{"MissionsHelp", {"missions", "--help"}, 0, "GAME_FOLDER", ""},
        UsageCase{"ActivateHelp", {"activate", "--help"}, 0, "NAME", ""},
        UsageCase{"DeactivateHelp", {"deactivate", "--help"}, 0, "NAME", ""},
        UsageCase{"TerrainsHelp", {"terrains", "--help"}, 0, "--json", ""},
        UsageCase{"SoundsHelp", {"sounds", "--help"}, 0, "--export", ""},
        UsageCase{"NoCommand", {}, 2, "", "shxtool: no command given"},
        UsageCase{"MistypedCommand",
                  {"lst", "SHvg.PFF"},
                  2,
                  "",
                  "shxtool: unknown command \"lst\"; did you mean list?\n"},
        UsageCase{"StartOfACommand", {"ext"}, 2, "", "did you mean extract?"},
        UsageCase{"FarFromEveryCommand",
                  {"frobnicate"},
                  2,
                  "",
                  "the commands are list, extract, cat, check"},
        UsageCase{"UnknownOption",
                  {"missions", "--colour"},
                  2,
                  "",
                  "shxtool: The following argument was not expected: --colour"},
        UsageCase{"UnknownOptionWithoutACommand",
                  {"--colour"},
                  2,
                  "",
                  "shxtool: The following argument was not expected: --colour\n"
                  "shxtool: see \"shxtool --help\" for the usage\n"},
        UsageCase{"UnknownOptionAfterAnOptionOfItsOwn",
                  {"-q", "--colour=always"},
                  2,
                  "",
                  "shxtool: The following argument was not expected: --colour=always\n"},
        UsageCase{"OnlyAnOption", {"-q"}, 2, "", "shxtool: no command given"},
        UsageCase{"ExtraArgumentInBrackets",
                  {"check", "SHvg.PFF", "[x]"},
                  2,
                  "",
                  "shxtool: The following argument was not expected: [x]\n"},
        UsageCase{"MissingArchive", {"list"}, 2, "", "shxtool: ARCHIVE is required"},
        UsageCase{"NoClobberAndForce", {"extract", "SHvg.PFF", "-n", "-f"}, 2, "", "shxtool: "},
        UsageCase{"QuietAndVerbose", {"missions", "-q", "-v"}, 2, "", "shxtool: "},
        UsageCase{"CatWithoutNames", {"cat", "SHvg.PFF"}, 2, "", "NAME"},
        UsageCase{"ActivateWithoutNames", {"activate"}, 2, "", "NAME"},
        UsageCase{"ActivateWithOnlyAFolder", {"activate", "."}, 2, "", "no mission named"},
        UsageCase{"MissingGameFolder",
                  {"missions", "no-such-folder"},
                  1,
                  "",
                  "shxtool: the folder does not exist: no-such-folder\n"},
        UsageCase{"AFileForTheGameFolder",
                  {"terrains", "SHvg.PFF"},
                  1,
                  "",
                  "shxtool: not a folder: SHvg.PFF\n"},
        UsageCase{"ActivateInAMissingFolder",
                  {"activate", "/nonexistent", "M.bms"},
                  1,
                  "",
                  "shxtool: the folder does not exist: /nonexistent\n"},
        UsageCase{"MissingArchiveFile",
                  {"sounds", "NOPE.PFF", "VOICE.PWF"},
                  1,
                  "",
                  "cannot find archive: NOPE.PFF"},
        UsageCase{"NotAnArchive",
                  {"sounds", "SHvg.PFF", "README.TXT"},
                  1,
                  "",
                  "not a valid PWF sound collection: README.TXT"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.title; });

// Every command that the program names when a word is no command is one it
// runs: its help is its own, not another command's.
TEST(Commands, EachNamedCommandAnswersForItself) {
    // A word near no command makes the program list every command. Parsing that list lets the test
    // cover commands that the table above does not name.
    const RunResult unknown = RunShxtool({"frobnicate"});
    const std::string lead = "the commands are ";
    const size_t start = unknown.err.find(lead);
    ASSERT_NE(start, std::string::npos) << unknown.err;
    std::string sentence = unknown.err.substr(start + lead.size());
    // Cuts the sentence at its first newline. If there is none, find gives npos and substr(0,
    // npos) keeps the whole rest.
    sentence = sentence.substr(0, sentence.find('\n'));
    std::vector<std::string> names;
    for (size_t at = 0; at < sentence.size();) {
        // Splits on ", " or " and ", whichever comes first. npos is the largest size_t, so min
        // picks the separator that is present. For "list, extract and compact": "list" ends at 4,
        // then "extract" ends at 13 before " and ", then "compact" has end npos, so it takes the
        // rest and the loop stops.
        const size_t end = std::min(sentence.find(", ", at), sentence.find(" and ", at));
        names.push_back(sentence.substr(at, end - at));
        if (end == std::string::npos)
            break;
        // Skips the separator just found: 2 bytes for ", " and 5 for " and ".
        at = end + (sentence.compare(end, 2, ", ") == 0 ? 2 : 5);
    }
    // Pinning the first and last names catches a misparse, such as the lead text being missed or
    // the split running past the final name.
    ASSERT_EQ(names.front(), "list");
    ASSERT_EQ(names.back(), "compact");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const RunResult help = RunShxtool({name, "--help"});
        EXPECT_EQ(help.status, 0);
        // The leading newline requires the usage line not to be the first line of the help text.
        EXPECT_NE(help.out.find("\nUsage: shxtool " + name + " [OPTIONS]"), std::string::npos)
            << help.out;
        // One extra letter must still be traced back to this exact command, so no other command
        // may be judged nearer to it.
        const RunResult mistyped = RunShxtool({name + "x"});
        EXPECT_NE(mistyped.err.find("did you mean " + name + "?"), std::string::npos)
            << mistyped.err;
    }
}

} // namespace
