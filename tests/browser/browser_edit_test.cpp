// Changing the archives from the browser: adding files (picked or dropped),
// replacing an entry's bytes, renaming and deleting entries, each on the
// record of the row it names, with the list and the other windows following
// the new table; a read-only archive turns the commands off and says why.
#include "browser/form_pffbrowser.h"
#include "core/archive_edit.h"
#include "core/entry_listing.h"
#include "format_writers.h"
#include "missions/form_MissionManager.h"
#include "ordinary_user.h"
#include "shell/form_main.h"
#include "shell/program.h"
#include "widgets/write_failures.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

using namespace shx;
using namespace shx::fixtures;
using namespace shx::testing;

namespace fs = std::filesystem;

namespace {

// Every record of an archive as "NAME=bytes", empty space as "<empty>".
std::vector<std::string> Contents(tPFFFile& archive) {
    std::vector<std::string> contents;
    // Records are numbered from 1 through StoredCount inclusive. A record with status 1 is listed
    // as "<empty>" in its own place and its bytes are not read, so a deleted entry keeps the
    // positions of the records after it, and expected lists can be compared index by index.
    for (uint32_t index = 1; index <= archive.StoredCount(); ++index) {
        uint32_t status, offset, size, attributes, gameAttr;
        std::string name;
        archive.GetEntry(index, status, offset, size, attributes, gameAttr, name);
        if (status == 1) {
            contents.push_back("<empty>");
            continue;
        }
        // The buffer is sized from the record's own size, and the read is skipped for a zero-size
        // entry, so such an entry yields just "NAME=" with nothing after it.
        std::string bytes(size, '\0');
        auto stream = tFilePartStream::CreateForIndex(&archive, index, 0);
        if (size > 0)
            stream->Read(bytes.data(), static_cast<int32_t>(size));
        contents.push_back(name + "=" + bytes);
    }
    return contents;
}

using Answer = std::function<void(QDialog&)>;

// The status line's word on the backup the first change of an archive makes.
std::string Kept(const fs::path& archive) {
    // Tests append this only where the change made the first backup of that archive. For a main
    // archive at /tmp/t/SHvg.PFF it yields "; the archive as it was is kept as
    // /tmp/t/SHvg.PFF.bak".
    return "; the archive as it was is kept as " + archive.string() + ".bak";
}

// Each test gets a new temporary folder holding two archives and a "files" folder for the files to
// add. The string and bool fields at the end are filled by the dialog answers while Run is going,
// and the test reads them after Run returns.
class BrowserEdit : public ::testing::Test {
protected:
    void SetUp() override {
        // The files folder must exist before File writes into it.
        fs::create_directories(files);
        PffWriter mainWriter;
        // The two DUP.TXT records let tests tell the chosen record apart from the first record of
        // that name. The 1 on GONE.BIN makes it empty space, which Contents shows as "<empty>" and
        // the list shows as "<Empty space>". The records are, in order, ONE.TXT, TWO.WAV, DUP.TXT,
        // DUP.TXT and the empty space, which is the list's row 4 while the list is unsorted.
        mainWriter.Add("ONE.TXT", "one")
            .Add("TWO.WAV", "twotwo")
            .Add("DUP.TXT", "first dup")
            .Add("DUP.TXT", "second dup")
            .Add("GONE.BIN", "", 1);
        // The file is named SHvg.PFF, yet the titles, labels and status lines below name it SHVG
        // in capitals.
        mainWriter.WriteTo(MainPath());
        PffWriter terrainWriter;
        terrainWriter.Add("LAND.TRN", "land");
        terrainWriter.WriteTo(TerrainPath());
    }

    fs::path MainPath() const { return dir.Path() / "SHvg.PFF"; }
    fs::path TerrainPath() const { return dir.Path() / "TERRAINS.PFF"; }

