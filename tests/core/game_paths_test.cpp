/*
 * Checks how game files are found on a file system that keeps letter case. Names are matched
 * ignoring ASCII case: an exact spelling comes first, and otherwise the first match in byte order
 * wins. Whole paths are resolved part by part, and the two archives are looked for in the current
 * folder and then in a default install folder under the Wine prefix. Tests lay files into TempDir
 * folders with Touch and set WINEPREFIX, HOME and the current folder through ScopedEnv and
 * ScopedCurrentFolder. The discovery cases share a fixture that points the current folder and the
 * prefix at two fresh temporary folders.
 */
#include "core/game_paths.h"
#include "ordinary_user.h"
#include "process_state.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace shx;
using namespace shx::fixtures;
using shx::testing::ScopedCurrentFolder;
using shx::testing::ScopedEnv;

namespace fs = std::filesystem;

namespace {

// Makes missing parent folders first, so a deep path under drive_c can be laid in one call; the
// content only has to exist.
void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    WriteFileBytes(path, "x");
}

} // namespace

// The result is the spelling found on disk, not the one asked for, and an empty string when no
// entry matches.
TEST(GamePaths, FindsANameWhateverItsAsciiCase) {
    TempDir dir;
    Touch(dir.Path() / "SHVG.PFF");
    EXPECT_EQ(FindNameNoCase(dir.Path().string(), "shvg.pff"), "SHVG.PFF");
    EXPECT_EQ(FindNameNoCase(dir.Path().string(), "SHvg.PFF"), "SHVG.PFF");
    EXPECT_EQ(FindNameNoCase(dir.Path().string(), "TERRAINS.PFF"), "");
}

// Uppercase ASCII sorts before lowercase, so "SHVG.PFF" ('V') precedes "SHvg.PFF" ('v'), which
// precedes "shvg.pff"; the exact spelling wins only when it exists.
TEST(GamePaths, AnExactSpellingWinsOverOtherCases) {
    TempDir dir;
    Touch(dir.Path() / "SHVG.PFF");
    Touch(dir.Path() / "shvg.pff");
    Touch(dir.Path() / "SHvg.PFF");
    EXPECT_EQ(FindNameNoCase(dir.Path().string(), "shvg.pff"), "shvg.pff");
    EXPECT_EQ(FindNameNoCase(dir.Path().string(), "Shvg.pff"), "SHVG.PFF"); // first in byte order
}

// The first lookup differs from the stored name in its non-ASCII bytes and finds nothing; the
// second differs only in ASCII letters and finds it.
TEST(GamePaths, FoldsOnlyAsciiLetters) {
    TempDir dir;
    Touch(dir.Path() / "\xC3\x89T\xC3\x89.PFF"); // "ÉTÉ.PFF" in UTF-8
    EXPECT_EQ(FindNameNoCase(dir.Path().string(), "\xC3\xA9t\xC3\xA9.pff"), "");
    EXPECT_EQ(FindNameNoCase(dir.Path().string(), "\xC3\x89t\xC3\x89.pff"),
              "\xC3\x89T\xC3\x89.PFF");
}

// Where nothing matches, the folder is joined with the spelling given, so the caller still gets a
// path.
TEST(GamePaths, ResolveNoCaseFallsBackToTheGivenName) {
    TempDir dir;
    Touch(dir.Path() / "terrains.pff");
    EXPECT_EQ(ResolveNoCase(dir.Path().string(), "TERRAINS.PFF"),
              (dir.Path() / "terrains.pff").string());
    EXPECT_EQ(ResolveNoCase(dir.Path().string(), "SHvg.PFF"), (dir.Path() / "SHvg.PFF").string());
}

// Each part is matched ignoring case inside the folder found for the part before it; a single
// missing part gives an empty string, not a partial path.
TEST(GamePaths, ResolvePathNoCaseFollowsEveryPartOrGivesUp) {
    TempDir dir;
    Touch(dir.Path() / "drive_c" / "PROGRAM FILES" / "brightmoor" / "f.txt");
    EXPECT_EQ(ResolvePathNoCase(dir.Path().string(), "drive_c/Program Files/Brightmoor"),
              (dir.Path() / "drive_c" / "PROGRAM FILES" / "brightmoor").string());
    EXPECT_EQ(ResolvePathNoCase(dir.Path().string(), "drive_c/Program Files (x86)/Brightmoor"), "");
}

// WINEPREFIX is used as it stands when set; when it is unset, the prefix is HOME with "/.wine"
// appended.
TEST(GamePaths, WinePrefixComesFromTheEnvironmentElseHome) {
    {
        ScopedEnv prefix("WINEPREFIX", "/somewhere/prefix");
        EXPECT_EQ(WinePrefix(), "/somewhere/prefix");
    }
    ScopedEnv noPrefix("WINEPREFIX", std::nullopt);
    ScopedEnv home("HOME", "/home/player");
    EXPECT_EQ(WinePrefix(), "/home/player/.wine");
    // An empty WINEPREFIX is treated as if unset.
    ScopedEnv emptyPrefix("WINEPREFIX", "");
    EXPECT_EQ(WinePrefix(), "/home/player/.wine");
}

