/*
 * Drives the archive browser's Extract command end to end under GoogleTest, using a real Qt
 * window. Each test writes one or two small archives into a temporary folder with PffWriter, opens
 * them and selects rows. It then calls Extract, which clicks the browser's command and answers
 * each modal dialog in the order it appears: the folder picker first, then questions about files
 * already there or not writable, the progress dialog and the summary. The answering lambdas record
 * what each dialog said into fixture fields, and the tests compare those with the files, bytes and
 * status line left behind. Later parameterized suites check the question dialog's keys, per-row
 * extraction of same-named entries, and the size text used in summaries.
 */
#include "browser/form_pffbrowser.h"
#include "core/entry_listing.h"
#include "ordinary_user.h"
#include "platform/errors.h"
#include "widgets/existing_file_question.h"
#include "widgets/form_SelectXtractdir.h"
#include "widgets/write_failures.h"
#include "window_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>

using namespace shx;
using namespace shx::fixtures;
using namespace shx::testing;

namespace fs = std::filesystem;

namespace {

// Shared fixture: owns the temporary folder, both archives, the folder picker and the browser, and
// collects what each answered dialog showed. Members are built in declaration order, so dir must
// come before out, which is computed from it. The browser is declared after the picker it points
// to, so it is destroyed first.
class Extraction : public ::testing::Test {
protected:
    // The output folder exists before any test runs, so FilesIn(out) finds an empty folder rather
    // than failing on a missing one, as after a cancelled picker.
    void SetUp() override {
        fs::create_directories(out);
        // The browser uses this picker, so tests can set its directory and press its buttons.
        browser.frm_selectXtractdir = &dialog;
        // On a busy machine an extraction can outlast the progress delay, and
        // the progress dialog would take the answer meant for the next
        // question: it shows only in the tests that ask for it (a delay of 0).
        browser.ProgressDelayMs = std::numeric_limits<int>::max();
    }

    // Both archive files are written every time, even from an empty terrain writer, which is why
    // TERRAINS.PFF appears when dir is listed. The terrain archive is only opened when its writer
    // has entries.
    void Open(const PffWriter& mainWriter, const PffWriter& terrainWriter = PffWriter()) {
        mainWriter.WriteTo(dir.Path() / "SHvg.PFF");
        terrainWriter.WriteTo(dir.Path() / "TERRAINS.PFF");
        main.Open(dir.File("SHvg.PFF"));
        if (!terrainWriter.Entries().empty())
            terrain.Open(dir.File("TERRAINS.PFF"));
        // Both archives are handed over even when terrain was never opened; the window is shown so
        // that ClickRows can wait for it to be exposed.
        browser.MainArchive = &main;
        browser.TerrainArchive = &terrain;
        browser.show();
    }

    // Extract with the folder dialog answered by opening folder and Ok;
    // then answers the dialogs that follow (questions, the summary) in turn.
    // Any dialog beyond those fails the test.
    void Extract(const fs::path& folder, std::vector<std::function<void(QDialog&)>> next = {}) {
        // The folder picker must be the first dialog. Its OK caption names the last component of
        // the chosen folder, so choosing out must read "&Extract to out".
        std::vector<std::function<void(QDialog&)>> answers{[&](QDialog& shown) {
            auto* picker = qobject_cast<Tfrm_selectXtractdir*>(&shown);
            ASSERT_NE(picker, nullptr);
            picker->DirectoryListBox1->SetDirectory(Native(folder));
            EXPECT_EQ(picker->Button1->text(),
                      "&Extract to " + QString::fromStdString(folder.filename().string()));
            QTest::mouseClick(picker->Button1, Qt::LeftButton);
        }};
        // Each answer is used once. With two extra answers, three dialogs must appear: fewer fails
        // the count check, and any dialog beyond them ends up in Unexpected.
        const size_t expected = 1 + next.size();
        answers.insert(answers.end(), next.begin(), next.end());
        ModalAnswers modal(std::move(answers));
        // The checks that follow rely on the whole run, with all its dialogs, having finished when
        // this call returns.
        browser.Extract1Click();
        EXPECT_EQ(modal.Seen(), expected) << "fewer dialogs than answers";
        EXPECT_TRUE(modal.Unexpected().isEmpty())
            << "unexpected: " << modal.Unexpected().join(' ').toStdString();
        // True when any dialog came after the picker; tests use it to show that no summary box
        // appeared.
        nextSeen = modal.Seen() > 1;
    }

    // An answer to the question about a file that could not be written:
    // records its text and presses the button of that object name.
    std::function<void(QDialog&)> Answer(const char* button) {
        // Only a QMessageBox named WriteFailure1 is accepted. Its text goes into questions, in the
        // order asked, so tests can compare the exact wording.
        return [this, button](QDialog& shown) {
            auto* box = qobject_cast<QMessageBox*>(&shown);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->objectName(), "WriteFailure1");
            questions << box->text();
            // Buttons are found by object name, such as Skip1, SkipAll1 or Stop1, not by caption.
            auto* pressed = box->findChild<QAbstractButton*>(QString::fromLatin1(button));
            ASSERT_NE(pressed, nullptr) << button;
            QTest::mouseClick(pressed, Qt::LeftButton);
        };
    }
    // An answer to the question about a file already there: records what it
    // says and offers, and presses the button of that object name; "Escape"
    // presses that key where the keyboard is, "Close" closes the question
    // by its frame.
    std::function<void(QDialog&)> Existing(std::string button) {
        // The button name is captured by value because the std::string argument no longer exists
        // by the time the dialog appears.
        return [this, button](QDialog& shown) {
            auto* question = qobject_cast<ExistingFileDialog*>(&shown);
            ASSERT_NE(question, nullptr) << shown.objectName().toStdString();
            EXPECT_EQ(question->objectName(), "ExistingFile1");
            EXPECT_EQ(question->windowTitle(), "Extract");
            existing << question->Label1->text();
            offered << question->NewName1->text();
            // Escape and Close are handled before the lookup because neither is a button name; the
            // EscapeSkips and ClosingTheQuestionSkips cases expect both to count as Skip.
            if (button == "Escape") {
                QTest::keyClick(KeyboardFocusIn(question), Qt::Key_Escape);
                return;
            }
            if (button == "Close") {
                question->close();
                return;
            }
            auto* pressed = question->findChild<QAbstractButton*>(QString::fromStdString(button));
            ASSERT_NE(pressed, nullptr) << button;
            QTest::mouseClick(pressed, Qt::LeftButton);
        };
    }
    // Records the summary of what was not written and closes it.
    std::function<void(QDialog&)> ReadSummary() {
        // The detailed text holds one line per file not written, so splitting it lets tests
        // compare whole lines. Accepting the box lets the run finish.
        return [this](QDialog& shown) {
            auto* box = qobject_cast<QMessageBox*>(&shown);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->objectName(), "WriteSummary1");
            summary = box->text();
            notWritten = box->detailedText().split('\n');
            box->accept();
        };
    }
    // The message the browser left on its status bar after the run.
    std::string StatusLine() const { return browser.StatusBar1->currentMessage().toStdString(); }

    void SelectAll() { browser.Selectall1->trigger(); }

    // Clicks the first row, then Ctrl+clicks the others, as a user picks them.
    void ClickRows(const std::vector<int>& rows) {
        // The view must be exposed before visualRect gives positions that a click actually
        // reaches.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
        // Starts empty, so the first click replaces any selection; each later click adds to it
        // with Control.
        Qt::KeyboardModifiers modifiers;
        for (int row : rows) {
            const QModelIndex index = browser.ListView1->model()->index(row, 0);
            browser.ListView1->scrollTo(index);
            QTest::mouseClick(browser.ListView1->viewport(), Qt::LeftButton, modifiers,
                              browser.ListView1->visualRect(index).center());
            modifiers = Qt::ControlModifier;
        }
        // The vector is compared exactly as given, so rows must be passed in the order
        // SelectedRows reports them; every caller here passes them ascending.
        ASSERT_EQ(browser.SelectedRows(), rows);
    }

    // Maps each name in the folder to its whole content, so one comparison checks both which files
    // exist and what each holds.
    std::map<std::string, std::string> FilesWithBytes(const fs::path& folder) const {
        std::map<std::string, std::string> files;
        for (const std::string& name : FilesIn(folder))
            files[name] = ReadFileBytes(folder / name);
        return files;
    }

    // Lists only the top level, by name. A subfolder, such as the B.TXT folder in FailedFile,
    // shows up like any file.
    std::set<std::string> FilesIn(const fs::path& folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Temporary folder holding both archives and out; tests also extract straight into it.
    TempDir dir;
    fs::path out = dir.Path() / "out";
    tPFFFile main;
    tPFFFile terrain;
    Tfrm_selectXtractdir dialog;
    Tfrm_pffbrowser browser;
    // Set by Extract; it stays false when only the folder picker appeared.
    bool nextSeen = false;
    QStringList existing; // what the questions about files already there said
    QStringList offered;  // the new names they offered
    // Texts of the could-not-be-written questions, in the order they were asked.
    QStringList questions;
    // Main text of the last summary box read by ReadSummary.
    QString summary;
    // One line per file not written, taken from the summary's detailed text.
    QStringList notWritten;
};

