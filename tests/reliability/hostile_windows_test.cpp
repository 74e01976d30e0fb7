// Hostile sound collections through the sound collection viewer, and hostile
// archives through the main window and every window it opens, used as a user
// would: the rows show, every row plays or is viewed (or is refused), exports
// and extractions stay inside the chosen folder, and the archives stay as
// they were.
#include "archive/unit_tPFFFile.h"
#include "browser/entry_model.h"
#include "browser/form_pffbrowser.h"
#include "format_writers.h"
#include "hostile_cases.h"
#include "missions/form_MissionManager.h"
#include "platform/ansi_text.h"
#include "platform/application.h"
#include "platform/errors.h"
#include "shell/form_main.h"
#include "shell/program.h"
#include "sound/form_PWFedit.h"
#include "sound_test_support.h"
#include "terrain/form_selterrain.h"
#include "widgets/form_SelectXtractdir.h"
#include "window_test_support.h"
#include "writers.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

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

// What a DialogCloser does with the question about a file already there
// (closing it skips the file).
enum class ExistingFiles { Skip, Replace };

// Closes every modal dialog that shows (a viewer, a message) while it lives,
// and remembers the object names of those it closed.
class DialogCloser {
public:
    explicit DialogCloser(ExistingFiles existing = ExistingFiles::Skip) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, existing] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                closed << dialog->objectName();
                auto* replace = dialog->findChild<QPushButton*>(QStringLiteral("Replace1"));
                if (existing == ExistingFiles::Replace &&
                    dialog->objectName() == QLatin1String("ExistingFile1") && replace)
                    replace->click();
                else
                    dialog->reject();
            }
        });
        timer_.start();
    }
    QStringList closed;

private:
    QTimer timer_;
};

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
    // The folder dialog, then the question about a sound that cannot be
    // written (answered Stop) and the list of what was not written, if any.
    std::unique_ptr<DialogCloser> reports;
    ModalAnswer answer([&](QDialog& dialog) {
        ASSERT_EQ(&dialog, &folderDialog);
        folderDialog.DirectoryListBox1->SetDirectory(Native(target.Path()));
        reports = std::make_unique<DialogCloser>();
        QTest::mouseClick(folderDialog.Button1, Qt::LeftButton);
    });
    viewer.Exportselectedtotobweselecteddir1->trigger();
    EXPECT_TRUE(answer.Seen());
    ASSERT_NE(reports, nullptr);
    // A sound that the collection does not hold in full is named in the
    // question; stopped there, the export leaves no partial file.
    if (reports->closed.contains("WriteFailure1")) {
        EXPECT_TRUE(fs::is_empty(target.Path())) << "a partial sound file";
    }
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

// --- hostile archives through the main window --------------------------------

namespace {

enum class ArchiveRole { Main, Terrain };

struct WindowCase {
    std::string name;
    std::function<std::string()> bytes;
    ArchiveRole role;
};

void PrintTo(const WindowCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<WindowCase> WindowCases(ArchiveRole role) {
    std::vector<WindowCase> cases;
    for (const HostileArchive& hostile : HostileArchiveCases())
        cases.push_back({hostile.name, hostile.bytes, role});
    const PffWriter small = SmallArchive();
    const std::string whole = small.Build();
    for (const size_t length : TellingCutLengths(small))
        cases.push_back({"SmallArchiveCutTo" + std::to_string(length),
                         [whole, length] { return whole.substr(0, length); }, role});
    return cases;
}

// The game folder's files, by name, with their bytes.
std::map<std::string, std::string> FolderFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] =
            entry.is_regular_file() ? ReadFileBytes(entry.path()) : std::string("<not a file>");
    return files;
}

class GameWindows : public ::testing::Test {
protected:
    GameWindows() : here(startFolder.Path()), prefix("WINEPREFIX", winePrefix.Path().string()) {
        previousSink = SetErrorReportSink([this](const QString& m) { errors << m; });
    }
    ~GameWindows() override { SetErrorReportSink(previousSink); }