    // An archive is opened here only if the test has not opened it already, so a test can call
    // OpenForReading first and the browser then sees a read-only archive. The browser keeps
    // pointers to these fields, which are declared before it and so are destroyed after it.
    void Show() {
        if (!main.IsOpen())
            main.Open(MainPath().string());
        if (!terrain.IsOpen())
            terrain.Open(TerrainPath().string());
        browser.MainArchive = &main;
        browser.TerrainArchive = &terrain;
        browser.show();
        browser.activateWindow();
        // The tests send key clicks and shortcuts, which reach the list only once the window is
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&browser));
    }

    fs::path File(const std::string& name, const std::string& bytes) {
        // The file is written under the files folder, and its full path is returned for the dialog
        // answers and the drops.
        WriteFileBytes(files / name, bytes);
        return files / name;
    }

    // The first list row with that caption and archive label, or -1.
    int RowOf(const std::string& name, const std::string& pff = MainSourceLabel,
              int skip = 0) const {
        // Because of short-circuit evaluation, skip is counted down only on rows whose caption and
        // archive both match. With RowOf("DUP.TXT", MainSourceLabel, 1), the first DUP.TXT row
        // takes skip from 1 to 0 without matching, and the second returns because 0 == 0.
        for (int row = 0; row < browser.RowCount(); ++row)
            if (browser.RowText(row, ColName) == name && browser.RowText(row, ColPFF) == pff &&
                skip-- == 0)
                return row;
        // Select asserts that each row is not negative, so a name that is not found fails the test
        // there rather than selecting row -1.
        return -1;
    }
    // Gives one "NAME|ARCHIVE" string per row in list order, so the tests can check sorting,
    // filtering and rows turned into empty space.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int row = 0; row < browser.RowCount(); ++row)
            names.push_back(browser.RowText(row, ColName) + "|" + browser.RowText(row, ColPFF));
        return names;
    }
    std::vector<std::string> SelectedNames() const {
        std::vector<std::string> names;
        for (int row : browser.SelectedRows())
            names.push_back(browser.RowText(row, ColName) + "|" + browser.RowText(row, ColPFF));
        return names;
    }
    void Select(const std::vector<int>& rows) {
        // The old selection is cleared first, so an empty vector leaves nothing selected. Each row
        // is then added as a whole row, and setCurrentIndex also moves the current index, so the
        // last row given becomes the current one.
        QItemSelectionModel* selection = browser.ListView1->selectionModel();
        selection->clearSelection();
        for (int row : rows) {
            // A fatal assertion here only leaves this helper, which is why callers wrap Select in
            // ASSERT_NO_FATAL_FAILURE.
            ASSERT_GE(row, 0);
            selection->setCurrentIndex(browser.ListView1->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Returns the message the status bar shows now, which is empty once no message is set.
    std::string Status() const { return browser.StatusBar1->currentMessage().toStdString(); }

    // Runs the command, answering the dialogs it shows in turn; any other
    // dialog fails the test.
    void Run(const std::function<void()>& command, std::vector<Answer> answers) {
        // The count is taken before the answers move into ModalAnswers. An empty list therefore
        // asserts that the command shows no dialog at all.
        const size_t expected = answers.size();
        ModalAnswers modal(std::move(answers));
        command();
        EXPECT_EQ(modal.Seen(), expected) << "fewer dialogs than answers";
        EXPECT_TRUE(modal.Unexpected().isEmpty())
            << "unexpected: " << modal.Unexpected().join(' ').toStdString();
    }
    void PressInList(int key) {
        // The focus is set first, so the key arrives at the list as it would from the user, and
        // not at the find line.
        browser.ListView1->setFocus();
        QTest::keyClick(browser.ListView1, static_cast<Qt::Key>(key));
    }

    // Picks files in the file dialog of that object name; keeps its title.
    Answer PickFiles(const char* dialogName, const std::vector<fs::path>& picked) {
        // The picked paths are captured by value, because the answer runs later, when the caller's
        // vector may no longer exist. Setting the dialog's folder to the files folder lets bare
        // file names resolve there.
        return [this, dialogName, picked](QDialog& shown) {
            auto* dialog = qobject_cast<QFileDialog*>(&shown);
            ASSERT_NE(dialog, nullptr) << shown.objectName().toStdString();
            EXPECT_EQ(dialog->objectName(), dialogName);
            // Kept so the test can check which archive or entry the dialog named.
            dialogTitle = dialog->windowTitle().toStdString();
            dialog->setDirectory(Native(files));
            QStringList names;
            for (const fs::path& file : picked)
                names << QStringLiteral("\"%1\"").arg(QString::fromStdString(file.filename()));
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->setText(picked.size() == 1 ? QString::fromStdString(picked[0].filename())
                                             : names.join(QLatin1Char(' ')));
            shown.accept(); // as the dialog's own button does, through its checks
        };
    }
    // Reads a message box of that object name and presses a button.
    Answer ReadBox(const char* boxName, QMessageBox::StandardButton button = QMessageBox::Ok) {
        // The box's text and informative text are kept before the click, because clicking closes
        // the box. The default button is Ok, for boxes that only report.
        return [this, boxName, button](QDialog& shown) {
            auto* box = qobject_cast<QMessageBox*>(&shown);
            ASSERT_NE(box, nullptr) << shown.objectName().toStdString();
            EXPECT_EQ(box->objectName(), boxName);
            boxText = box->text().toStdString();
            boxDetails = box->informativeText().toStdString();
            QTest::mouseClick(box->button(button), Qt::LeftButton);
        };
    }
    // Types a name in the rename dialog and presses Ok or Cancel.
    Answer TypeName(const QString& name, bool ok = true) {
        // typedOver is read before anything is typed, so it holds the text the dialog opened with,
        // which is the entry's own name in the rename tests.
        return [this, name, ok](QDialog& shown) {
            EXPECT_EQ(shown.objectName(), "RenameDialog1");
            auto* edit = shown.findChild<QLineEdit*>(QStringLiteral("NewName1"));
            auto* problem = shown.findChild<QLabel*>(QStringLiteral("NameProblem1"));
            auto* okButton = shown.findChild<QPushButton*>(QStringLiteral("RenameOk1"));
            ASSERT_TRUE(edit && problem && okButton);
            typedOver = edit->text().toStdString();
            // The selection makes the typing replace the whole old name. For an empty name, one
            // Backspace deletes that selection and nothing more.
            edit->selectAll();
            // Typed where the keyboard has the keys; other characters come
            // as from an input method.
            bool keys = true;
            for (QChar c : name)
                keys = keys && c.unicode() < 0x80;
            if (name.isEmpty())
                QTest::keyClick(edit, Qt::Key_Backspace);
            else if (keys)
                QTest::keyClicks(edit, name);
            else
                edit->insert(name);
            // The problem label and the state of Ok are read after typing and before the dialog
            // closes, so they show what the dialog said about the typed name. Cancel, through
            // reject, lets a test see that verdict without making a change.
            problemText = problem->text().toStdString();
            okEnabled = okButton->isEnabled();
            if (ok)
                QTest::mouseClick(okButton, Qt::LeftButton);
            else
                shown.reject();
        };
    }

    TempDir dir;
    // Members are initialised in declaration order, so this path can only be built because dir is
    // declared above it.
    const fs::path files = dir.Path() / "files";
    // These are declared before browser, so they are destroyed after it, while its MainArchive and
    // TerrainArchive pointers still point at them.
    tPFFFile main;
    tPFFFile terrain;
    Tfrm_pffbrowser browser;
    // Written by the answers from PickFiles, ReadBox and TypeName, and compared by the tests after
    // Run.
    std::string dialogTitle, boxText, boxDetails, typedOver, problemText;
    bool okEnabled = false;
};

// --- adding -------------------------------------------------------------------

TEST_F(BrowserEdit, AddFilesPutsThePickedFilesIntoTheMainArchiveWhenNoRowIsSelected) {
    ASSERT_NO_FATAL_FAILURE(Show());
    const fs::path a = File("NEW1.TXT", "new one"), b = File("new2.wav", "RIFFnew");
    EXPECT_TRUE(browser.AddFiles1->isEnabled());
    // With no row selected, the added files go to the main archive.
    Run([&] { browser.AddFiles1->trigger(); }, {PickFiles("AddFilesDialog1", {a, b})});

    EXPECT_EQ(dialogTitle, "Add files to SHVG");
    // The new entries are appended after all five existing records, after the empty space too,
    // which is not reused. The second name keeps the lower case it was picked with.
    EXPECT_EQ(Contents(main),
              (std::vector<std::string>{"ONE.TXT=one", "TWO.WAV=twotwo", "DUP.TXT=first dup",
                                        "DUP.TXT=second dup", "<empty>", "NEW1.TXT=new one",
                                        "new2.wav=RIFFnew"}));
    EXPECT_EQ(Contents(terrain), (std::vector<std::string>{"LAND.TRN=land"}));
    // The list shows the new table at once, the added rows chosen.
    EXPECT_EQ(browser.RowCount(), 8);
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"NEW1.TXT|SHVG", "new2.wav|SHVG"}));
    // 14 bytes is "new one" (7 bytes) plus "RIFFnew" (7 bytes).
    EXPECT_EQ(Status(), "Added 2 files (14 bytes) to SHVG" + Kept(MainPath()));

    // The file itself holds the change.
    main.Close();
    main.Open(MainPath().string());
    EXPECT_EQ(main.FatCount, 7u);
    EXPECT_EQ(Contents(main).back(), "new2.wav=RIFFnew");
}

TEST_F(BrowserEdit, AddFilesGoesToTheArchiveOfTheSelectedRow) {
    ASSERT_NO_FATAL_FAILURE(Show());
    const fs::path hills = File("HILLS.TRN", "hills");
    // The selected row's archive decides the target, so both the dialog title and the new entry go
    // to TERRAINS.
    ASSERT_NO_FATAL_FAILURE(Select({RowOf("LAND.TRN", TerrainSourceLabel)}));
    Run([&] { browser.AddFiles1->trigger(); }, {PickFiles("AddFilesDialog1", {hills})});

    EXPECT_EQ(dialogTitle, "Add files to TERRAINS");
    EXPECT_EQ(Contents(terrain), (std::vector<std::string>{"LAND.TRN=land", "HILLS.TRN=hills"}));
    // The main archive still has its five records.
    EXPECT_EQ(Contents(main).size(), 5u);
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"HILLS.TRN|TERRAINS"}));
}

TEST_F(BrowserEdit, AFileTheArchiveRefusesLeavesItAsItWasAndSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(Show());
    const std::string before = ReadFileBytes(MainPath());
    const fs::path fits = File("FITS.TXT", "x"), tooLong = File("MUCH_TOO_LONG.TXT", "long");
    // FITS.TXT alone would fit, but the archive refuses MUCH_TOO_LONG.TXT. The whole batch is then
    // refused, so neither file is added.
    Run([&] { browser.AddFiles1->trigger(); },
        {PickFiles("AddFilesDialog1", {fits, tooLong}), ReadBox("EditRefused1")});

    EXPECT_NE(boxText.find("SHVG was not changed."), std::string::npos) << boxText;
    EXPECT_NE(boxText.find("MUCH_TOO_LONG.TXT"), std::string::npos) << boxText;
    // Comparing the file byte for byte shows that nothing at all was written to it, not even the
    // file that fit.
    EXPECT_EQ(ReadFileBytes(MainPath()), before);
    EXPECT_EQ(Contents(main).size(), 5u);
    // 6 rows are the main archive's five records and the terrain archive's one, as before the
    // command.
    EXPECT_EQ(browser.RowCount(), 6);
}