// OLD.TXT is a fourth selected row, yet it leaves no file and raises no dialog, because Extract is
// given no answers beyond the picker. SAME.WAV and same.wav must end up as two files, so the check
// relies on a folder that keeps names differing only in case apart.
TEST_F(Extraction, SameNamedRowsTheLaterRowInListOrderWins) {
    PffWriter mainWriter, terrainWriter;
    mainWriter.Add("SAME.WAV", "from main").Add("ZERO.BIN", "").Add("OLD.TXT", "gone", 1);
    terrainWriter.Add("same.wav", "from terrain");
    Open(mainWriter, terrainWriter);
    SelectAll();

    Extract(out);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"SAME.WAV", "ZERO.BIN", "same.wav"}));
    EXPECT_EQ(ReadFileBytes(out / "SAME.WAV"), "from main");
    EXPECT_EQ(ReadFileBytes(out / "same.wav"), "from terrain");
    EXPECT_EQ(ReadFileBytes(out / "ZERO.BIN"), "");
    EXPECT_EQ(browser.SelectedRows().size(), 4u); // the selection stays
}

// The later row of a name is asked about the earlier one's file; replacing
// it, the later row in list order writes last.
TEST_F(Extraction, ListOrderDecidesWhichOfTwoRowsWritesLast) {
    // Both archives hold SAME.WAV. In the default order the main row is written first and the
    // terrain row, after one Replace, overwrites it.
    PffWriter mainWriter, terrainWriter;
    mainWriter.Add("SAME.WAV", "from main").Add("OTHER.WAV", "other");
    terrainWriter.Add("SAME.WAV", "from terrain");
    Open(mainWriter, terrainWriter);
    SelectAll();
    Extract(out, {Existing("Replace1")});
    EXPECT_EQ(ReadFileBytes(out / "SAME.WAV"), "from terrain");

    // The terrain archive's table is shorter, so its entry has the lower offset.
    browser.ListView1ColumnClick(ColOffset);
    ASSERT_EQ(browser.RowText(0, ColPFF), "TERRAINS");
    // SAME.WAV and OTHER.WAV are there now, then the second SAME.WAV finds
    // the first one's.
    Extract(out, {Existing("Replace1"), Existing("Replace1"), Existing("Replace1")});
    // With terrain rows first by offset, the main archive's SAME.WAV is now the one written last.
    EXPECT_EQ(ReadFileBytes(out / "SAME.WAV"), "from main");
}

TEST_F(Extraction, CancelInTheFolderDialogWritesNothing) {
    PffWriter mainWriter;
    mainWriter.Add("A.TXT", "a");
    Open(mainWriter);
    SelectAll();
    // Set before the dialog to show that Cancel keeps the remembered folder, even though a
    // different directory was chosen in the picker first.
    dialog.XtractDir = "/earlier";
    ModalAnswer cancel([&](QDialog&) {
        dialog.DirectoryListBox1->SetDirectory(Native(out));
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
    browser.Extract1Click();
    EXPECT_TRUE(cancel.Seen());
    EXPECT_TRUE(FilesIn(out).empty());
    EXPECT_EQ(dialog.XtractDir, "/earlier");
}

TEST_F(Extraction, NoSelectedRowAsksForNoFolderAndWritesNothing) {
    PffWriter mainWriter;
    mainWriter.Add("A.TXT", "a");
    Open(mainWriter);
    browser.ListView1->clearSelection();
    // With nothing selected the command is disabled. Calling its handler anyway must raise no
    // dialog: ModalAnswers has no answers, so any dialog would be counted as seen or unexpected.
    EXPECT_FALSE(browser.Extract1->isEnabled());
    ModalAnswers modal({});
    browser.Extract1Click();
    EXPECT_EQ(modal.Seen(), 0u);
    EXPECT_TRUE(modal.Unexpected().isEmpty()) << modal.Unexpected().join(", ").toStdString();
    EXPECT_TRUE(FilesIn(out).empty());
}

TEST_F(Extraction, NamesThatAreNotPlainFileNamesAreRefusedAndListed) {
    PffWriter mainWriter;
    // Names with separators, dot names, an empty name and names with control bytes are mixed in
    // between two plain ones, so the run must refuse the bad ones and still go on to the last
    // entry.
    mainWriter.Add("GOOD.TXT", "good")
        .Add("..\\EVIL.TXT", "evil")
        .Add("up/EVIL.TXT", "evil")
        .Add("..", "evil")
        .Add(".", "evil")
        .Add("", "evil")
        .Add(std::string("BEL\x07.TXT"), "evil")
        .Add(std::string("ESC\x1B[2J.TXT"), "evil")
        .Add(std::string("up/\x1B.TXT"), "evil")
        .Add("LAST.TXT", "last");
    Open(mainWriter);
    SelectAll();
    // Extracting into a subfolder shows that nothing was written one or two levels up: out holds
    // only inner, and dir only the archives and out.
    const fs::path inner = out / "inner";
    fs::create_directories(inner);

    Extract(inner, {ReadSummary()});
    EXPECT_EQ(FilesIn(inner), (std::set<std::string>{"GOOD.TXT", "LAST.TXT"}));
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"inner"}));
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"SHvg.PFF", "TERRAINS.PFF", "out"}));
    // No question: nothing was tried for them. The list says why.
    EXPECT_TRUE(questions.isEmpty());
    const QString why = QStringLiteral(": not a plain file name; it could lead outside the folder");
    const QString control = QStringLiteral(": not a plain file name; it holds a control character");
    // Control bytes are shown escaped and the empty name as "(empty name)". A name holding both a
    // slash and a control byte is given the folder reason.
    EXPECT_EQ(notWritten, (QStringList{"..\\EVIL.TXT" + why, "up/EVIL.TXT" + why, ".." + why,
                                       "." + why, "(empty name)" + why, "BEL\\x07.TXT" + control,
                                       "ESC\\x1B[2J.TXT" + control, "up/\\x1B.TXT" + why}));
    // Only GOOD.TXT and LAST.TXT are written, 4 bytes each, hence 8 bytes in the summary.
    EXPECT_EQ(summary, "Extracted 2 files (8 bytes) to " + Native(inner) + ".");
}

