// "shxtools [PATH]": the program starts on the game folder it is given, or on
// the folder of the PFF archive it is given (opened from a file manager).
#include "shell/form_main.h"
#include "shell/program.h"
#include "window_test_support.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace shx;
using namespace shx::fixtures;
using namespace shx::testing;

namespace fs = std::filesystem;

namespace {

// An empty current folder and Wine prefix, so only the given path can open.
class StartPath : public ::testing::Test {
protected:
    StartPath() : here(startFolder.Path()), prefix("WINEPREFIX", winePrefix.Path().string()) {
        WriteArchive(gameFolder.Path() / "SHVG.PFF", 3);
        WriteArchive(gameFolder.Path() / "terrains.pff", 2);
    }
    TempDir startFolder, winePrefix, gameFolder;
    ScopedCurrentFolder here;
    ScopedEnv prefix;
};

TEST_F(StartPath, AFolderIsTheGameFolder) {
    EXPECT_EQ(GameFolderFromArgument(gameFolder.Path().string()), gameFolder.Path().string());
}

TEST_F(StartPath, AnArchiveStandsForItsFolder) {
    EXPECT_EQ(GameFolderFromArgument((gameFolder.Path() / "SHVG.PFF").string()),
              gameFolder.Path().string());
    EXPECT_EQ(GameFolderFromArgument("SHVG.PFF"), ".");
    EXPECT_EQ(GameFolderFromArgument(""), "");
}

TEST_F(StartPath, TheMainWindowOpensBothArchivesInTheStartFolder) {
    WindowSet windows;
    windows.MainForm()->StartFolder =
        GameFolderFromArgument((gameFolder.Path() / "terrains.pff").string());
    windows.MainForm()->show();
    EXPECT_EQ(windows.MainForm()->Label4->text(), "OPEN");
    EXPECT_EQ(windows.MainForm()->Label5->text(), "OPEN");
    EXPECT_EQ(windows.MainForm()->MainArchive->FatCount, 3u);
    EXPECT_EQ(windows.MainForm()->GameFolder, gameFolder.Path().string());
    EXPECT_EQ(windows.MainForm()->Label6->text(), Native(gameFolder.Path()));
}

TEST_F(StartPath, WithoutAStartFolderNothingIsFoundHere) {
    WindowSet windows;
    windows.MainForm()->show();
    EXPECT_EQ(windows.MainForm()->Label4->text(), "CLOSED");
}

} // namespace