// A file named as an entry that is there (ASCII case ignored): the user
// replaces that entry's bytes, leaves the file out, or adds nothing.
struct PresentNameCase {
    // Gives the name of the generated test.
    const char* Label;
    // The button pressed in the AddExisting1 box.
    QMessageBox::StandardButton Answer;
    std::vector<std::string> After; // the main archive's entries afterwards
    const char* Status;             // the status line's first words
};
// gtest prints a parameter through PrintTo in its messages, so a failure names the case by its
// label and does not dump the struct's bytes.
void PrintTo(const PresentNameCase& c, std::ostream* out) {
    *out << c.Label;
}

class AddingAPresentName : public BrowserEdit,
                           public ::testing::WithParamInterface<PresentNameCase> {};

TEST_P(AddingAPresentName, IsAskedAbout) {
    ASSERT_NO_FATAL_FAILURE(Show());
    const std::vector<std::string> before = Contents(main);
    // one.txt differs from ONE.TXT only in letter case, so it counts as a name the archive already
    // holds.
    const fs::path fits = File("FITS.TXT", "x"), taken = File("one.txt", "other one");
    Run([&] { browser.AddFiles1->trigger(); },
        {PickFiles("AddFilesDialog1", {fits, taken}), ReadBox("AddExisting1", GetParam().Answer)});
    // The question names the file as it was picked, in lower case.
    EXPECT_EQ(boxText, "SHVG holds an entry of that name already: one.txt.");

    // An After entry that starts with "ONE.TXT=" stands for record 1 replaced in place, keeping
    // its stored name, and every other entry is appended. For Replace this gives "ONE.TXT=other
    // one", then the four untouched records, then "FITS.TXT=x".
    std::vector<std::string> expected = before;
    for (const std::string& entry : GetParam().After)
        if (entry.rfind("ONE.TXT=", 0) == 0)
            expected.front() = entry;
        else
            expected.push_back(entry);
    EXPECT_EQ(Contents(main), expected);
    // rfind(prefix, 0) == 0 tests whether the status starts with the prefix. The Cancel case's
    // empty prefix matches any status, so that case checks only the contents.
    EXPECT_EQ(Status().rfind(GetParam().Status, 0), 0u) << Status();
}

TEST_F(BrowserEdit, AddingOnlyPresentNamesIsReportedAsAReplace) {
    Show();
    const fs::path taken = File("one.txt", "other one");
    Run([&] { browser.AddFiles1->trigger(); },
        {PickFiles("AddFilesDialog1", {taken}), ReadBox("AddExisting1", QMessageBox::Yes)});
    // 9 bytes is "other one". When no file was added, the status speaks only of a replacement.
    EXPECT_EQ(Status().rfind("Replaced 1 entry (9 bytes) in SHVG", 0), 0u) << Status();
}

// The file dialogs open in the archive's folder, then where the last file
// was taken from; never in the program's working folder.
TEST_F(BrowserEdit, TheFileDialogsStartInTheArchivesFolderThenInTheLastOne) {
    Show();
    QString started;
    // The answer writes the folder the dialog opened in through a reference to started, then
    // rejects the dialog, so nothing is added.
    const auto startsIn = [&](const char* name) -> Answer {
        return [&started, name](QDialog& shown) {
            EXPECT_EQ(shown.objectName(), name);
            started = qobject_cast<QFileDialog*>(&shown)->directory().absolutePath();
            shown.reject();
        };
    };
    Run([&] { browser.AddFiles1->trigger(); }, {startsIn("AddFilesDialog1")});
    // The first dialog opens in the folder that holds the main archive, which is the temporary
    // folder.
    EXPECT_EQ(started.toStdString(), MainPath().parent_path().string());

    const fs::path a = File("NEW1.TXT", "new one");
    Run([&] { browser.AddFiles1->trigger(); }, {PickFiles("AddFilesDialog1", {a})});
    Run([&] { browser.AddFiles1->trigger(); }, {startsIn("AddFilesDialog1")});
    // After picking NEW1.TXT from the files folder, the next dialog opens there.
    EXPECT_EQ(started.toStdString(), a.parent_path().string());
}