TEST_F(Extraction, ANameInWindowsAnsiBecomesAUtf8FileName) {
    PffWriter mainWriter;
    mainWriter.Add("CAF\xC9.WAV", "cafe");
    Open(mainWriter);
    SelectAll();
    Extract(out);
    // The non-ASCII byte of the entry name must reach the file system as this two-byte UTF-8
    // sequence.
    EXPECT_EQ(ReadFileBytes(out / "CAF\xC3\x89.WAV"), "cafe");
}

TEST_F(Extraction, FolderEndingInASeparatorGetsNoSecondOne) {
    PffWriter mainWriter;
    mainWriter.Add("A.TXT", "a");
    Open(mainWriter);
    SelectAll();
    // The root folder's text ends in its separator; a stand-in for it here is
    // the dialog's answer with a trailing "/".
    ModalAnswer pick([&](QDialog&) {
        dialog.DirectoryListBox1->SetDirectory(Native(out));
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        // The trailing separator is added after OK and before the browser reads XtractDir, yet
        // A.TXT must still land directly in out.
        dialog.XtractDir += "/";
    });
    browser.Extract1Click();
    EXPECT_TRUE(pick.Seen());
    EXPECT_EQ(ReadFileBytes(out / "A.TXT"), "a");
}

// --- a file that cannot be written: Skip, Skip all, Stop ---------------------

// A, B and C, with a folder named B.TXT where B's file would go.
class FailedFile : public Extraction {
protected:
    // Four entries of 1 to 4 bytes, so byte totals show which were written: A, C and D make 8; A
    // and D make 5; all four make 10.
    void SetUp() override {
        Extraction::SetUp();
        PffWriter mainWriter;
        mainWriter.Add("A.TXT", "a").Add("B.TXT", "bb").Add("C.TXT", "ccc").Add("D.TXT", "dddd");
        Open(mainWriter);
        SelectAll();
    }
    // The cause given when a folder occupies a file's name, which is how each of these tests makes
    // a write fail.
    const QString inTheWay = QStringLiteral("a folder of that name is in the way");
};

TEST_F(FailedFile, TheQuestionNamesTheFileAndItsCauseAndSkipGoesOn) {
    fs::create_directories(out / "B.TXT");
    // Skip1 answers the single failure for B.TXT. The summary box follows because one file was not
    // written.
    Extract(out, {Answer("Skip1"), ReadSummary()});
    EXPECT_EQ(questions, QStringList{"\"B.TXT\" could not be written: " + inTheWay + "."});
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
    EXPECT_EQ(ReadFileBytes(out / "C.TXT"), "ccc");
    EXPECT_EQ(ReadFileBytes(out / "D.TXT"), "dddd");
    EXPECT_TRUE(fs::is_directory(out / "B.TXT"));
    EXPECT_EQ(summary, "Extracted 3 files (8 bytes) to " + Native(out) + ".");
    EXPECT_EQ(notWritten, QStringList{"B.TXT: " + inTheWay});
    // The status line repeats the summary without the final period and adds the count of files not
    // written.
    EXPECT_EQ(StatusLine(), "Extracted 3 files (8 bytes) to " + Native(out).toStdString() +
                                " (1 file not written)");
}

TEST_F(FailedFile, SkipAllAsksOnceAndListsEveryFileNotWritten) {
    fs::create_directories(out / "B.TXT");
    fs::create_directories(out / "C.TXT");
    Extract(out, {Answer("SkipAll1"), ReadSummary()});
    // After SkipAll1 the C.TXT failure passes without a question, so one question was asked
    // although two files failed.
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
    EXPECT_EQ(ReadFileBytes(out / "D.TXT"), "dddd");
    EXPECT_EQ(notWritten, (QStringList{"B.TXT: " + inTheWay, "C.TXT: " + inTheWay}));
    EXPECT_EQ(summary, "Extracted 2 files (5 bytes) to " + Native(out) + ".");
}

TEST_F(FailedFile, StopEndsTheRunAndListsTheRowsNotReached) {
    fs::create_directories(out / "B.TXT");
    Extract(out, {Answer("Stop1"), ReadSummary()});
    // Stop leaves A written and B's folder untouched. C and D are listed as not reached, which
    // makes three files not written although only one failed.
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"A.TXT", "B.TXT"}));
    EXPECT_EQ(notWritten,
              (QStringList{"B.TXT: " + inTheWay, "C.TXT: not reached, the extraction was stopped",
                           "D.TXT: not reached, the extraction was stopped"}));
    EXPECT_EQ(summary, "Stopped. Extracted 1 file (1 byte) to " + Native(out) + ".");
    EXPECT_EQ(StatusLine(), "Stopped. Extracted 1 file (1 byte) to " + Native(out).toStdString() +
                                " (3 files not written)");
}

TEST_F(FailedFile, ClosingTheQuestionStops) {
    fs::create_directories(out / "C.TXT");
    // Rejecting the write-failure question ends the run as Stop does, so D is not reached;
    // rejecting the existing-file question counts as Skip instead.
    Extract(out, {[](QDialog& question) { question.reject(); }, ReadSummary()});
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
    EXPECT_EQ(notWritten.last(), "D.TXT: not reached, the extraction was stopped");
}

TEST_F(FailedFile, EveryFileWrittenNeedsNoSummaryBoxTheStatusLineSaysIt) {
    Extract(out);
    // No file failed, so no summary box appears and the picker was the only dialog.
    EXPECT_FALSE(nextSeen);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
    EXPECT_EQ(StatusLine(), "Extracted 4 files (10 bytes) to " + Native(out).toStdString());
}

TEST_F(FailedFile, AFolderWithoutWritePermissionIsTheCause) {
    const fs::path locked = out / "locked";
    fs::create_directories(locked);
    // Read and execute for everyone but no write, so the folder can be listed but nothing can be
    // created in it.
    const auto readable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    SetMode(dir.Path(), readable | fs::perms::owner_write);
    SetMode(locked, readable);
    // The check needs a user that the permissions apply to; where ScopedOrdinaryUser cannot act as
    // one, the test is skipped.
    ScopedOrdinaryUser user;
    if (!user.Active())
        GTEST_SKIP() << "cannot act as an ordinary user here";
    // SkipAll1 answers A's failure, so B, C and D fail without a question. All four are listed,
    // with 0 files and 0 bytes extracted.
    Extract(locked, {Answer("SkipAll1"), ReadSummary()});
    EXPECT_EQ(questions,
              QStringList{"\"A.TXT\" could not be written: no permission to write in the folder."});
    EXPECT_EQ(notWritten.size(), 4);
    EXPECT_EQ(summary, "Extracted 0 files (0 bytes) to " + Native(locked) + ".");
}

