// shxtool missions: the missions of both archives, and how the game folder
// is found when none is given.
#include "archive/unit_tPFFFile.h"
#include "format_writers.h"
#include "game_fixtures.h"
#include "run_shxtool.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace shx::testing;
using shx::fixtures::TempDir;
namespace fs = std::filesystem;

namespace {

// The expected text rows, one per mission and tab-separated: file, name, game types joined by ", "
// ("?" when none), state, and the archive it came from.
const std::vector<std::string> ExpectedMissionRows = {
    "M01.bms\tRed Dawn\tDM, CTF\tactive\tSHVG",
    "M02.bms\tNight Watch\tCOOP\tinactive\tSHVG",
    "ODD.bms\tOdd One\tSD\tinactive\tSHVG",
    "T01.bms\tHill Fight\t?\tinactive\tTERRAINS",
};

// The folder is passed as an argument. Every SHVG row comes before the one TERRAINS row, so the
// main archive is listed first.
TEST(Missions, ListsBothArchivesInTableOrderMainFirst) {
    GameFixture game;
    const RunResult result = RunShxtool({"missions", game.Folder().string()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(Lines(result.out), ExpectedMissionRows);
    // A successful listing writes nothing to stderr.
    EXPECT_EQ(result.err, "");
}

TEST(Missions, JsonHoldsTheSameRowsAsOneDocument) {
    GameFixture game;
    // No folder argument here, so the folder is found from the working directory instead.
    const RunResult result = RunShxtool({"missions", "--json"}, {.folder = game.Folder()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    const auto document = nlohmann::json::parse(result.out);
    EXPECT_EQ(document["version"], 1);
    const auto& missions = document["missions"];
    // Four missions, the same count as the text rows.
    ASSERT_EQ(missions.size(), 4u);
    // Where the text joins the game types into one field, JSON gives them as an array, and it
    // gives the state both as a word and as a boolean "active".
    EXPECT_EQ(missions[0], (nlohmann::json{{"file", "M01.bms"},
                                           {"name", "Red Dawn"},
                                           {"game_types", {"DM", "CTF"}},
                                           {"state", "active"},
                                           {"active", true},
                                           {"source", "SHVG"}}));
    EXPECT_EQ(missions[1]["active"], false);
    EXPECT_EQ(missions[3]["source"], "TERRAINS");
    // The "?" of the text form becomes an empty array in JSON.
    EXPECT_EQ(missions[3]["game_types"], nlohmann::json::array());
}

TEST(Missions, QuietListsTheFilesOnly) {
    GameFixture game;
    const RunResult result = RunShxtool({"missions", "-q"}, {.folder = game.Folder()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(Lines(result.out),
              (std::vector<std::string>{"M01.bms", "M02.bms", "ODD.bms", "T01.bms"}));
}

// Single high bytes in entry names and mission names come out as two-byte UTF-8; 0xC9 becomes C3
// 89, as in a Latin-1 to UTF-8 conversion.
TEST(Missions, NamesAreWrittenAsUtf8) {
    TempDir dir;
    shx::fixtures::PffWriter main;
    // Without a game-type argument the row shows "?". No terrain archive is written, and the
    // listing still succeeds with one row.
    main.Add("\xC9T\xC9.bms", shx::fixtures::BmsHeader("BMS", "Caf\xE9"));
    main.WriteTo(dir.Path() / "SHVG.PFF");
    const RunResult result = RunShxtool({"missions"}, {.folder = dir.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(result.out, "\xC3\x89T\xC3\x89.bms\tCaf\xC3\xA9\t?\tactive\tSHVG\n");
}

// Each row reads its own entry's header, also where names repeat.
struct SameNameCase {
    // Used as the case name in test output.
    const char* title;
    // Kept in this order in the archive; names may repeat.
    std::vector<std::pair<std::string, std::string>> entries; // name, mission bytes
    // Expected rows, in entry order.
    std::vector<std::string> rows;
};

// Lets gtest show a case by its title instead of dumping its bytes.
void PrintTo(const SameNameCase& c, std::ostream* os) {
    *os << c.title;
}

class MissionsOfOneName : public ::testing::TestWithParam<SameNameCase> {};

TEST_P(MissionsOfOneName, EachRowShowsItsOwnHeader) {
    TempDir dir;
    shx::fixtures::PffWriter main;
    for (const auto& [name, bytes] : GetParam().entries)
        main.Add(name, bytes);
    // This file name differs in case from the one above, yet the rows still give SHVG as the
    // source.
    main.WriteTo(dir.Path() / "SHvg.PFF");
    const RunResult result = RunShxtool({"missions", dir.Path().string()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(Lines(result.out), GetParam().rows);
    EXPECT_EQ(result.err, "");
}

using shx::fixtures::BmsHeader;

// Within these cases, a "BMS" header is listed as active and an "FwO" header as inactive.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissionsOfOneName,
    ::testing::Values(
        SameNameCase{"ExactlyOneName",
                     {{"ALPHA.BMS", BmsHeader("BMS", "First Alpha", shx::fixtures::GameTypeDM)},
                      {"ALPHA.BMS", BmsHeader("FwO", "Second Alpha", shx::fixtures::GameTypeCOOP)}},
                     {"ALPHA.BMS\tFirst Alpha\tDM\tactive\tSHVG",
                      "ALPHA.BMS\tSecond Alpha\tCOOP\tinactive\tSHVG"}},
        SameNameCase{"OneNameInTwoSpellings",
                     {{"alpha.bms", BmsHeader("FwO", "Lower Alpha")},
                      {"README.TXT", "not a mission"},
                      {"ALPHA.BMS", BmsHeader("BMS", "Upper Alpha", shx::fixtures::GameTypeCTF)}},
                     {"alpha.bms\tLower Alpha\t?\tinactive\tSHVG",
                      "ALPHA.BMS\tUpper Alpha\tCTF\tactive\tSHVG"}}),
    [](const auto& info) { return std::string(info.param.title); });

// The working folder has no archives, so the game has to be found under the Wine prefix's drive_c
// tree.
TEST(Missions, FindsTheGameInTheWinePrefixWhenTheCurrentFolderHasNone) {
    GameFixture game;
    TempDir prefix, elsewhere;
    const fs::path installed =
        prefix.Path() / "drive_c" / "Program Files" / "Brightmoor" / "Stormhold Vanguard";
    fs::create_directories(installed);
    fs::copy_file(game.MainPath(), installed / "SHvg.PFF");
    fs::copy_file(game.TerrainPath(), installed / "TERRAINS.PFF");
    const RunResult result =
        RunShxtool({"missions"}, {.folder = elsewhere.Path(),
                                  .environment = {{"WINEPREFIX", prefix.Path().string()}}});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(Lines(result.out), ExpectedMissionRows);
}

// The prefix is empty too, so there is nowhere left to look. The run exits with 1 and writes
// nothing to stdout.
TEST(Missions, WithoutAnyGameFolderSaysWhereItLooked) {
    TempDir emptyPrefix, elsewhere;
    const RunResult result =
        RunShxtool({"missions"}, {.folder = elsewhere.Path(),
                                  .environment = {{"WINEPREFIX", emptyPrefix.Path().string()}}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("no game folder found"), std::string::npos) << result.err;
}

// While another handle holds the main archive open, the run must fail at once with exactly this
// message instead of waiting.
TEST(Missions, AnArchiveHeldByAnotherProgramIsAClearErrorNotAWait) {
    GameFixture game;
    shx::tPFFFile holder; // holds the exclusive lock, as the running windows do
    holder.Open(game.MainPath().string());
    ASSERT_TRUE(holder.IsOpen());
    const RunResult result = RunShxtool({"missions", game.Folder().string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "shxtool: archive is in use by another program: " + game.MainPath().string() + "\n");
}

// A missing main archive is not an error; only the terrain archive's row is printed.
TEST(Missions, AFolderWithOnlyTheTerrainArchiveListsItsMissions) {
    GameFixture game;
    fs::remove(game.MainPath());
    const RunResult result = RunShxtool({"missions", game.Folder().string()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(Lines(result.out), std::vector<std::string>{ExpectedMissionRows.back()});
}

// The main archive is still valid, but one file that is not an archive fails the whole run, and
// the message names that file.
TEST(Missions, AFileThatIsNotAnArchiveIsNamed) {
    GameFixture game;
    shx::fixtures::WriteFileBytes(game.TerrainPath(), "this is no archive at all");
    const RunResult result = RunShxtool({"missions", game.Folder().string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "shxtool: not a PFF archive: " + game.TerrainPath().string() + "\n");
}

} // namespace