    void WriteGame(const std::string& mainBytes, const std::string& terrainBytes) {
        WriteFileBytes(game.Path() / "SHvg.PFF", mainBytes);
        WriteFileBytes(game.Path() / "TERRAINS.PFF", terrainBytes);
        original = FolderFiles(game.Path());
    }

    // A command run from the menu: a failure ends it with an error, which the
    // program reports as the event loop would.
    template <typename Command> void Run(Command command) {
        try {
            command();
        } catch (const Exception& error) {
            errors << QString::fromUtf8(error.what());
        }
    }

    void StartMainWindow() {
        TForm1* form = windows.MainForm();
        form->StartFolder = game.Path().string();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        form->BrowsePFFcontents1->trigger();
        ASSERT_TRUE(Browser().isVisible());
    }

    Tfrm_pffbrowser& Browser() { return *windows.MainForm()->frm_pffbrowser; }
    const EntryListModel& Model() {
        return *static_cast<const EntryListModel*>(Browser().ListView1->model());
    }
    uint32_t ListedRecords() {
        uint32_t count = 0;
        for (const tPFFFile* archive :
             {windows.MainForm()->MainArchive.get(), windows.MainForm()->TerrainArchive.get()})
            count += archive->IsOpen() ? archive->FatCount : 0;
        return count;
    }

    void ClickEveryHeader() {
        QHeaderView* header = Browser().ListView1->header();
        for (int column = 0; column < ColCount; ++column) {
            const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
            const int rows = Browser().RowCount();
            for (int row = 1; row < rows && row < 10000; ++row)
                ASSERT_LE(Browser().ListView1Compare(row - 1, row), 0)
                    << "sorted by " << Browser().SortKey << ", row " << row;
        }
    }

    void FilterAndClear() {
        Browser().Findentries1->trigger();
        QTest::keyClicks(Browser().FindEdit1, "*.*");
        for (int row = 0; row < Browser().RowCount() && row < 10000; ++row)
            EXPECT_NE(Browser().Record(row).Name.find('.'), std::string::npos);
        QTest::keyClick(Browser().FindEdit1, Qt::Key_Escape);
        EXPECT_EQ(Browser().RowCount(), static_cast<int>(ListedRecords()));
    }

    // Extracts every row into out: whatever lands there is a complete entry.
    void ExtractAll() {
        Browser().Selectall1->trigger();
        // The reports are closed as they come; on a busy machine a progress
        // dialog could be closed too, which cancels the extraction.
        Browser().ProgressDelayMs = std::numeric_limits<int>::max();
        Tfrm_selectXtractdir& picker = *Browser().frm_selectXtractdir;
        std::unique_ptr<DialogCloser> reports;
        ModalAnswer pick([&](QDialog&) {
            picker.DirectoryListBox1->SetDirectory(Native(out.Path()));
            // A later row of a name asks about the earlier row's file: it
            // replaces it, so that the last row of each name stays.
            reports = std::make_unique<DialogCloser>(ExistingFiles::Replace);
            QTest::mouseClick(picker.Button1, Qt::LeftButton);
        });
        Run([&] { Browser().Extract1->trigger(); });
        EXPECT_TRUE(pick.Seen());

        // Each file holds the entry of the last row of exactly its name, in
        // the order the rows stand (the headers clicked before sorted them).
        // The rows of one record (a run of zero records) are alike, so each
        // record is looked at once, at its first row.
        std::map<std::string, uint32_t> sizes;
        for (int row = 0; row < Browser().RowCount();) {
            const TviewableRec record = Browser().Record(row);
            // Files carry the names in UTF-8.
            sizes[AnsiToUtf8(record.Name)] = record.Size;
            const uint32_t index = Model().RecordIndex(row);
            row = Model().RowOfRecord(index) + static_cast<int>(Model().RowsOfRecord(index));
        }
        for (const auto& file : fs::directory_iterator(out.Path())) {
            ASSERT_TRUE(file.is_regular_file()) << file.path();
            const std::string name = file.path().filename().string();
            ASSERT_TRUE(sizes.count(name)) << "not an entry's name: " << name;
            EXPECT_EQ(file.file_size(), sizes[name]) << "a partial file: " << name;
        }
    }