// Every part under drive_c is matched ignoring case, and a folder counts only once it holds the
// archive; when both do, the plain Program Files folder wins over the x86 one.
TEST(GamePaths, DefaultGameFolderPrefersProgramFilesThenTheX86Folder) {
    TempDir prefix;
    ScopedEnv env("WINEPREFIX", prefix.Path().string());
    const fs::path x86 =
        prefix.Path() / "drive_c" / "Program Files (x86)" / "Brightmoor" / "Stormhold Vanguard";
    const fs::path plain =
        prefix.Path() / "drive_c" / "program files" / "BRIGHTMOOR" / "stormhold vanguard";
    EXPECT_EQ(FindDefaultGameFolder("shvg.pff"), "");

    Touch(x86 / "SHvg.PFF");
    EXPECT_EQ(FindDefaultGameFolder("shvg.pff"), x86.string());

    fs::create_directories(plain); // the folder alone does not count
    EXPECT_EQ(FindDefaultGameFolder("shvg.pff"), x86.string());

    Touch(plain / "SHVG.PFF");
    EXPECT_EQ(FindDefaultGameFolder("shvg.pff"), plain.string());
}

// FindNameNoCase skips a folder with the archive's name, while path parts must be folders: a link
// to a folder counts as one.
TEST(GamePaths, OnlyRegularFilesCountAndFoldersOnlyAsPathParts) {
    TempDir dir;
    fs::create_directories(dir.Path() / "SHvg.PFF");
    EXPECT_EQ(FindNameNoCase(dir.Path().string(), "SHvg.PFF"), "");
    Touch(dir.Path() / "shvg.pff");
    EXPECT_EQ(FindNameNoCase(dir.Path().string(), "SHvg.PFF"), "shvg.pff");
    // The link points at the folder made above, so Drive_C stands for a folder, while DRIVE_c
    // sorts first because 'R' comes before 'r'.
    fs::create_directory_symlink(dir.Path() / "SHvg.PFF", dir.Path() / "Drive_C");
    Touch(dir.Path() / "DRIVE_c"); // first in byte order, but a file
    EXPECT_EQ(ResolvePathNoCase(dir.Path().string(), "DRIVE_C"), (dir.Path() / "Drive_C").string())
        << "a file does not stand for a folder";
}

namespace {

// A game laid out in the current folder and the default install folder of a
// Wine prefix; Found is what discovery yields, relative to either.
struct DiscoveryCase {
    const char* label;
    std::vector<std::string> here;      // files in the current folder ("dir/" for a folder)
    std::vector<std::string> installed; // files in the default install folder
    std::string main;                   // expected main archive, "" for none
    // Expected terrain archive, given like main.
    std::string terrain;
    // True when both names are expected as paths inside the install folder and Folder is that
    // folder; false when they are bare names from the current folder and Folder is empty.
    bool fromInstallFolder;
};

void PrintTo(const DiscoveryCase& c, std::ostream* out) {
    *out << c.label;
}

// Each case runs in a fresh folder made current, with WINEPREFIX pointed at a second fresh folder.
class GameDiscovery : public ::testing::TestWithParam<DiscoveryCase> {
protected:
    GameDiscovery() : current(start.Path()), prefix("WINEPREFIX", wine.Path().string()) {}
    // A name ending in '/' becomes a folder; any other name becomes a one-byte file.
    static void Lay(const fs::path& folder, const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            if (name.back() == '/')
                fs::create_directories(folder / name);
            else
                Touch(folder / name);
        }
    }
    // Uses the plain Program Files spelling, which the default-folder test shows is tried before
    // the x86 one.
    fs::path Installed() const {
        return wine.Path() / "drive_c" / "Program Files" / "Brightmoor" / "Stormhold Vanguard";
    }
    // Declared before current and prefix because members are built in declaration order, and the
    // constructor takes these folders' paths.
    TempDir start, wine;
    ScopedCurrentFolder current;
    ScopedEnv prefix;
};

} // namespace

TEST_P(GameDiscovery, FindsTheArchivesByTheRules) {
    const DiscoveryCase& c = GetParam();
    Lay(start.Path(), c.here);
    // The install folder is made even when a case lays nothing in it, so cases differ only in
    // their files.
    fs::create_directories(Installed());
    Lay(Installed(), c.installed);
    const GameArchives found = FindGameArchives();
    // An empty expected main archive means nothing is found, and every reported name stays empty.
    if (c.main.empty()) {
        EXPECT_FALSE(found.Found());
        EXPECT_EQ(found.MainArchive, "");
        EXPECT_EQ(found.Folder, "");
        return;
    }
    ASSERT_TRUE(found.Found());
    // Names found in the current folder come back bare; names from the install folder come back
    // joined to it.
    const std::string folder = c.fromInstallFolder ? Installed().string() : "";
    const auto in = [&](const std::string& name) {
        return folder.empty() ? name : (fs::path(folder) / name).string();
    };
    EXPECT_EQ(found.Folder, folder);
    EXPECT_EQ(found.MainArchive, in(c.main));
    EXPECT_EQ(found.TerrainArchive, in(c.terrain));
}