TEST_F(Extraction, AnOpenArchiveIsNeverReplacedAndIsNamedAsTheCause) {
    PffWriter mainWriter;
    // The main archive holds an entry named TERRAINS.PFF, the very file the terrain archive was
    // opened from, and the run writes into the archives' own folder.
    mainWriter.Add("TERRAINS.PFF", "not an archive").Add("AFTER.TXT", "after");
    PffWriter terrainWriter;
    terrainWriter.Add("HILLS.TRN", "hills");
    Open(mainWriter, terrainWriter);
    const std::string before = ReadFileBytes(dir.Path() / "TERRAINS.PFF");
    SelectAll();

    // Asked about the file that is there, and told Replace, it still leaves
    // the archive alone.
    Extract(dir.Path(), {Existing("Replace1"), Answer("Skip1"), ReadSummary()});
    // Two questions come in turn: the existing-file question, answered Replace, then a write
    // failure naming the open archive, answered Skip. The archive keeps its bytes and the other
    // two entries are still written.
    EXPECT_EQ(existing,
              QStringList{"\"TERRAINS.PFF\" already exists in " + Native(dir.Path()) + "."});
    EXPECT_EQ(questions, QStringList{"\"TERRAINS.PFF\" could not be written: it is an archive "
                                     "that this program has open."});
    EXPECT_EQ(ReadFileBytes(dir.Path() / "TERRAINS.PFF"), before);
    EXPECT_EQ(FilesIn(dir.Path()),
              (std::set<std::string>{"AFTER.TXT", "HILLS.TRN", "SHvg.PFF", "TERRAINS.PFF", "out"}));
}

TEST_F(Extraction, AnArchiveEndingInsideAnEntryLeavesNoFileUnderItsName) {
    PffWriter mainWriter;
    mainWriter.Add("FIRST.TXT", "first").Add("CUT.BIN", std::string(1000, 'c'));
    // Cutting 400 bytes from the end keeps the table whole, so both entries are still listed,
    // while CUT.BIN's 1000 bytes now run past the end.
    std::string bytes = mainWriter.Build();
    bytes.resize(bytes.size() - 400);
    // Written and opened by hand, because Open would write the whole, uncut archive again.
    WriteFileBytes(dir.Path() / "SHvg.PFF", bytes);
    main.Open(dir.File("SHvg.PFF"));
    ASSERT_EQ(main.FatCount, 2u);
    browser.MainArchive = &main;
    // The terrain archive is never opened here; the browser gets it unopened.
    browser.TerrainArchive = &terrain;
    browser.show();
    SelectAll();

    Extract(out, {Answer("Skip1"), ReadSummary()});
    EXPECT_EQ(questions, QStringList{"\"CUT.BIN\" could not be written: its bytes run past "
                                     "the end of the archive."});
    // Nothing remains under CUT.BIN, not even a partial file.
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"FIRST.TXT"}));
}

TEST_F(Extraction, OnlyTheRowsTheFilterShowsAreExtracted) {
    PffWriter mainWriter;
    mainWriter.Add("A.WAV", "a").Add("B.TXT", "b").Add("C.wav", "c");
    Open(mainWriter);
    SelectAll(); // selected before filtering: the hidden row leaves the selection
    // Findentries1 shows the find field. Setting the text in one step filters the list to A.WAV
    // and C.wav, so *.wav matches regardless of case.
    browser.Findentries1->trigger();
    // Pasted at once: typed, "*.w" would hide every row on the way.
    browser.FindEdit1->setText(QStringLiteral("*.wav"));
    // The selection is reported in filtered rows, where A.WAV and C.wav are rows 0 and 1.
    EXPECT_EQ(browser.SelectedRows(), (std::vector<int>{0, 1}));
    ASSERT_EQ(browser.RowCount(), 2);
    Extract(out);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"A.WAV", "C.wav"}));
    browser.FindEdit1->clear();
    // After clearing, the rows are back in full order, A.WAV at 0 and C.wav at 2. B.TXT, hidden
    // while filtered, stays unselected.
    EXPECT_EQ(browser.SelectedRows(), (std::vector<int>{0, 2}));
}

TEST_F(Extraction, CancelInTheProgressDialogStopsAfterTheCurrentFile) {
    constexpr int count = 2000;
    PffWriter mainWriter;
    // Two thousand small entries make the run long enough that a Cancel pressed at the first
    // progress update lands well before the end.
    for (int i = 1; i <= count; ++i)
        mainWriter.Add("E" + std::to_string(i) + ".DAT", std::string(64, char('a' + i % 26)));
    Open(mainWriter);
    SelectAll();
    browser.ProgressDelayMs = 0;
    browser.ProgressIntervalMs = 0; // a Cancel is heard at the next file

    QString label;
    // The progress dialog comes right after the picker; cancelling it leads to the Cancelled
    // summary.
    Extract(out, {[&](QDialog& shown) {
                      auto* progress = qobject_cast<QProgressDialog*>(&shown);
                      ASSERT_NE(progress, nullptr);
                      label = progress->labelText();
                      progress->cancel();
                  },
                  ReadSummary()});
    EXPECT_TRUE(label.startsWith("Extracting ")) << label.toStdString();
    EXPECT_TRUE(summary.startsWith("Cancelled. Extracted ")) << summary.toStdString();
    EXPECT_TRUE(notWritten.last().endsWith(": not reached, the extraction was cancelled"));
    const std::set<std::string> written = FilesIn(out);
    ASSERT_GT(written.size(), 0u);
    ASSERT_LT(written.size(), size_t{count});
    // The files written are the first ones of the list, each complete.
    for (size_t i = 1; i <= written.size(); ++i) {
        // The files written must be exactly E1 to En for n files, each holding 64 copies of the
        // letter for its number (E1 gets 'b', E26 gets 'a'). This shows no entry was skipped,
        // reordered or cut off before the Cancel.
        const std::string name = "E" + std::to_string(i) + ".DAT";
        ASSERT_TRUE(written.count(name)) << name;
        EXPECT_EQ(ReadFileBytes(out / name), std::string(64, char('a' + i % 26)));
    }
}

// --- a file already there: Replace, Skip, Replace all, Skip all, Rename -------

// A, B and C to extract, with the user's own A.TXT and B.TXT in the folder.
class ExistingFiles : public Extraction {
protected:
    // C.TXT is the only entry with nothing in its way, so every case writes it, and each answer
    // list covers at most the questions for A and B.
    void SetUp() override {
        Extraction::SetUp();
        PffWriter mainWriter;
        mainWriter.Add("A.TXT", "new a").Add("B.TXT", "new b").Add("C.TXT", "new c");
        Open(mainWriter);
        WriteFileBytes(out / "A.TXT", "my a");
        WriteFileBytes(out / "B.TXT", "my b");
        SelectAll();
    }
    // Turns button names into Existing answers, one per question in turn.
    std::vector<std::function<void(QDialog&)>> Answers(const std::vector<std::string>& buttons) {
        std::vector<std::function<void(QDialog&)>> answers;
        for (const std::string& button : buttons)
            answers.push_back(Existing(button));
        return answers;
    }
};

// One way of answering the questions about A and B, and the folder and status line it must leave
// behind.
struct ExistingFileCase {
    const char* label;
    std::vector<std::string> answers;         // one per question, in turn
    std::map<std::string, std::string> files; // what the folder then holds
    const char* status;                       // %1 stands for the folder
};

// GoogleTest prints a parameter through this function, so failure messages show the case's label
// instead of raw bytes.
void PrintTo(const ExistingFileCase& c, std::ostream* os) {
    *os << c.label;
}