    // Enter on one row of each record: the viewer of its type opens (and is
    // closed) or the command ends with an error.
    void ViewEveryRecord() {
        DialogCloser closer;
        OutputEvents events;
        const int rows = Browser().RowCount();
        for (int row = 0; row < rows;) {
            const uint32_t record = Model().RecordIndex(row);
            QAbstractItemView* list = Browser().ListView1;
            const QModelIndex index = list->model()->index(row, 0);
            list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Return);
            row = Model().RowOfRecord(record) + static_cast<int>(Model().RowsOfRecord(record));
        }
        viewersClosed = closer.closed;
    }

    // The row of list that shows the mission file caption of archive pff, or -1.
    static int RowOfMission(QTreeView* list, const QString& caption, const QString& pff) {
        QAbstractItemModel* rows = list->model();
        for (int row = 0; row < rows->rowCount(); ++row)
            if (rows->index(row, 0).data().toString() == caption &&
                rows->index(row, 3).data().toString() == pff)
                return row;
        return -1;
    }

    static void SelectRow(QTreeView* list, int row) {
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect |
                                           QItemSelectionModel::Rows);
    }

    void ManageMissions() {
        Tfrm_missionmanager& manager = *windows.MainForm()->frm_missionmanager;
        ModalAnswer answer([&](QDialog&) {
            QTest::mouseClick(manager.Button1, Qt::LeftButton);
            // The first mission of each list moved across and back again:
            // its marker is as it was.
            for (QTreeView* list : {manager.ListView1, manager.ListView2}) {
                if (list->model()->rowCount() == 0)
                    continue;
                const QString caption = list->model()->index(0, 0).data().toString();
                const QString pff = list->model()->index(0, 3).data().toString();
                const bool down = list == manager.ListView1;
                QTreeView* other = down ? manager.ListView2 : manager.ListView1;
                DialogCloser messages;
                SelectRow(list, 0);
                QTest::mouseClick(down ? manager.Image2 : manager.Image1, Qt::LeftButton);
                const int moved = RowOfMission(other, caption, pff);
                if (moved < 0)
                    continue; // refused: it stays where it was
                SelectRow(other, moved);
                QTest::mouseClick(down ? manager.Image1 : manager.Image2, Qt::LeftButton);
                EXPECT_GE(RowOfMission(list, caption, pff), 0) << caption.toStdString();
            }
            QTest::mouseClick(manager.Button2, Qt::LeftButton);
        });
        Run([&] { windows.MainForm()->DeActivatemissions1->trigger(); });
        EXPECT_TRUE(answer.Seen());
    }

    void ChooseTerrain() {
        Tfrm_chooseterrain& chooser = *windows.MainForm()->frm_chooseterrain;
        ModalAnswer answer([&](QDialog&) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !chooser.Filling(); }, 20000));
            chooser.Cancel1->trigger();
        });
        Run([&] { windows.MainForm()->Browselandscapes1->trigger(); });
        EXPECT_TRUE(answer.Seen());
    }

    void ExpectNothingChanged() {
        windows.MainForm()->MainArchive->Close();
        windows.MainForm()->TerrainArchive->Close();
        EXPECT_EQ(FolderFiles(game.Path()), original);
        EXPECT_TRUE(fs::is_empty(startFolder.Path()));
        for (const QString& error : errors)
            EXPECT_FALSE(error.trimmed().isEmpty()) << "an error without words";
    }

    TempDir startFolder, winePrefix, game, out;
    ScopedCurrentFolder here;
    ScopedEnv prefix;
    WindowSet windows;
    std::map<std::string, std::string> original;
    QStringList errors, viewersClosed;
    ErrorReportSink previousSink;
};

class HostileGame : public GameWindows, public ::testing::WithParamInterface<WindowCase> {};

} // namespace