// Replace reports 10 bytes, the 9 bytes of "other one" plus the 1 byte of "x". SkipThose adds only
// FITS.TXT. Cancel adds nothing, so After is empty and the contents must equal those before the
// command.
INSTANTIATE_TEST_SUITE_P(
    Answers, AddingAPresentName,
    ::testing::Values(PresentNameCase{"Replace",
                                      QMessageBox::Yes,
                                      {"ONE.TXT=other one", "FITS.TXT=x"},
                                      "Added 1 file and replaced 1 entry (10 bytes) in SHVG"},
                      PresentNameCase{"SkipThose",
                                      QMessageBox::No,
                                      {"FITS.TXT=x"},
                                      "Added 1 file (1 byte) to SHVG"},
                      PresentNameCase{"Cancel", QMessageBox::Cancel, {}, ""}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST_F(BrowserEdit, AnArchiveThatCannotBeChangedIsNamedWithTheSystemsWords) {
    // The header counts five records; the file holds two.
    WriteFileBytes(MainPath(), PffHeader(5, 20) + PffRecord(0, 92, 1, 0, "A.TXT", 0, 0) +
                                   PffRecord(0, 93, 1, 0, "B.TXT", 0, 0) + "ab");
    ASSERT_NO_FATAL_FAILURE(Show());
    const std::string before = ReadFileBytes(MainPath());
    const fs::path added = File("C.TXT", "c");
    // AddFiles is called with the archive directly, so the only dialog is the refusal. Its text
    // carries the core's reason after the first line.
    Run([&] { browser.AddFiles(&main, {Native(added)}); }, {ReadBox("EditRefused1")});

    EXPECT_EQ(boxText, "SHVG was not changed.\n\n" + MainPath().string() +
                           ": the table of 5 records ends at byte 200, past the end of the file "
                           "(94 bytes); the archive is damaged and is left unchanged (shxtool "
                           "check " +
                           MainPath().string() + " lists what is wrong)");
    EXPECT_EQ(ReadFileBytes(MainPath()), before);
    // The list shows each of the header's five records as a row, even though the file holds only
    // two of them.
    EXPECT_EQ(browser.RowCount(), 5 + 1); // and the terrain archive's

    // The rows of the zero records (after the record the entries' bytes
    // make) hold no entry to rename or delete.
    ASSERT_EQ(browser.RowText(4, ColName), "");
    ASSERT_NO_FATAL_FAILURE(Select({4}));
    // Both the tooltip and the disabled state come from the record itself, not from the number of
    // rows selected.
    EXPECT_FALSE(browser.Rename1->isEnabled());
    EXPECT_EQ(browser.Rename1->toolTip(), "The record holds no entry");
    EXPECT_FALSE(browser.Delete1->isEnabled());
    // Each archive is its own change: the terrain archive's is made, the
    // main archive's refused.
    browser.Selectall1->trigger();
    // The question comes once for both archives, and the refusal of the damaged main archive comes
    // after it.
    Run([&] { browser.Delete1->trigger(); },
        {ReadBox("DeleteQuestion1", QMessageBox::Yes), ReadBox("EditRefused1")});
    EXPECT_EQ(ReadFileBytes(MainPath()), before);
    EXPECT_EQ(Contents(terrain), (std::vector<std::string>{"<empty>"}));
    // The status names only the archive that changed, and only its backup.
    EXPECT_EQ(Status(), "Deleted 1 entry from TERRAINS" + Kept(TerrainPath()));
}

// --- dropping files on the list ---------------------------------------------------

class DroppedFiles : public BrowserEdit {
protected:
    // Drags the files over the list to the point and drops them there; tells
    // whether the list took the drag and the drop.
    struct Outcome {
        // Entered and Moved say whether the list accepted the drag; Dropped is true only when the
        // drop was accepted as a copy.
        bool Entered, Moved, Dropped;
    };
    // The list gets enter, move and drop in that order, as during a real drag, and each event is
    // sent straight to the viewport and handled before sendEvent returns. With asText set, the
    // data holds only text and no file URLs.
    Outcome Drop(const QPoint& at, const std::vector<fs::path>& dropped, bool asText = false) {
        QMimeData data;
        QList<QUrl> urls;
        for (const fs::path& file : dropped)
            urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
        if (asText)
            data.setText(QStringLiteral("NOT.TXT"));
        else
            data.setUrls(urls);
        QWidget* viewport = browser.ListView1->viewport();
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        QDropEvent drop(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &drop);
        const Outcome outcome{enter.isAccepted(), move.isAccepted(),
                              drop.isAccepted() && drop.dropAction() == Qt::CopyAction};
        // Lets the events posted while the drop was handled be processed before the caller checks
        // the archives, the list and the status line.
        QTest::qWait(50);
        return outcome;
    }
    QPoint OnRow(int row) const {
        // Gives the centre of the row's first cell, in viewport coordinates, as the drag events
        // expect.
        return browser.ListView1->visualRect(browser.ListView1->model()->index(row, 0)).center();
    }
    // A point 5 pixels above the viewport's bottom edge, which the tests use as a place below the
    // last row.
    QPoint BelowTheRows() const { return {20, browser.ListView1->viewport()->height() - 5}; }
};

TEST_F(DroppedFiles, OnARowTheyGoToThatRowsArchive) {
    ASSERT_NO_FATAL_FAILURE(Show());
    const fs::path a = File("PEAK.TRN", "peak"), b = File("VALE.TRN", "vale");
    // The selection does not matter: the row under the pointer does.
    ASSERT_NO_FATAL_FAILURE(Select({RowOf("ONE.TXT")}));
    Outcome outcome{};
    // The empty answer list asserts that dropping asks nothing.
    Run([&] { outcome = Drop(OnRow(RowOf("LAND.TRN", TerrainSourceLabel)), {a, b}); }, {});
    EXPECT_TRUE(outcome.Entered);
    EXPECT_TRUE(outcome.Moved);
    EXPECT_TRUE(outcome.Dropped);
    EXPECT_EQ(Contents(terrain),
              (std::vector<std::string>{"LAND.TRN=land", "PEAK.TRN=peak", "VALE.TRN=vale"}));
    EXPECT_EQ(Contents(main).size(), 5u);
    // The dropped files become the selection, in place of the ONE.TXT row chosen before.
    EXPECT_EQ(SelectedNames(),
              (std::vector<std::string>{"PEAK.TRN|TERRAINS", "VALE.TRN|TERRAINS"}));
}

TEST_F(DroppedFiles, BelowTheRowsTheyGoToTheMainArchive) {
    // The bytes are read before Show, so they are the archive's bytes before any change.
    const std::string before = ReadFileBytes(MainPath());
    ASSERT_NO_FATAL_FAILURE(Show());
    const fs::path a = File("DROP.TXT", "dropped");
    Outcome outcome{};
    Run([&] { outcome = Drop(BelowTheRows(), {a}); }, {});
    EXPECT_TRUE(outcome.Dropped);
    EXPECT_EQ(Contents(main).back(), "DROP.TXT=dropped");
    EXPECT_EQ(Contents(terrain).size(), 1u);
    // 7 bytes is "dropped".
    EXPECT_EQ(Status(), "Added 1 file (7 bytes) to SHVG" + Kept(MainPath()));
    // The next change keeps that backup and has none to tell of.
    const fs::path next = File("NEXT.TXT", "next");
    Run([&] { Drop(BelowTheRows(), {next}); }, {});
    // 4 bytes is "next". No backup is named, because the one the first drop made is already there.
    EXPECT_EQ(Status(), "Added 1 file (4 bytes) to SHVG");
    // The backup still holds the bytes from before the first drop, not those from before the
    // second.
    EXPECT_EQ(ReadFileBytes(MainPath().string() + ".bak"), before);
}

TEST_F(DroppedFiles, TextThatNamesNoFilesIsNotTaken) {
    ASSERT_NO_FATAL_FAILURE(Show());
    const std::string before = ReadFileBytes(MainPath());
    Outcome outcome{};
    Run([&] { outcome = Drop(BelowTheRows(), {}, true); }, {});
    // Data with text but no file URLs is refused at the enter event, so no drop follows.
    EXPECT_FALSE(outcome.Entered);
    EXPECT_FALSE(outcome.Dropped);
    EXPECT_EQ(ReadFileBytes(MainPath()), before);
}

// --- replacing ----------------------------------------------------------------

TEST_F(BrowserEdit, ReplaceWithGivesTheSelectedRecordTheFilesBytesNotTheFirstOfItsName) {
    ASSERT_NO_FATAL_FAILURE(Show());
    const fs::path bytes = File("patch.bin", "patched bytes");
    // This is record 4, the second DUP.TXT, and the replacement must not go to record 3.
    const int second = RowOf("DUP.TXT", MainSourceLabel, 1);
    ASSERT_NO_FATAL_FAILURE(Select({second}));
    ASSERT_TRUE(browser.ReplaceWith1->isEnabled());
    Run([&] { browser.ReplaceWith1->trigger(); }, {PickFiles("ReplaceWithDialog1", {bytes})});

    EXPECT_EQ(dialogTitle, "Replace DUP.TXT in SHVG with");
    EXPECT_EQ(Contents(main),
              (std::vector<std::string>{"ONE.TXT=one", "TWO.WAV=twotwo", "DUP.TXT=first dup",
                                        "DUP.TXT=patched bytes", "<empty>"}));
    // The size column shows 13, the length of "patched bytes", on the same row, and the selection
    // stays on that row.
    EXPECT_EQ(browser.RowText(second, ColSize), "13");
    EXPECT_EQ(browser.SelectedRows(), std::vector<int>{second});
    EXPECT_EQ(Status(), "Replaced DUP.TXT in SHVG with patch.bin (13 bytes)" + Kept(MainPath()));
}

TEST_F(BrowserEdit, ReplaceAndRenameWantOneEntryRow) {
    ASSERT_NO_FATAL_FAILURE(Show());
    struct Case {
        const char* What;
        std::vector<int> Rows;
        const char* Why;
    };
    // Each case gives the reason the two commands show as both tooltip and status tip. Rows 0 and
    // 1 are ONE.TXT and TWO.WAV, and row 4 is the empty space, while the list is unsorted.
    const std::vector<Case> cases = {
        {"no row", {}, "Select the entry first"},
        {"two rows", {0, 1}, "Select only one entry"},
        {"empty space", {4}, "Empty space is not an entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_NO_FATAL_FAILURE(Select(c.Rows));
        for (QAction* action : {browser.ReplaceWith1, browser.Rename1}) {
            EXPECT_FALSE(action->isEnabled());
            EXPECT_EQ(action->toolTip().toStdString(), c.Why);
            EXPECT_EQ(action->statusTip().toStdString(), c.Why);
        }
    }
    // One entry row is enough to enable both commands.
    ASSERT_NO_FATAL_FAILURE(Select({1}));
    EXPECT_TRUE(browser.ReplaceWith1->isEnabled());
    EXPECT_TRUE(browser.Rename1->isEnabled());
}

// --- renaming -------------------------------------------------------------------

TEST_F(BrowserEdit, F2RenamesTheSelectedRecord) {
    ASSERT_NO_FATAL_FAILURE(Show());
    // Sorting first shows that the renamed row moves to its new place in the sort order and stays
    // selected there.
    browser.byName1->trigger(); // a sorted list stays sorted
    const int second = RowOf("DUP.TXT", MainSourceLabel, 1);
    ASSERT_NO_FATAL_FAILURE(Select({second}));
    Run([&] { PressInList(Qt::Key_F2); }, {TypeName(QStringLiteral("Four.txt"))});

    // The dialog opens on the record's own name.
    EXPECT_EQ(typedOver, "DUP.TXT");
    EXPECT_EQ(problemText, "");
    EXPECT_TRUE(okEnabled);
    // Only record 4 is renamed, and the new name keeps the letter case it was typed in.
    EXPECT_EQ(Contents(main),
              (std::vector<std::string>{"ONE.TXT=one", "TWO.WAV=twotwo", "DUP.TXT=first dup",
                                        "Four.txt=second dup", "<empty>"}));
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"Four.txt|SHVG"}));
    EXPECT_EQ(browser.SortKey, "Name");
    // In name order, "<Empty space>" comes before the entry names, and Four.txt sorts as row 2,
    // right after DUP.TXT.
    EXPECT_EQ(Names()[0], "<Empty space>|SHVG");
    EXPECT_EQ(Names()[2], "Four.txt|SHVG");
    EXPECT_EQ(Status(), "Renamed DUP.TXT in SHVG to Four.txt" + Kept(MainPath()));
}

