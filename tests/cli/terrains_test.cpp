// shxtool terrains: the terrain chooser's rows.
#include "game_fixtures.h"
#include "run_shxtool.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace shx::testing;
namespace fs = std::filesystem;

namespace {

TEST(Terrains, ListsEveryDescriptorOfTheTerrainArchive) {
    GameFixture game;
    const RunResult result = RunShxtool({"terrains", game.Folder().string()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(Lines(result.out), (std::vector<std::string>{
                                     "ROCK.trn\tBlack Rock\tAnn Smith\trock01.tga",
                                     "SAND.TRN\tDunes\tBo\tsand.tga",
                                 }));
}

TEST(Terrains, JsonNamesTheFields) {
    GameFixture game;
    const RunResult result = RunShxtool({"terrains", "--json"}, {.folder = game.Folder()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    const auto document = nlohmann::json::parse(result.out);
    ASSERT_EQ(document.size(), 2u);
    EXPECT_EQ(document[1], (nlohmann::json{{"file", "SAND.TRN"},
                                           {"name", "Dunes"},
                                           {"designer", "Bo"},
                                           {"colormap", "sand.tga"}}));
}

TEST(Terrains, WithoutTheTerrainArchiveItSaysSo) {
    GameFixture game;
    fs::remove(game.TerrainPath());
    const RunResult result = RunShxtool({"terrains", game.Folder().string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot find archive"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("TERRAINS.PFF"), std::string::npos) << result.err;
}

} // namespace