TEST_P(HostileGame, EveryWindowShowsItOrRefusesItWithoutHarm) {
    const WindowCase& c = GetParam();
    const std::string good = SmallArchive().Build();
    if (c.role == ArchiveRole::Main)
        WriteGame(c.bytes(), good);
    else
        WriteGame(good, c.bytes());
    ASSERT_NO_FATAL_FAILURE(StartMainWindow());
    for (const tPFFFile* archive :
         {windows.MainForm()->MainArchive.get(), windows.MainForm()->TerrainArchive.get()})
        if (!archive->IsOpen()) {
            EXPECT_FALSE(OpenStatusText(archive->LastOpenStatus()).empty());
        }
    EXPECT_EQ(Browser().RowCount(), static_cast<int>(ListedRecords()));

    ASSERT_NO_FATAL_FAILURE(ClickEveryHeader());
    FilterAndClear();
    ASSERT_NO_FATAL_FAILURE(ExtractAll());
    ViewEveryRecord();
    ManageMissions();
    ChooseTerrain();
    ExpectNothingChanged();
}

INSTANTIATE_TEST_SUITE_P(AsMainArchive, HostileGame,
                         ::testing::ValuesIn(WindowCases(ArchiveRole::Main)),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(AsTerrainArchive, HostileGame,
                         ::testing::ValuesIn(WindowCases(ArchiveRole::Terrain)),
                         [](const auto& info) { return info.param.name; });

namespace {

class GameOnDisk : public GameWindows {};

} // namespace

// Another program holds the main archive: it shows as closed, with the reason,
// and the browser lists the terrain archive alone.
TEST_F(GameOnDisk, AnArchiveLockedByAnotherProgramShowsClosedWithTheReason) {
    WriteGame(SmallArchive().Build(), SmallArchive().Build());
    LockingProcess locker((game.Path() / "SHvg.PFF").string());
    ASSERT_TRUE(locker.Locked());
    ASSERT_NO_FATAL_FAILURE(StartMainWindow());
    EXPECT_EQ(windows.MainForm()->Label4->text(), "CLOSED");
    EXPECT_TRUE(windows.MainForm()->Label4->toolTip().contains("in use by another program"))
        << windows.MainForm()->Label4->toolTip().toStdString();
    EXPECT_EQ(windows.MainForm()->Label5->text(), "OPEN");
    EXPECT_EQ(Browser().RowCount(), 5);
    for (int row = 0; row < Browser().RowCount(); ++row)
        EXPECT_EQ(Browser().Record(row).SourcePFF, TerrainSourceLabel);
    ASSERT_NO_FATAL_FAILURE(ClickEveryHeader());
    ASSERT_NO_FATAL_FAILURE(ExtractAll());
    ViewEveryRecord();
    ManageMissions();
    ChooseTerrain();
    ExpectNothingChanged();
}

// A new file renamed over the main archive while the browser shows it: the
// extraction reads the archive as it was opened.
TEST_F(GameOnDisk, AnArchiveReplacedOnDiskIsReadAsItWasOpened) {
    const PffWriter opened = SmallArchive();
    WriteGame(opened.Build(), PffHeader(0, 20));
    ASSERT_NO_FATAL_FAILURE(StartMainWindow());
    ASSERT_EQ(Browser().RowCount(), 5);

    PffWriter replacement;
    replacement.Add("SND001.WAV", std::string(3000, 'N')).Add("VOICE01.PWF", "new");
    replacement.WriteTo(game.Path() / "SHvg.new");
    fs::rename(game.Path() / "SHvg.new", game.Path() / "SHvg.PFF");
    original = FolderFiles(game.Path());

    ASSERT_NO_FATAL_FAILURE(ExtractAll());
    for (const PffEntry& entry : opened.Entries())
        EXPECT_EQ(ReadFileBytes(out.Path() / entry.name), entry.data) << entry.name;
    ViewEveryRecord();
    ExpectNothingChanged();
}