struct BadName {
    const char* Case;
    // Given as UTF-8 bytes and turned into a QString with fromUtf8.
    const char* Typed; // UTF-8
};
void PrintTo(const BadName& name, std::ostream* out) {
    *out << name.Case;
}

class RenameRefusesTheName : public BrowserEdit, public ::testing::WithParamInterface<BadName> {};

TEST_P(RenameRefusesTheName, InWordsWhileItIsTypedAndChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(Show());
    const std::string before = ReadFileBytes(MainPath());
    ASSERT_NO_FATAL_FAILURE(Select({RowOf("TWO.WAV")}));
    const QString typed = QString::fromUtf8(GetParam().Typed);
    Run([&] { browser.Rename1->trigger(); }, {TypeName(typed, false)});

    // The expected text is built from EntryNameProblem, with its first letter made upper case and
    // a full stop added, so the dialog must use the core's wording. The assertion makes sure that
    // each case really is a name the core refuses.
    std::string expected = EntryNameProblem(typed.toStdString());
    ASSERT_FALSE(expected.empty());
    // The char is cast to unsigned char before toupper, because passing a negative char value to
    // toupper is undefined behaviour.
    expected[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(expected[0])));
    EXPECT_EQ(problemText, expected + ".");
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(ReadFileBytes(MainPath()), before);
}

// NotInTheCodePage is a non-ASCII character, so TypeName inserts it as an input method would
// instead of typing it as keys.
INSTANTIATE_TEST_SUITE_P(Names, RenameRefusesTheName,
                         ::testing::Values(BadName{"Empty", ""},
                                           BadName{"TooLong", "THIRTEEN.TXTX"},
                                           BadName{"Folder", "sub/ONE.TXT"},
                                           BadName{"NotInTheCodePage", "\xe5\x90\x8d.TXT"}),
                         [](const ::testing::TestParamInfo<BadName>& info) {
                             return std::string(info.param.Case);
                         });

// The dialog opens on the entry's own name; Ok waits for another one, and a
// change of letter case alone is another name.
TEST_F(BrowserEdit, RenameWantsANameOtherThanTheEntrysOwn) {
    ASSERT_NO_FATAL_FAILURE(Show());
    const std::string before = ReadFileBytes(MainPath());
    ASSERT_NO_FATAL_FAILURE(Select({RowOf("TWO.WAV")}));
    // Typing the entry's own name again leaves Ok off without showing a problem.
    Run([&] { browser.Rename1->trigger(); }, {TypeName(QStringLiteral("TWO.WAV"), false)});
    EXPECT_EQ(typedOver, "TWO.WAV");
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(problemText, "");
    EXPECT_EQ(ReadFileBytes(MainPath()), before);

    // A change of letter case alone turns Ok on. Cancel is pressed, so the file is still
    // unchanged.
    Run([&] { browser.Rename1->trigger(); }, {TypeName(QStringLiteral("two.wav"), false)});
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(ReadFileBytes(MainPath()), before);
}

TEST_F(BrowserEdit, ANameAnotherEntryHoldsIsRefusedByTheArchive) {
    ASSERT_NO_FATAL_FAILURE(Show());
    const std::string before = ReadFileBytes(MainPath());
    ASSERT_NO_FATAL_FAILURE(Select({RowOf("TWO.WAV")}));
    // The dialog lets one.TXT through, and the archive then refuses it, because letter case is
    // ignored when names are compared there.
    Run([&] { browser.Rename1->trigger(); },
        {TypeName(QStringLiteral("one.TXT")), ReadBox("EditRefused1")});
    EXPECT_EQ(boxText,
              "SHVG was not changed.\n\n\"one.TXT\": the archive holds entry 1 (ONE.TXT) already");
    EXPECT_EQ(ReadFileBytes(MainPath()), before);
    // The row keeps its old name after the refusal.
    EXPECT_EQ(browser.RowText(RowOf("TWO.WAV"), ColName), "TWO.WAV");
}

// --- deleting -------------------------------------------------------------------

TEST_F(BrowserEdit, DelAsksNamingTheEntriesAndYesMakesThemEmptySpace) {
    ASSERT_NO_FATAL_FAILURE(Show());
    // The empty space already is; it is neither named nor removed again.
    ASSERT_NO_FATAL_FAILURE(Select({RowOf("ONE.TXT"), RowOf("DUP.TXT"), RowOf("<Empty space>"),
                                    RowOf("LAND.TRN", TerrainSourceLabel)}));
    Run([&] { PressInList(Qt::Key_Delete); }, {ReadBox("DeleteQuestion1", QMessageBox::Yes)});

    EXPECT_EQ(boxText, "Delete these 3 entries?\n\nONE.TXT (SHVG)\nDUP.TXT (SHVG)\nLAND.TRN "
                       "(TERRAINS)");
    // The deleted records 1 and 3 become empty space in their places, and nothing moves.
    EXPECT_EQ(Contents(main), (std::vector<std::string>{"<empty>", "TWO.WAV=twotwo", "<empty>",
                                                        "DUP.TXT=second dup", "<empty>"}));
    EXPECT_EQ(Contents(terrain), (std::vector<std::string>{"<empty>"}));
    // The details name the backup of each archive that the delete will change.
    EXPECT_EQ(boxDetails, "Each becomes empty space in its archive.\nThe archive as it is now is "
                          "kept as " +
                              MainPath().string() + ".bak and " + TerrainPath().string() + ".bak.");
    EXPECT_TRUE(fs::exists(MainPath().string() + ".bak"));
    EXPECT_TRUE(fs::exists(TerrainPath().string() + ".bak"));
    // The list keeps its order, and each deleted row turns into an "<Empty space>" row where it
    // was.
    EXPECT_EQ(Names(), (std::vector<std::string>{"<Empty space>|SHVG", "TWO.WAV|SHVG",
                                                 "<Empty space>|SHVG", "DUP.TXT|SHVG",
                                                 "<Empty space>|SHVG", "<Empty space>|TERRAINS"}));
    EXPECT_EQ(Status(), "Deleted 2 entries from SHVG and 1 entry from TERRAINS; the archives as "
                        "they were are kept as " +
                            MainPath().string() + ".bak and " + TerrainPath().string() + ".bak");
    // What is left selected is empty space, which Delete has nothing to do with.
    EXPECT_FALSE(browser.Delete1->isEnabled());
}

TEST_F(BrowserEdit, NoLeavesTheArchivesAsTheyWere) {
    ASSERT_NO_FATAL_FAILURE(Show());
    const std::string before = ReadFileBytes(MainPath());
    ASSERT_NO_FATAL_FAILURE(Select({RowOf("TWO.WAV")}));
    Run([&] { browser.Delete1->trigger(); }, {ReadBox("DeleteQuestion1", QMessageBox::No)});
    EXPECT_EQ(boxText, "Delete this entry?\n\nTWO.WAV (SHVG)");
    EXPECT_EQ(boxDetails, "The entry becomes empty space in its archive.\nThe archive as it is "
                          "now is kept as " +
                              MainPath().string() + ".bak.");
    EXPECT_EQ(ReadFileBytes(MainPath()), before);
    EXPECT_EQ(browser.RowText(RowOf("TWO.WAV"), ColName), "TWO.WAV");
}