class ExistingFileAnswers : public ExistingFiles,
                            public ::testing::WithParamInterface<ExistingFileCase> {};

TEST_P(ExistingFileAnswers, AreFollowedAndCounted) {
    Extract(out, Answers(GetParam().answers));
    ASSERT_FALSE(existing.isEmpty());
    EXPECT_EQ(existing.front(), "\"A.TXT\" already exists in " + Native(out) + ".");
    // The offered name puts " (2)" before the extension.
    EXPECT_EQ(offered.front(), "A (2).TXT");
    // Cases that answer "all" see only the question for A.
    if (existing.size() > 1) {
        EXPECT_EQ(existing[1], "\"B.TXT\" already exists in " + Native(out) + ".");
    }
    EXPECT_EQ(FilesWithBytes(out), GetParam().files);
    // %1 in the expected status is filled with the folder as the browser writes it.
    EXPECT_EQ(StatusLine(), QString::fromUtf8(GetParam().status).arg(Native(out)).toStdString());
}

// The folder after A and B are kept: only C comes from the archive.
const std::map<std::string, std::string> Mine = {
    {"A.TXT", "my a"}, {"B.TXT", "my b"}, {"C.TXT", "new c"}};
const std::map<std::string, std::string> AllNew = {
    {"A.TXT", "new a"}, {"B.TXT", "new b"}, {"C.TXT", "new c"}};

// Each content is five bytes, so three files give 15 bytes and one gives 5. Each label also
// becomes the test's name, so labels must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Answers, ExistingFileAnswers,
    ::testing::Values(
        ExistingFileCase{
            "Replace", {"Replace1", "Replace1"}, AllNew, "Extracted 3 files (15 bytes) to %1"},
        ExistingFileCase{
            "Skip", {"Skip1", "Skip1"}, Mine, "Extracted 1 file (5 bytes) to %1; 2 skipped"},
        ExistingFileCase{
            "ReplaceAllAsksOnce", {"ReplaceAll1"}, AllNew, "Extracted 3 files (15 bytes) to %1"},
        ExistingFileCase{
            "SkipAllAsksOnce", {"SkipAll1"}, Mine, "Extracted 1 file (5 bytes) to %1; 2 skipped"},
        ExistingFileCase{"Rename",
                         {"Rename1", "Rename1"},
                         {{"A.TXT", "my a"},
                          {"A (2).TXT", "new a"},
                          {"B.TXT", "my b"},
                          {"B (2).TXT", "new b"},
                          {"C.TXT", "new c"}},
                         "Extracted 3 files (15 bytes) to %1; 2 renamed"},
        ExistingFileCase{"EscapeSkips",
                         {"Escape", "Escape"},
                         Mine,
                         "Extracted 1 file (5 bytes) to %1; 2 skipped"},
        ExistingFileCase{"ClosingTheQuestionSkips",
                         {"Close", "Close"},
                         Mine,
                         "Extracted 1 file (5 bytes) to %1; 2 skipped"},
        ExistingFileCase{"ReplaceOneSkipTheOther",
                         {"Replace1", "Skip1"},
                         {{"A.TXT", "new a"}, {"B.TXT", "my b"}, {"C.TXT", "new c"}},
                         "Extracted 2 files (10 bytes) to %1; 1 skipped"},
        ExistingFileCase{
            "RenameOneSkipTheOther",
            {"Rename1", "SkipAll1"},
            {{"A.TXT", "my a"}, {"A (2).TXT", "new a"}, {"B.TXT", "my b"}, {"C.TXT", "new c"}},
            "Extracted 2 files (10 bytes) to %1; 1 renamed, 1 skipped"}),
    [](const auto& info) { return std::string(info.param.label); });

// Extract a picture, edit it where it went, extract it again: the edit stays
// unless the user says otherwise.
TEST_F(Extraction, ExtractingAgainAsksBeforeAnEditedFileIsReplaced) {
    PffWriter mainWriter;
    mainWriter.Add("RLE24.TGA", "archive picture");
    Open(mainWriter);
    SelectAll();
    Extract(out);
    // The edit makes the file differ from the archive, so the next run must ask before touching
    // it.
    WriteFileBytes(out / "RLE24.TGA", "edited picture");

    Extract(out, {Existing("Skip1")});
    EXPECT_EQ(offered, QStringList{"RLE24 (2).TGA"});
    EXPECT_EQ(ReadFileBytes(out / "RLE24.TGA"), "edited picture");
    EXPECT_EQ(StatusLine(),
              "Extracted 0 files (0 bytes) to " + Native(out).toStdString() + "; 1 skipped");

    // Rename writes the archive's bytes as RLE24 (2).TGA and leaves the edited file as it is.
    Extract(out, {Existing("Rename1")});
    EXPECT_EQ(FilesWithBytes(out),
              (std::map<std::string, std::string>{{"RLE24.TGA", "edited picture"},
                                                  {"RLE24 (2).TGA", "archive picture"}}));
    // A third time the next free name is offered.
    Extract(out, {Existing("Replace1")});
    // RLE24 (2).TGA now exists, so the offer moves on to (3); Replace still writes to the original
    // name.
    EXPECT_EQ(offered.last(), "RLE24 (3).TGA");
    EXPECT_EQ(ReadFileBytes(out / "RLE24.TGA"), "archive picture");
}

// The answer "all" holds for the rest of the run, and for the next run the
// question is asked again.
TEST_F(ExistingFiles, AnAnswerForAllHoldsForOneRunOnly) {
    // SkipAll1 keeps both files and raises one question. The second run asks again rather than
    // carrying the skip over, and ReplaceAll1 then writes every entry.
    Extract(out, {Existing("SkipAll1")});
    Extract(out, {Existing("ReplaceAll1")});
    EXPECT_EQ(FilesWithBytes(out), AllNew);
}

// The offered name can be changed; Rename takes only a plain file name that
// nothing in the folder has and that no other chosen entry is written as.
struct NewNameCase {
    const char* label;
    const char* typed;
    const char* problem;
};

void PrintTo(const NewNameCase& c, std::ostream* os) {
    *os << c.label;
}

class NewNameRefused : public ExistingFiles, public ::testing::WithParamInterface<NewNameCase> {};

TEST_P(NewNameRefused, UntilTheNameIsFree) {
    QString problem;
    bool renameEnabled = true;
    // The first question is for A; the second, for B, is answered Skip1.
    Extract(out, {[&](QDialog& shown) {
                      auto& question = dynamic_cast<ExistingFileDialog&>(shown);
                      EXPECT_TRUE(question.Rename1->isEnabled()); // the offered name is free
                      EXPECT_TRUE(question.NameProblem1->isHidden());
                      // Selecting everything first makes the typed text replace the offered name.
                      question.NewName1->selectAll();
                      QTest::keyClicks(question.NewName1, QString::fromUtf8(GetParam().typed));
                      // keyClicks with an empty string types nothing, so a Backspace deletes the
                      // selected name and leaves the field empty.
                      if (std::string(GetParam().typed).empty())
                          QTest::keyClick(question.NewName1, Qt::Key_Backspace);
                      // Rename's state and the problem text are read right after typing, before
                      // Return is pressed.
                      renameEnabled = question.Rename1->isEnabled();
                      problem = question.NameProblem1->isHidden() ? QString()
                                                                  : question.NameProblem1->text();
                      // Return presses Rename, which does nothing with such a name.
                      QTest::keyClick(question.NewName1, Qt::Key_Return);
                      EXPECT_TRUE(question.isVisible());
                      // A free name clears the problem and enables Rename again, which then writes
                      // A's new bytes as mine.txt.
                      question.NewName1->setText(QStringLiteral("mine.txt"));
                      EXPECT_TRUE(question.Rename1->isEnabled());
                      EXPECT_TRUE(question.NameProblem1->isHidden());
                      QTest::mouseClick(question.Rename1, Qt::LeftButton);
                  },
                  Existing("Skip1")});
    EXPECT_FALSE(renameEnabled);
    EXPECT_EQ(problem, QString::fromUtf8(GetParam().problem));
    EXPECT_EQ(
        FilesWithBytes(out),
        (std::map<std::string, std::string>{
            {"A.TXT", "my a"}, {"mine.txt", "new a"}, {"B.TXT", "my b"}, {"C.TXT", "new c"}}));
}