// The exact spellings SHvg.PFF and TERRAINS.PFF win. Otherwise "ShVg.pff" beats "shvg.pff" and
// "Terrains.pff" beats "terrains.PFF", since 'S' and 'T' sort before 's' and 't'. A missing
// terrain archive keeps the spelling TERRAINS.PFF, and a terrain archive alone finds nothing. When
// the current folder gives no main archive, both names come from the install folder, even though
// TERRAINS.PFF lies in the current folder.
INSTANTIATE_TEST_SUITE_P(
    GamePaths, GameDiscovery,
    ::testing::Values(
        DiscoveryCase{
            "AsInstalled", {"SHvg.PFF", "TERRAINS.PFF"}, {}, "SHvg.PFF", "TERRAINS.PFF", false},
        DiscoveryCase{"ExactNameBesideOtherCases",
                      {"shvg.pff", "SHvg.PFF", "SHVG.PFF", "terrains.pff", "TERRAINS.PFF"},
                      {},
                      "SHvg.PFF",
                      "TERRAINS.PFF",
                      false},
        DiscoveryCase{"OtherCasesOnlyFirstInByteOrder",
                      {"shvg.pff", "ShVg.pff", "terrains.PFF", "Terrains.pff"},
                      {},
                      "ShVg.pff",
                      "Terrains.pff",
                      false},
        DiscoveryCase{"FolderWithTheArchivesNameIsPassedOver",
                      {"SHvg.PFF/", "shvg.pff"},
                      {},
                      "shvg.pff",
                      "TERRAINS.PFF",
                      false},
        DiscoveryCase{"FolderWithTheArchivesNameFallsBackToTheWineFolder",
                      {"SHvg.PFF/", "TERRAINS.PFF"},
                      {"SHVG.pff", "terrains.pff"},
                      "SHVG.pff",
                      "terrains.pff",
                      true},
        DiscoveryCase{
            "TerrainMissingIsStillNamed", {"SHVG.PFF"}, {}, "SHVG.PFF", "TERRAINS.PFF", false},
        DiscoveryCase{
            "TerrainAloneFindsNothing", {"TERRAINS.PFF"}, {"TERRAINS.PFF"}, "", "", false},
        DiscoveryCase{"CurrentFolderBeforeTheWineFolder",
                      {"shvg.pff"},
                      {"SHvg.PFF", "TERRAINS.PFF"},
                      "shvg.pff",
                      "TERRAINS.PFF",
                      false},
        DiscoveryCase{"NothingAnywhere", {}, {}, "", "", false}),
    [](const auto& info) { return std::string(info.param.label); });

// The game folder gets execute but no read permission, so its entries can be opened by exact name
// but not listed; root keeps execute for group and others so that an ordinary user can reach the
// game folder.
TEST(GamePaths, AFolderThatCannotBeListedStillFindsTheExactNames) {
    TempDir root;
    const fs::path game = root.Path() / "game";
    Touch(game / "SHvg.PFF");
    Touch(game / "terrains.pff");
    SetMode(root.Path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    SetMode(game, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    ScopedCurrentFolder current(game);
    {
        // Permission bits do not bind a superuser, so the lookups run as an ordinary user, and the
        // test is skipped when that cannot be done.
        ScopedOrdinaryUser user;
        if (!user.Active())
            GTEST_SKIP() << "cannot act as an ordinary user here";
        const GameArchives found = FindGameArchives();
        EXPECT_EQ(found.MainArchive, "SHvg.PFF");
        EXPECT_EQ(found.TerrainArchive, "TERRAINS.PFF") << "other cases need a listing";
        EXPECT_EQ(GameArchivesIn(game.string()).MainArchive, (game / "SHvg.PFF").string());
    }
    // Gives the owner read and write back, since removing the folder's entries needs them.
    SetMode(game, fs::perms::owner_all);
}

// GameArchivesIn reports the chosen folder itself and resolves the on-disk spelling of the main
// archive; the absent terrain archive keeps the given spelling.
TEST(GamePaths, ArchivesInAChosenFolderResolveTheirCase) {
    TempDir dir;
    Touch(dir.Path() / "shvg.PFF");
    const GameArchives chosen = GameArchivesIn(dir.Path().string());
    EXPECT_EQ(chosen.Folder, dir.Path().string());
    EXPECT_EQ(chosen.MainArchive, (dir.Path() / "shvg.PFF").string());
    EXPECT_EQ(chosen.TerrainArchive, (dir.Path() / "TERRAINS.PFF").string());
}