TEST_F(BrowserEdit, TheQuestionNamesTheFirstEntriesAndCountsTheRest) {
    PffWriter many;
    // The main archive holds NamedInQuestion + 3 entries, each one byte long.
    for (int i = 1; i <= Tfrm_pffbrowser::NamedInQuestion + 3; ++i)
        many.Add("E" + std::to_string(i) + ".DAT", "e");
    many.WriteTo(MainPath());
    // A backup from an earlier change stays the one kept.
    WriteFileBytes(MainPath().string() + ".bak", "earlier");
    ASSERT_NO_FATAL_FAILURE(Show());
    browser.Selectall1->trigger();
    Run([&] { browser.Delete1->trigger(); }, {ReadBox("DeleteQuestion1", QMessageBox::No)});

    // The terrain archive's entry is the last of them.
    std::string expected =
        "Delete these " + std::to_string(Tfrm_pffbrowser::NamedInQuestion + 4) + " entries?\n\n";
    for (int i = 1; i <= Tfrm_pffbrowser::NamedInQuestion; ++i)
        expected += "E" + std::to_string(i) + ".DAT (SHVG)\n";
    expected += "and 4 more";
    EXPECT_EQ(boxText, expected);
    // Only the terrain archive's backup is named, because the main archive's backup already
    // exists.
    EXPECT_EQ(boxDetails, "Each becomes empty space in its archive.\nThe archive as it is now is "
                          "kept as " +
                              TerrainPath().string() + ".bak.");
}