// Problem text expected for every name refused by its form.
const char* const NotPlain = "Not a plain file name: it may hold no \"/\", no \"\\\" and no "
                             "control characters, and may not be \".\" or \"..\".";

// Empty and separator names are refused by their form; A.TXT and B.TXT because they are in the
// folder; C.TXT because this run will write C under that name later.
INSTANTIATE_TEST_SUITE_P(
    Names, NewNameRefused,
    ::testing::Values(NewNameCase{"Empty", "", "Type a name for the new file."},
                      NewNameCase{"IntoAnotherFolder", "../A.TXT", NotPlain},
                      NewNameCase{"WithABackslash", "up\\A.TXT", NotPlain},
                      NewNameCase{"Parent", "..", NotPlain},
                      NewNameCase{"TheNameAsked", "A.TXT", "\"A.TXT\" is in the folder already."},
                      NewNameCase{"AnotherFileThere", "B.TXT",
                                  "\"B.TXT\" is in the folder already."},
                      NewNameCase{"AnotherEntrysName", "C.TXT",
                                  "Another file of this run is to be written as \"C.TXT\"."}),
    [](const auto& info) { return std::string(info.param.label); });

// A free name is never one that a later chosen entry has: "A (2).TXT" is
// C's own here, so A is offered "A (3).TXT".
TEST_F(Extraction, TheOfferedNameIsNoneThatAnotherChosenEntryTakes) {
    PffWriter mainWriter;
    mainWriter.Add("A.TXT", "new a").Add("A (2).TXT", "entry two");
    Open(mainWriter);
    WriteFileBytes(out / "A.TXT", "my a");
    SelectAll();
    Extract(out, {Existing("Rename1")});
    // A (2).TXT belongs to a chosen entry, so A is offered A (3).TXT and the entry keeps its own
    // name.
    EXPECT_EQ(offered, QStringList{"A (3).TXT"});
    EXPECT_EQ(FilesWithBytes(out),
              (std::map<std::string, std::string>{
                  {"A.TXT", "my a"}, {"A (2).TXT", "entry two"}, {"A (3).TXT", "new a"}}));
}

// The keyboard starts in the name field, the offered name's stem selected,
// so that typing replaces it; Return takes the name in the field, and Tab
// goes from there through every button.
TEST_F(ExistingFiles, TheKeyboardStartsInTheNameAndReachesEveryButton) {
    QString startedIn;
    QString selected;
    QStringList tabbed;
    // The question for A is answered by Return in the name field. That presses the default button,
    // Rename, and writes A (2).TXT.
    Extract(out, {[&](QDialog& shown) {
                      auto& question = dynamic_cast<ExistingFileDialog&>(shown);
                      startedIn = KeyboardFocusIn(&question)->objectName();
                      selected = question.NewName1->selectedText();
                      EXPECT_TRUE(question.Rename1->isDefault());
                      EXPECT_EQ(question.NewNameLabel1->buddy(), question.NewName1);
                      QTest::keyClick(KeyboardFocusIn(&question), Qt::Key_Return);
                  },
                  [&](QDialog& shown) {
                      auto& question = dynamic_cast<ExistingFileDialog&>(shown);
                      // Five Tabs from the name field must visit the five buttons in the order
                      // checked below.
                      for (int i = 0; i < 5; ++i) {
                          QTest::keyClick(KeyboardFocusIn(&question), Qt::Key_Tab);
                          tabbed << KeyboardFocusIn(&question)->objectName();
                      }
                      QTest::mouseClick(question.Skip1, Qt::LeftButton);
                  }});
    EXPECT_EQ(startedIn, "NewName1");
    // Only the stem is selected, so typing keeps ".TXT".
    EXPECT_EQ(selected, "A (2)");
    EXPECT_EQ(tabbed, (QStringList{"Rename1", "Replace1", "ReplaceAll1", "Skip1", "SkipAll1"}));
    EXPECT_EQ(
        FilesWithBytes(out),
        (std::map<std::string, std::string>{
            {"A.TXT", "my a"}, {"A (2).TXT", "new a"}, {"B.TXT", "my b"}, {"C.TXT", "new c"}}));
}

// Each answer has a key of its own (Alt and the underlined letter), and
// Alt+M goes to the name.
struct AcceleratorCase {
    const char* label;
    Qt::Key key;
    const char* caption;                      // of the button or label the key belongs to
    std::optional<ExistingFileChoice> choice; // none: the question stays open
};

void PrintTo(const AcceleratorCase& c, std::ostream* os) {
    *os << c.label;
}

// Exercises ExistingFileDialog on its own, without a browser or the Extraction fixture.
class QuestionAccelerators : public ::testing::TestWithParam<AcceleratorCase> {};

TEST_P(QuestionAccelerators, AnswerOrGoToTheName) {
    TempDir folder;
    WriteFileBytes(folder.Path() / "A.TXT", "mine");
    // Built directly for a folder that already holds A.TXT, with the title Extract.
    ExistingFileDialog question(nullptr, QStringLiteral("Extract"), folder.Path().string(), "A.TXT",
                                false, {});
    question.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&question));
    QTest::keyClick(KeyboardFocusIn(&question), Qt::Key_Tab); // away from the name
    QStringList captions;
    // Captions are gathered from every button and every label with a buddy, the widgets whose Alt
    // keys the dialog responds to.
    for (QWidget* widget : question.findChildren<QWidget*>()) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            captions << button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy())
            captions << label->text();
    }
    EXPECT_EQ(captions.count(QString::fromUtf8(GetParam().caption)), 1);
    // Every key is one caption's alone.
    QStringList keys;
    // QKeySequence::mnemonic gives the Alt key of the letter after "&". If two captions shared a
    // key, removeDuplicates would make the list shorter than the list of captions.
    for (const QString& caption : captions)
        keys << QKeySequence::mnemonic(caption).toString();
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), captions.size());

    QTest::keyClick(KeyboardFocusIn(&question), GetParam().key, Qt::AltModifier);
    // Alt+M only moves focus to the name field; the question stays open.
    if (!GetParam().choice) {
        EXPECT_EQ(QApplication::focusWidget(), question.NewName1);
        EXPECT_TRUE(question.isVisible());
        return;
    }
    // A button's key presses it as a click does, a moment later.
    ASSERT_TRUE(Eventually([&] { return !question.isVisible(); }));
    // Each button accepts the dialog and records the matching choice.
    EXPECT_EQ(question.result(), QDialog::Accepted);
    EXPECT_EQ(question.Choice(), *GetParam().choice);
}

