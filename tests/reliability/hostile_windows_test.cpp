// Hostile sound collections through the sound collection viewer, used as a
// user would: the rows show, every row plays (or is refused by the sound
// output) and exports stay inside the chosen folder.
#include "archive/unit_tPFFFile.h"
#include "format_writers.h"
#include "platform/application.h"
#include "platform/errors.h"
#include "shell/form_SelectXtractdir.h"
#include "sound/form_PWFedit.h"
#include "sound_test_support.h"
#include "window_test_support.h"
#include "writers.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>

using namespace shx;
using namespace shx::fixtures;
using namespace shx::testing;
namespace fs = std::filesystem;

namespace {

std::string OneSound(uint32_t offset, uint32_t size, const std::string& name = "SOUND") {
    return PwfHeader(12, 1) + PwfRecord(name, offset, size) + "RIFF-bytes";
}

struct HostileViewerCase {
    const char* name;
    std::string collection;
    int rows; // -1: not a collection
};

void PrintTo(const HostileViewerCase& c, std::ostream* out) {
    *out << c.name;
}

const HostileViewerCase HostileViewerCases[] = {
    {"CountNearTwoToThe32", PwfHeader(12, 0xFFFFFFF0u), -1},
    {"TableOffsetOfAllOnes", PwfHeader(0xFFFFFFFFu, 1), -1},
    {"SoundRunsPastTheEnd", OneSound(64, 1000), 1},
    {"SoundStartsPastTheEnd", OneSound(5000, 10), 1},
    {"SoundOffsetThatWrapsToTheHeader", OneSound(0xFFFFFFF0u, 0x20), 1},
    {"SoundSizeOfAllOnes", OneSound(64, 0xFFFFFFFFu), 1},
    {"NameWithoutNul", OneSound(64, 10, "TWELVECHARS!"), 1},
    {"NameWithBytesAbove127", OneSound(64, 10, "CAF\xC9\xFF\x80"), 1},
    {"NameThatClimbsOut", OneSound(64, 10, "../../x"), 1},
};

class HostileViewer : public ::testing::TestWithParam<HostileViewerCase> {
protected:
    HostileViewer() {
        previousSink = SetErrorReportSink([this](const QString& m) { errors << m; });
        viewer.frm_selectXtractdir = &folderDialog;
    }
    ~HostileViewer() override {
        viewer.hide();
        SetErrorReportSink(previousSink);
    }
    QAbstractItemModel* Rows() const { return viewer.ListView1->model(); }

    TempDir game, target;
    tPFFFile archive;
    Tfrm_selectXtractdir folderDialog;
    Tfrm_pwfedit viewer;
    QStringList errors;
    ErrorReportSink previousSink;
};

} // namespace

TEST_P(HostileViewer, ShowsPlaysAndExportsWithoutHarm) {
    PffWriter writer;
    writer.Add("FIRST.DAT", "x").Add("VOICES.PWF", GetParam().collection).Add("NEXT.DAT", "y");
    writer.WriteTo(game.Path() / "SHvg.PFF");
    archive.Open((game.Path() / "SHvg.PFF").string());
    ASSERT_EQ(archive.FatCount, 3u);

    viewer.Archive = &archive;
    viewer.PWFName = "VOICES.PWF";
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    if (GetParam().rows < 0) {
        EXPECT_EQ(Rows()->rowCount(), 0);
        EXPECT_TRUE(viewer.Label3->text().contains("Not a valid PWF sound collection"));
        return;
    }
    ASSERT_EQ(Rows()->rowCount(), GetParam().rows);

    // None of these sounds is a playable WAVE image: each play is refused.
    OutputEvents events;
    for (int row = 0; row < Rows()->rowCount(); ++row) {
        viewer.ListView1->selectionModel()->select(
            Rows()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        viewer.Play1->trigger();
    }
    EXPECT_TRUE(events.WaitFor(SoundOutputEvent::NotPlayed, Rows()->rowCount()));

    viewer.ListView1->selectAll();
    // The folder dialog, then the report of the refused names, if any.
    std::unique_ptr<ModalAnswer> report;
    ModalAnswer answer([&](QDialog& dialog) {
        ASSERT_EQ(&dialog, &folderDialog);
        folderDialog.DirectoryListBox1->SetDirectory(Native(target.Path()));
        report = std::make_unique<ModalAnswer>([](QDialog& box) { box.accept(); });
        QTest::mouseClick(folderDialog.Button1, Qt::LeftButton);
    });
    // A sound that the collection does not hold in full ends the command with
    // the read error, which the program's error report shows.
    bool readError = false;
    try {
        viewer.Exportselectedtotobweselecteddir1->trigger();
    } catch (const EReadError& error) {
        EXPECT_STREQ(error.what(), "Stream read error");
        readError = true;
    }
    EXPECT_TRUE(answer.Seen());
    if (readError)
        EXPECT_TRUE(fs::is_empty(target.Path())) << "a partial sound file";
    // Whatever was written is a plain file inside the chosen folder, and the
    // game folder holds nothing new.
    for (const auto& file : fs::directory_iterator(target.Path()))
        EXPECT_TRUE(file.is_regular_file()) << file.path();
    std::vector<std::string> gameFiles;
    for (const auto& file : fs::directory_iterator(game.Path()))
        gameFiles.push_back(file.path().filename().string());
    EXPECT_EQ(gameFiles, std::vector<std::string>{"SHvg.PFF"});
    archive.Close();
    EXPECT_EQ(ReadFileBytes(game.Path() / "SHvg.PFF"), writer.Build());
}

INSTANTIATE_TEST_SUITE_P(SoundViewer, HostileViewer, ::testing::ValuesIn(HostileViewerCases),
                         [](const auto& info) { return std::string(info.param.name); });