TEST_F(BrowserEdit, TheKeysActInTheListAndTheMenuHoldsThem) {
    ASSERT_NO_FATAL_FAILURE(Show());
    // The first four actions of the Edit menu are the four commands, in this order.
    const QList<QAction*> edit = browser.Edit1->actions();
    ASSERT_GE(edit.size(), 4);
    EXPECT_EQ(edit.mid(0, 4), (QList<QAction*>{browser.AddFiles1, browser.ReplaceWith1,
                                               browser.Rename1, browser.Delete1}));
    EXPECT_EQ(browser.AddFiles1->shortcut(), QKeySequence(Qt::Key_Insert));
    EXPECT_EQ(browser.ReplaceWith1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(browser.Rename1->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(browser.Delete1->shortcut(), QKeySequence(QKeySequence::Delete));

    // Del in the find line deletes a character, not entries.
    ASSERT_NO_FATAL_FAILURE(Select({RowOf("ONE.TXT")}));
    browser.Findentries1->trigger();
    QTest::keyClicks(browser.FindEdit1, "one");
    browser.FindEdit1->setCursorPosition(0);
    // The text is "one" with the cursor at 0, so Delete removes the "o". The empty answer list
    // shows that no delete question came up.
    Run([&] { QTest::keyClick(browser.FindEdit1, Qt::Key_Delete); }, {});
    EXPECT_EQ(browser.FindEdit1->text(), "ne");

    // Ins in the list adds files.
    Run([&] { PressInList(Qt::Key_Insert); }, {[](QDialog& shown) {
            EXPECT_EQ(shown.objectName(), "AddFilesDialog1");
            shown.reject();
        }});
}

// --- a read-only archive --------------------------------------------------------

TEST_F(BrowserEdit, AnArchiveWithoutWritePermissionTurnsTheCommandsOffAndSaysWhy) {
    // The folder stays readable and enterable by everyone and writable by its owner. The main
    // archive can only be read, and the terrain archive can be written by anyone.
    const auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto everyone = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    SetMode(dir.Path(), readable | everyone | fs::perms::owner_write);
    SetMode(MainPath(), readable);
    SetMode(TerrainPath(), readable | writable);
    // The file to drop is written before switching to an ordinary user.
    const fs::path dropped = File("X.TXT", "x");
    // Permission bits only hold back a user without rights to override them, so the test runs as
    // an ordinary user or is skipped.
    ScopedOrdinaryUser user;
    if (!user.Active())
        GTEST_SKIP() << "cannot act as an ordinary user here";
    ASSERT_NO_FATAL_FAILURE(Show());
    // Opening a file without write permission leaves the reader read-only, and that is the state
    // the browser's commands follow.
    ASSERT_TRUE(main.IsReadOnly());
    const std::string why = "SHVG is open read-only and cannot be changed: no permission to "
                            "change archive: " +
                            MainPath().string();

    // With no row selected, adding would go to the main archive, so Add files is off with the
    // reason even before anything is chosen.
    EXPECT_FALSE(browser.AddFiles1->isEnabled());
    EXPECT_EQ(browser.AddFiles1->toolTip().toStdString(), why);
    ASSERT_NO_FATAL_FAILURE(Select({RowOf("ONE.TXT")}));
    for (QAction* action :
         {browser.AddFiles1, browser.ReplaceWith1, browser.Rename1, browser.Delete1}) {
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
        EXPECT_EQ(action->statusTip().toStdString(), why);
    }
    // The note names the archive that is read-only.
    EXPECT_TRUE(browser.ReadOnlyNote1->isVisible());
    EXPECT_EQ(browser.ReadOnlyNote1->text(), "SHVG: read-only");
    // Compact refuses it with the same reason.
    Select({});
    EXPECT_FALSE(browser.Compact1->isEnabled());
    EXPECT_EQ(browser.Compact1->toolTip().toStdString(), why);
    // Calling Compact directly, past the disabled action, brings up the refusal box with the same
    // reason and a full stop.
    Run([&] { browser.Compact(main); }, {ReadBox("EditRefused1")});
    EXPECT_EQ(boxText, why + ".");
    Select({RowOf("ONE.TXT")});
    // The keys do nothing either.
    Run(
        [&] {
            PressInList(Qt::Key_Delete);
            PressInList(Qt::Key_F2);
        },
        {});
    // A dropped file is refused.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped.string()))});
    // Only a drop event is sent, at the point below the rows, and the list refuses it while the
    // main archive is read-only.
    QDropEvent drop(QPoint(20, browser.ListView1->viewport()->height() - 5), Qt::CopyAction, &data,
                    Qt::LeftButton, {});
    QApplication::sendEvent(browser.ListView1->viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());

    // The writable terrain archive's rows can still be changed.
    ASSERT_NO_FATAL_FAILURE(Select({RowOf("LAND.TRN", TerrainSourceLabel)}));
    // The terrain archive can be written, so commands on its rows stay on, and adding goes to the
    // selected row's archive.
    EXPECT_TRUE(browser.Rename1->isEnabled());
    EXPECT_TRUE(browser.AddFiles1->isEnabled());
    // The main archive still holds its five records.
    EXPECT_EQ(Contents(main).size(), 5u);
}

TEST_F(BrowserEdit, AnArchiveOpenedForReadingOnlyTurnsTheCommandsOff) {
    // Because the terrain archive is already open, Show leaves it as it is.
    terrain.OpenForReading(TerrainPath().string());
    ASSERT_NO_FATAL_FAILURE(Show());
    ASSERT_TRUE(terrain.IsReadOnly());
    ASSERT_NO_FATAL_FAILURE(Select({RowOf("LAND.TRN", TerrainSourceLabel)}));
    for (QAction* action :
         {browser.AddFiles1, browser.ReplaceWith1, browser.Rename1, browser.Delete1})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_EQ(browser.ReadOnlyNote1->text(), "TERRAINS: read-only");
    // One row from the read-only archive is enough to turn Delete off for the whole selection.
    ASSERT_NO_FATAL_FAILURE(Select({RowOf("ONE.TXT"), RowOf("LAND.TRN", TerrainSourceLabel)}));
    EXPECT_FALSE(browser.Delete1->isEnabled());
    ASSERT_NO_FATAL_FAILURE(Select({RowOf("ONE.TXT")}));
    // With only the main archive's row selected, Delete is on again.
    EXPECT_TRUE(browser.Delete1->isEnabled());
}

// --- compacting ------------------------------------------------------------------

// The files of a folder, by name.
std::vector<std::string> FilesIn(const fs::path& folder) {
    // The names are sorted, so folder listings can be compared whatever order the directory gives
    // them in.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(BrowserEdit, CompactAfterADeleteShrinksTheFileKeepsEveryEntryAndTheRowsFollow) {
    Show();
    Select({RowOf("ONE.TXT")});
    // The delete makes record 1 empty space and creates the first backup.
    Run([&] { browser.Delete1->trigger(); }, {ReadBox("DeleteQuestion1", QMessageBox::Yes)});
    // The compact keeps a backup of its own when none is there.
    fs::remove(MainPath().string() + ".bak");
    const std::string before = ReadFileBytes(MainPath());
    const std::vector<std::string> kept = {"TWO.WAV=twotwo", "DUP.TXT=first dup",
                                           "DUP.TXT=second dup"};
    // The second of the two rows of one name, and a row of the other archive.
    Select({RowOf("DUP.TXT", MainSourceLabel, 1), RowOf("TWO.WAV")});
    ASSERT_TRUE(browser.Compact1->isEnabled());
    Run([&] { browser.Compact1->trigger(); }, {});

    const uint64_t after = fs::file_size(MainPath());
    EXPECT_LT(after, before.size());
    // Both empty-space records are gone, and the three entries keep their order and their bytes.
    EXPECT_EQ(Contents(main), kept);
    EXPECT_EQ(Contents(terrain), (std::vector<std::string>{"LAND.TRN=land"}));
    EXPECT_EQ(ReadFileBytes(MainPath().string() + ".bak"), before);
    // The rows are the new table's, the same entries chosen.
    EXPECT_EQ(Names(), (std::vector<std::string>{"TWO.WAV|SHVG", "DUP.TXT|SHVG", "DUP.TXT|SHVG",
                                                 "LAND.TRN|TERRAINS"}));
    // After the compact, TWO.WAV is record 1 and the second DUP.TXT is record 3, so the selection
    // has followed the same entries to their new indices.
    std::vector<uint32_t> selected;
    for (int row : browser.SelectedRows())
        selected.push_back(browser.Record(row).Index);
    EXPECT_EQ(selected, (std::vector<uint32_t>{1, 3}));
    // The sizes are written with SizeText, as the browser writes them, from the file size before
    // the compact and the one after.
    EXPECT_EQ(Status(), "Compacted SHVG from " + SizeText(before.size()).toStdString() + " to " +
                            SizeText(after).toStdString() + Kept(MainPath()));
    // What the reader holds is the file on the disk.
    main.Close();
    // Reopening shows that the file on disk holds the compacted table.
    main.Open(MainPath().string());
    EXPECT_EQ(Contents(main), kept);
}

TEST_F(BrowserEdit, CompactOfRowsOfBothArchivesAsksWhich) {
    Show();
    Select({RowOf("LAND.TRN", TerrainSourceLabel), RowOf("ONE.TXT")});
    const std::string mainBefore = ReadFileBytes(MainPath());
    QString asked;
    // Rows from both archives make the browser ask which archive to compact. Each button is named
    // after an archive's label, and TERRAINS is pressed.
    Run([&] { browser.Compact1->trigger(); }, {[&](QDialog& shown) {
            EXPECT_EQ(shown.objectName(), "CompactWhich1");
            asked = qobject_cast<QMessageBox*>(&shown)->text();
            auto* terrainButton =
                shown.findChild<QPushButton*>(QStringLiteral("CompactWhichTERRAINS"));
            ASSERT_NE(terrainButton, nullptr);
            QTest::mouseClick(terrainButton, Qt::LeftButton);
        }});
    EXPECT_EQ(asked, "Which archive should be compacted?");
    // The archive that was not chosen is left byte for byte as it was, and only the terrain
    // archive gets a backup.
    EXPECT_EQ(ReadFileBytes(MainPath()), mainBefore);
    EXPECT_EQ(Status().rfind("Compacted TERRAINS from ", 0), 0u) << Status();
    EXPECT_TRUE(fs::exists(TerrainPath().string() + ".bak"));
}

TEST_F(BrowserEdit, CancelLeavesTheArchiveAsItWas) {
    // A backup from an earlier change is there: the cancel comes while the
    // new file is written.
    WriteFileBytes(MainPath().string() + ".bak", "earlier");
    Show();
    const std::string before = ReadFileBytes(MainPath());
    const std::vector<std::string> filesBefore = FilesIn(dir.Path());
    // A delay of 0 makes the progress dialog show as soon as the compact begins.
    browser.ProgressDelayMs = 0;
    bool shown = false;
    // Pressed as soon as the progress shows.
    QTimer::singleShot(0, &browser, [&] {
        auto* progress = browser.findChild<QProgressDialog*>(QStringLiteral("CompactProgress1"));
        ASSERT_NE(progress, nullptr);
        shown = progress->isVisible();
        QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    });
    browser.Compact1->trigger();

    EXPECT_TRUE(shown);
    // The archive and the old backup are unchanged, and the folder listing matches the one before,
    // so no temporary file is left behind.
    EXPECT_EQ(ReadFileBytes(MainPath()), before);
    EXPECT_EQ(ReadFileBytes(MainPath().string() + ".bak"), "earlier");
    EXPECT_EQ(FilesIn(dir.Path()), filesBefore);
    EXPECT_EQ(Status(), "Compact cancelled; SHVG is as it was");
    EXPECT_EQ(browser.RowCount(), 6);
    // The progress dialog is gone from the browser's children once the compact ends.
    EXPECT_EQ(browser.findChild<QProgressDialog*>(QStringLiteral("CompactProgress1")), nullptr);
}

TEST_F(BrowserEdit, ACompactTheCoreRefusesIsToldInItsWordsAndChangesNothing) {
    // The header counts five records; the file holds two.
    WriteFileBytes(MainPath(), PffHeader(5, 20) + PffRecord(0, 92, 1, 0, "A.TXT", 0, 0) +
                                   PffRecord(0, 93, 1, 0, "B.TXT", 0, 0) + "ab");
    Show();
    const std::string before = ReadFileBytes(MainPath());
    Run([&] { browser.Compact1->trigger(); }, {ReadBox("EditRefused1")});
    // This wording comes from the compact path and differs from the add refusal seen with the same
    // damaged file.
    EXPECT_EQ(boxText,
              "Compacting SHVG failed.\n\nthe table of " + MainPath().string() +
                  " runs past the end of the file (200 of 94 bytes); it cannot be changed");
    EXPECT_EQ(ReadFileBytes(MainPath()), before);
    // The folder holds only the two archives and the files folder, with no backup and no temporary
    // file.
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"SHvg.PFF", "TERRAINS.PFF", "files"}));
}

TEST_F(BrowserEdit, CompactOfAnArchiveOpenedForReadingOnlyIsRefusedWithTheReason) {
    main.OpenForReading(MainPath().string());
    Show();
    const std::string before = ReadFileBytes(MainPath());
    // The reason is built with WhyArchiveNotOpen for a read-only open, so it matches what the
    // browser takes from the same function.
    const std::string why = "SHVG is open read-only and cannot be changed: " +
                            WhyArchiveNotOpen(PFFOpenStatus::OpenedReadOnly, MainPath().string());
    EXPECT_FALSE(browser.Compact1->isEnabled());
    EXPECT_EQ(browser.Compact1->toolTip().toStdString(), why);
    Run([&] { browser.Compact(main); }, {ReadBox("EditRefused1")});
    EXPECT_EQ(boxText, why + ".");
    EXPECT_EQ(ReadFileBytes(MainPath()), before);
    // A refused compact makes no backup.
    EXPECT_FALSE(fs::exists(MainPath().string() + ".bak"));
}