INSTANTIATE_TEST_SUITE_P(
    ExistingFile, QuestionAccelerators,
    ::testing::Values(
        AcceleratorCase{"Rename", Qt::Key_N, "Re&name", ExistingFileChoice::Rename},
        AcceleratorCase{"Replace", Qt::Key_R, "&Replace", ExistingFileChoice::Replace},
        AcceleratorCase{"ReplaceAll", Qt::Key_A, "Replace &all", ExistingFileChoice::ReplaceAll},
        AcceleratorCase{"Skip", Qt::Key_S, "&Skip", ExistingFileChoice::Skip},
        AcceleratorCase{"SkipAll", Qt::Key_K, "S&kip all", ExistingFileChoice::SkipAll},
        AcceleratorCase{"TheName", Qt::Key_M, "New na&me:", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

// --- two chosen rows of one name -------------------------------------------------

// Nineteen rows, two of them RLE24.TGA: the second is asked about the first
// one's file and offered a new name; nineteen files are written.
TEST_F(Extraction, TwoRowsOfOneNameGiveTwoFilesWhenTheSecondIsRenamed) {
    PffWriter mainWriter;
    mainWriter.Add("RLE24.TGA", "first picture");
    // Seventeen one-byte entries sit between the two pictures: 13 + 17 + 14 bytes make the 44 in
    // the status line.
    for (int i = 1; i <= 17; ++i)
        mainWriter.Add("F" + std::to_string(i) + ".DAT", "f");
    mainWriter.Add("RLE24.TGA", "second picture");
    Open(mainWriter);
    SelectAll();
    ASSERT_EQ(browser.SelectedRows().size(), 19u);
    Extract(out, {Existing("Rename1")});
    // The question for the second RLE24.TGA tells it apart from a file found in the folder, since
    // this run wrote that file itself.
    EXPECT_EQ(existing, QStringList{"\"RLE24.TGA\" in " + Native(out) +
                                    " was written a moment ago, from another chosen entry of "
                                    "the same name."});
    EXPECT_EQ(offered, QStringList{"RLE24 (2).TGA"});
    EXPECT_EQ(FilesIn(out).size(), 19u);
    EXPECT_EQ(ReadFileBytes(out / "RLE24.TGA"), "first picture");
    EXPECT_EQ(ReadFileBytes(out / "RLE24 (2).TGA"), "second picture");
    EXPECT_EQ(StatusLine(),
              "Extracted 19 files (44 bytes) to " + Native(out).toStdString() + "; 1 renamed");
}

// Replacing every file that was in the folder is not an answer about a file
// the run wrote itself: that one is asked about on its own.
TEST_F(Extraction, ReplaceAllForTheFolderStillAsksAboutTheRunsOwnFile) {
    PffWriter mainWriter;
    mainWriter.Add("OLD.TXT", "new old").Add("SAME.TXT", "first").Add("SAME.TXT", "second");
    Open(mainWriter);
    WriteFileBytes(out / "OLD.TXT", "mine");
    SelectAll();
    // ReplaceAll1 answers OLD.TXT, the file found in the folder. The second SAME.TXT still raises
    // its own question, answered SkipAll1. What is written is "new old" and "first", 7 + 5 = 12
    // bytes.
    Extract(out, {Existing("ReplaceAll1"), Existing("SkipAll1")});
    EXPECT_EQ(existing.size(), 2);
    EXPECT_TRUE(existing[1].contains("was written a moment ago")) << existing[1].toStdString();
    EXPECT_EQ(FilesWithBytes(out),
              (std::map<std::string, std::string>{{"OLD.TXT", "new old"}, {"SAME.TXT", "first"}}));
    EXPECT_EQ(StatusLine(),
              "Extracted 2 files (12 bytes) to " + Native(out).toStdString() + "; 1 skipped");
}

// Three rows of one name: each later one is asked, its "all" answer holding
// for the third.
TEST_F(Extraction, ThreeRowsOfOneNameAreAskedAboutInTurn) {
    PffWriter mainWriter;
    mainWriter.Add("SAME.TXT", "one").Add("SAME.TXT", "two").Add("SAME.TXT", "three");
    Open(mainWriter);
    SelectAll();
    // The second and third rows each raise a question; the third is offered (3) because the second
    // has taken (2).
    Extract(out, {Existing("Rename1"), Existing("Rename1")});
    EXPECT_EQ(offered, (QStringList{"SAME (2).TXT", "SAME (3).TXT"}));
    EXPECT_EQ(FilesWithBytes(out),
              (std::map<std::string, std::string>{
                  {"SAME.TXT", "one"}, {"SAME (2).TXT", "two"}, {"SAME (3).TXT", "three"}}));
}

// A Cancel in the progress stops the run: rows of a later round are not
// reached, and nothing is asked about them.
TEST_F(Extraction, CancelBeforeTheSecondRowOfANameAsksNothingAboutIt) {
    constexpr int count = 2000;
    PffWriter mainWriter;
    // SAME.TXT opens and closes the list with 2000 entries between them, so a Cancel at the first
    // progress update comes before the second SAME.TXT.
    mainWriter.Add("SAME.TXT", "first");
    for (int i = 1; i <= count; ++i)
        mainWriter.Add("E" + std::to_string(i) + ".DAT", "e");
    mainWriter.Add("SAME.TXT", "second");
    Open(mainWriter);
    SelectAll();
    browser.ProgressDelayMs = 0;
    browser.ProgressIntervalMs = 0;
    Extract(out, {[](QDialog& shown) { qobject_cast<QProgressDialog*>(&shown)->cancel(); },
                  ReadSummary()});
    EXPECT_TRUE(summary.startsWith("Cancelled. ")) << summary.toStdString();
    // The second SAME.TXT is the last row, so it ends the not-written list, and no existing-file
    // question was asked for it.
    EXPECT_EQ(notWritten.last(), "SAME.TXT: not reached, the extraction was cancelled");
    EXPECT_FALSE(fs::exists(out / "SAME (2).TXT"));
    // Whether the first SAME.TXT was written before the Cancel depends on timing, so its content
    // is checked only if the file is there.
    if (fs::exists(out / "SAME.TXT")) {
        EXPECT_EQ(ReadFileBytes(out / "SAME.TXT"), "first");
    }
}

TEST_F(Extraction, AnArchiveClosedSinceTheListingWritesNothingAndSaysNothing) {
    PffWriter mainWriter;
    mainWriter.Add("A.TXT", "a").Add("", "no name");
    Open(mainWriter);
    SelectAll();
    // The archive is closed after the rows were listed. The run then writes nothing and shows no
    // summary, even for the nameless entry.
    main.Close();
    Extract(out);
    EXPECT_FALSE(nextSeen);
    EXPECT_TRUE(FilesIn(out).empty());
}

// --- each row extracts its own entry -------------------------------------------

struct ByRecordCase {
    // Label that also becomes the test's name.
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries; // the main archive's, in table order
    std::vector<int> rows;                                    // the rows the user picks
    std::map<std::string, std::string> files;                 // what the folder then holds
    // The button pressed when a row's file is there already (a second row
    // of one name); none when nothing is asked.
    const char* existingAnswer = nullptr;
};

void PrintTo(const ByRecordCase& c, std::ostream* os) {
    *os << c.name;
}

class ExtractsItsOwnEntry : public Extraction,
                            public ::testing::WithParamInterface<ByRecordCase> {};

TEST_P(ExtractsItsOwnEntry, WhateverTheOtherEntriesAreNamed) {
    PffWriter mainWriter;
    for (const auto& [name, bytes] : GetParam().entries)
        mainWriter.Add(name, bytes);
    Open(mainWriter);
    // A fatal failure inside ClickRows only returns from the helper, so ASSERT_NO_FATAL_FAILURE is
    // what stops the test here.
    ASSERT_NO_FATAL_FAILURE(ClickRows(GetParam().rows));
    std::vector<std::function<void(QDialog&)>> answers;
    // With no answer, Extract expects only the picker, so any question fails the case.
    if (GetParam().existingAnswer)
        answers.push_back(Existing(GetParam().existingAnswer));
    Extract(out, answers);
    EXPECT_EQ(FilesWithBytes(out), GetParam().files);
}

// Contents of different lengths for the two case twins, so the bytes alone show which entry a file
// came from.
const std::string Upper(42, 'U');
const std::string Lower(43, 'l');
const std::vector<std::pair<std::string, std::string>> CaseTwins = {{"DUP.TXT", Upper},
                                                                    {"dup.txt", Lower}};
const std::vector<std::pair<std::string, std::string>> SameTwins = {{"SAME.TXT", "first entry"},
                                                                    {"SAME.TXT", "second entry"}};
// Entries named like the main archive, in its own case and in another; extracted into out, neither
// touches the archive.
const std::vector<std::pair<std::string, std::string>> ArchiveTwins = {{"SHvg.PFF", "outer"},
                                                                       {"shvg.pff", "inner"}};

// Each case picks rows by clicking. The file written must hold that row's own bytes, even when
// another entry has the same name or differs only in case.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExtractsItsOwnEntry,
    ::testing::Values(
        ByRecordCase{"LowerOfTwoNamesDifferingInCase", CaseTwins, {1}, {{"dup.txt", Lower}}},
        ByRecordCase{"UpperOfTwoNamesDifferingInCase", CaseTwins, {0}, {{"DUP.TXT", Upper}}},
        ByRecordCase{"BothNamesDifferingInCase",
                     CaseTwins,
                     {0, 1},
                     {{"DUP.TXT", Upper}, {"dup.txt", Lower}}},
        ByRecordCase{"SecondOfTwoSameNames", SameTwins, {1}, {{"SAME.TXT", "second entry"}}},
        ByRecordCase{"FirstOfTwoSameNames", SameTwins, {0}, {{"SAME.TXT", "first entry"}}},
        ByRecordCase{"BothOfTwoSameNamesTheLaterReplacing",
                     SameTwins,
                     {0, 1},
                     {{"SAME.TXT", "second entry"}},
                     "Replace1"},
        ByRecordCase{"BothOfTwoSameNamesTheLaterRenamed",
                     SameTwins,
                     {0, 1},
                     {{"SAME.TXT", "first entry"}, {"SAME (2).TXT", "second entry"}},
                     "Rename1"},
        ByRecordCase{"BothOfTwoSameNamesTheLaterSkipped",
                     SameTwins,
                     {0, 1},
                     {{"SAME.TXT", "first entry"}},
                     "Skip1"},
        ByRecordCase{
            "EntryNamedLikeItsArchiveInOtherCase", ArchiveTwins, {1}, {{"shvg.pff", "inner"}}},
        ByRecordCase{"EntryNamedLikeItsArchive", ArchiveTwins, {0}, {{"SHvg.PFF", "outer"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Beside the open archive: the entry's own bytes, and the archive untouched.
TEST_F(Extraction, AnEntryNamedLikeItsArchiveInOtherCaseIsWrittenBesideIt) {
    PffWriter mainWriter;
    mainWriter.Add("SHvg.PFF", "outer").Add("shvg.pff", "inner");
    Open(mainWriter);
    const std::string archive = ReadFileBytes(dir.Path() / "SHvg.PFF");
    ASSERT_NO_FATAL_FAILURE(ClickRows({1}));
    // Extracting into dir places the file next to SHvg.PFF. The entry shvg.pff must be written
    // there as a file of its own while the archive keeps its bytes.
    Extract(dir.Path());
    EXPECT_EQ(ReadFileBytes(dir.Path() / "shvg.pff"), "inner");
    EXPECT_EQ(ReadFileBytes(dir.Path() / "SHvg.PFF"), archive);
}

// The selection follows its record through sorts: the second of two rows of
// one name stays the one chosen, and it is the second entry that is written.
TEST_F(Extraction, TheChosenOfTwoSameNamedRowsStaysChosenThroughSorts) {
    PffWriter mainWriter;
    mainWriter.Add("SAME.TXT", "first entry")
        .Add("OTHER.TXT", "other")
        .Add("SAME.TXT", "second entry");
    Open(mainWriter);
    ASSERT_NO_FATAL_FAILURE(ClickRows({2}));
    // The second click reverses the order, giving SAME.TXT, SAME.TXT, OTHER.TXT, with the chosen
    // record in row 1.
    browser.ListView1ColumnClick(ColName);
    browser.ListView1ColumnClick(ColName); // SAME.TXT, SAME.TXT, OTHER.TXT
    EXPECT_EQ(browser.SelectedRows(), std::vector<int>{1});
    // Two clicks sort by size, largest first: 12, 11 and 5 bytes.
    browser.ListView1ColumnClick(ColSize);
    browser.ListView1ColumnClick(ColSize); // second entry (12 bytes), first entry, other
    ASSERT_EQ(browser.SelectedRows(), std::vector<int>{0});
    // Row 0 now holds the record of the third entry added, so the selection followed the record
    // rather than the row number.
    EXPECT_EQ(browser.Record(0).Index, 3u);
    Extract(out);
    EXPECT_EQ(FilesWithBytes(out),
              (std::map<std::string, std::string>{{"SAME.TXT", "second entry"}}));
}

} // namespace

namespace {

// A byte count and the text SizeText must give for it.
struct SizeCase {
    uint64_t bytes;
    const char* text;
};

class SizeTexts : public ::testing::TestWithParam<SizeCase> {};

// SizeText is called directly, without any extraction.
TEST_P(SizeTexts, ThreeFiguresInDecimalUnits) {
    EXPECT_EQ(SizeText(GetParam().bytes).toStdString(), GetParam().text);
}

// Below 1000 the count is exact, and "byte" is singular only for 1. From 1000 up, three
// significant figures in powers of 1000: 9994 gives 9.99 kB and 9996 rounds to 10.0 kB;
// 156,800,000 gives 157 MB; 999,600,000 rounds up into 1.00 GB; UINT64_MAX, about 1.84e19, gives
// 18.4 EB.
INSTANTIATE_TEST_SUITE_P(Summary, SizeTexts,
                         ::testing::Values(SizeCase{0, "0 bytes"}, SizeCase{1, "1 byte"},
                                           SizeCase{999, "999 bytes"}, SizeCase{1000, "1.00 kB"},
                                           SizeCase{9994, "9.99 kB"}, SizeCase{9996, "10.0 kB"},
                                           SizeCase{156'800'000, "157 MB"},
                                           SizeCase{999'600'000, "1.00 GB"},
                                           SizeCase{UINT64_MAX, "18.4 EB"}),
                         [](const auto& info) { return std::to_string(info.param.bytes); });

} // namespace