// The status bar offers the unused bytes back once they pass a tenth of the
// file: an empty-space record's bytes are unused.
struct UnusedCase {
    // Names the generated test.
    const char* Label;
    // Written as an empty-space record after KEPT.DAT, which holds 1000 bytes.
    size_t Gap; // the empty-space record's bytes, beside 1000 bytes of an entry
    // Whether the note is expected to show.
    bool Shown;
};
void PrintTo(const UnusedCase& c, std::ostream* out) {
    *out << c.Label;
}

class UnusedBytesNote : public BrowserEdit, public ::testing::WithParamInterface<UnusedCase> {};

TEST_P(UnusedBytesNote, ShowsPastATenthOfTheFile) {
    PffWriter writer;
    writer.Add("KEPT.DAT", std::string(1000, 'k'))
        .Add("GAP.DAT", std::string(GetParam().Gap, 'g'), 1);
    writer.WriteTo(MainPath());
    const uint64_t size = fs::file_size(MainPath());
    // Checks the case's own premise against the real file. For BelowATenth, 100 * 10 = 1000 cannot
    // exceed a file that holds 1100 bytes of data. For PastATenth, 140 * 10 = 1400 must still
    // exceed the whole file's size.
    ASSERT_EQ(GetParam().Gap * 10 > size, GetParam().Shown) << "the case's sizes are off";
    Show();
    EXPECT_EQ(browser.UnusedNote1->isVisible(), GetParam().Shown);
    if (!GetParam().Shown)
        return;
    // The note gives the unused bytes and the file size, both through SizeText.
    EXPECT_EQ(browser.UnusedNote1->text().toStdString(),
              "SHVG: " + SizeText(GetParam().Gap).toStdString() + " of " +
                  SizeText(size).toStdString() + " unused \u2014 Compact...");
    EXPECT_TRUE(browser.UnusedNote1->isEnabled());

    // A click compacts that archive, and the note goes.
    Run([&] { QTest::mouseClick(browser.UnusedNote1, Qt::LeftButton); }, {});
    EXPECT_EQ(Contents(main), (std::vector<std::string>{"KEPT.DAT=" + std::string(1000, 'k')}));
    // The bound means the file shrank by at least the gap's bytes.
    EXPECT_LT(fs::file_size(MainPath()), size - GetParam().Gap + 1);
    EXPECT_FALSE(browser.UnusedNote1->isVisible());
    EXPECT_EQ(Status().rfind("Compacted SHVG from ", 0), 0u) << Status();
}

INSTANTIATE_TEST_SUITE_P(Shares, UnusedBytesNote,
                         ::testing::Values(UnusedCase{"BelowATenth", 100, false},
                                           UnusedCase{"PastATenth", 140, true}),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST_F(BrowserEdit, TheUnusedBytesNoteOfAReadOnlyArchiveSaysWhyItCannotCompact) {
    PffWriter writer;
    // 500 unused bytes beside a 4-byte entry are well past a tenth of the file, so the note shows.
    writer.Add("KEPT.DAT", "kept").Add("GAP.DAT", std::string(500, 'g'), 1);
    writer.WriteTo(MainPath());
    main.OpenForReading(MainPath().string());
    Show();
    ASSERT_TRUE(browser.UnusedNote1->isVisible());
    EXPECT_FALSE(browser.UnusedNote1->isEnabled());
    // The note leaves out the offer to compact, and its tooltip says why.
    EXPECT_EQ(browser.UnusedNote1->text().toStdString().find("Compact"), std::string::npos);
    EXPECT_EQ(browser.UnusedNote1->toolTip().toStdString(),
              "SHVG is open read-only and cannot be changed: " +
                  WhyArchiveNotOpen(PFFOpenStatus::OpenedReadOnly, MainPath().string()));
}

// --- the other windows follow ---------------------------------------------------

std::string Mission(const std::string& name) {
    // Builds the bytes of a mission file with that name and the game type GameTypeDM.
    BmsMission mission;
    mission.missionName = name;
    mission.gameTypes = GameTypeDM;
    return BmsFile(mission);
}

TEST(BrowserEditInTheProgram, TheMissionManagerAndTheBrowserFollowAnAddedMission) {
    TempDir startFolder, winePrefix, game;
    // For the length of the test, the working folder and WINEPREFIX point at empty temporary
    // folders.
    ScopedCurrentFolder here(startFolder.Path());
    ScopedEnv prefix("WINEPREFIX", winePrefix.Path().string());
    PffWriter mainWriter;
    mainWriter.Add("OLD.BMS", Mission("Old mission")).Add("README.TXT", "readme");
    mainWriter.WriteTo(game.Path() / "SHvg.PFF");
    PffWriter terrains;
    terrains.Add("LAND.TRN", "land");
    terrains.WriteTo(game.Path() / "TERRAINS.PFF");
    const fs::path added = game.Path() / "NEW.BMS";
    WriteFileBytes(added, Mission("New mission"));

    WindowSet windows;
    TForm1* form = windows.MainForm();
    // The main form looks in the game folder, which holds SHvg.PFF, TERRAINS.PFF and the NEW.BMS
    // file to add.
    form->StartFolder = game.Path().string();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->BrowsePFFcontents1->trigger();
    Tfrm_pffbrowser& browser = *form->frm_pffbrowser;
    ASSERT_TRUE(browser.isVisible());
    // The browser keeps the user's filter and sort through its own change.
    browser.Findentries1->trigger();
    // The filter keeps only the .bms entries, and byName is triggered twice. The checks at the end
    // expect both the filter and SortKey "emaN" to still be there.
    QTest::keyClicks(browser.FindEdit1, "*.bms");
    browser.byName1->trigger();
    browser.byName1->trigger();

    Tfrm_missionmanager& manager = *form->frm_missionmanager;
    QStringList before, after;
    // Collects the mission names from both of the manager's lists.
    auto missions = [&] {
        QStringList names;
        for (QTreeView* view : {manager.ListView1, manager.ListView2})
            for (int row = 0; row < view->model()->rowCount(); ++row)
                names << view->model()->index(row, 0).data().toString();
        return names;
    };
    // The manager is modal; the change is made from inside it as the browser
    // would make it.
    ModalAnswer answer([&](QDialog&) {
        before = missions();
        browser.AddFiles(form->MainArchive.get(), {Native(added)});
        after = missions();
        QTest::mouseClick(manager.Button2, Qt::LeftButton);
    });
    form->DeActivatemissions1->trigger();
    EXPECT_TRUE(answer.Seen());
    EXPECT_EQ(before, QStringList{"OLD.BMS"});
    // The lists are sorted before comparing, because the new mission may appear in either of the
    // manager's two lists.
    after.sort();
    EXPECT_EQ(after, (QStringList{"NEW.BMS", "OLD.BMS"}));

    EXPECT_EQ(browser.FindEdit1->text(), "*.bms");
    EXPECT_EQ(browser.SortKey, "emaN");
    // README.TXT stays filtered out, so only the two mission entries are rows.
    ASSERT_EQ(browser.RowCount(), 2);
    EXPECT_EQ(browser.RowText(0, ColName), "OLD.BMS");
    EXPECT_EQ(browser.RowText(1, ColName), "NEW.BMS");
    // The new mission is the last record of the main archive, with its bytes unchanged.
    EXPECT_EQ(Contents(*form->MainArchive).back(), "NEW.BMS=" + Mission("New mission"));
}

} // namespace
