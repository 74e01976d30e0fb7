#include "browser/form_pffbrowser.h"
#include "core/entry_listing.h"
#include "ordinary_user.h"
#include "platform/errors.h"
#include "widgets/form_SelectXtractdir.h"
#include "widgets/write_failures.h"
#include "window_test_support.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <set>

using namespace shx;
using namespace shx::fixtures;
using namespace shx::testing;

namespace fs = std::filesystem;

namespace {

class Extraction : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(out);
        browser.frm_selectXtractdir = &dialog;
    }

    void Open(const PffWriter& mainWriter, const PffWriter& terrainWriter = PffWriter()) {
        mainWriter.WriteTo(dir.Path() / "SHvg.PFF");
        terrainWriter.WriteTo(dir.Path() / "TERRAINS.PFF");
        main.Open(dir.File("SHvg.PFF"));
        if (!terrainWriter.Entries().empty())
            terrain.Open(dir.File("TERRAINS.PFF"));
        browser.MainArchive = &main;
        browser.TerrainArchive = &terrain;
        browser.show();
    }

    // Extract with the folder dialog answered by opening folder and Ok;
    // then answers the dialogs that follow (questions, the summary) in turn.
    // Any dialog beyond those fails the test.
    void Extract(const fs::path& folder, std::vector<std::function<void(QDialog&)>> next = {}) {
        std::vector<std::function<void(QDialog&)>> answers{[&](QDialog& shown) {
            auto* picker = qobject_cast<Tfrm_selectXtractdir*>(&shown);
            ASSERT_NE(picker, nullptr);
            picker->DirectoryListBox1->SetDirectory(Native(folder));
            QTest::mouseClick(picker->Button1, Qt::LeftButton);
        }};
        const size_t expected = 1 + next.size();
        answers.insert(answers.end(), next.begin(), next.end());
        ModalAnswers modal(std::move(answers));
        browser.Extract1Click();
        EXPECT_EQ(modal.Seen(), expected) << "fewer dialogs than answers";
        EXPECT_TRUE(modal.Unexpected().isEmpty())
            << "unexpected: " << modal.Unexpected().join(' ').toStdString();
        nextSeen = modal.Seen() > 1;
    }

    // An answer to the question about a file that could not be written:
    // records its text and presses the button of that object name.
    std::function<void(QDialog&)> Answer(const char* button) {
        return [this, button](QDialog& shown) {
            auto* box = qobject_cast<QMessageBox*>(&shown);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->objectName(), "WriteFailure1");
            questions << box->text();
            auto* pressed = box->findChild<QAbstractButton*>(QString::fromLatin1(button));
            ASSERT_NE(pressed, nullptr) << button;
            QTest::mouseClick(pressed, Qt::LeftButton);
        };
    }
    // Records the summary of what was not written and closes it.
    std::function<void(QDialog&)> ReadSummary() {
        return [this](QDialog& shown) {
            auto* box = qobject_cast<QMessageBox*>(&shown);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->objectName(), "WriteSummary1");
            summary = box->text();
            notWritten = box->detailedText().split('\n');
            box->accept();
        };
    }
    std::string StatusLine() const { return browser.StatusBar1->currentMessage().toStdString(); }

    void SelectAll() { browser.Selectall1->trigger(); }

    // Clicks the first row, then Ctrl+clicks the others, as a user picks them.
    void ClickRows(const std::vector<int>& rows) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
        Qt::KeyboardModifiers modifiers;
        for (int row : rows) {
            const QModelIndex index = browser.ListView1->model()->index(row, 0);
            browser.ListView1->scrollTo(index);
            QTest::mouseClick(browser.ListView1->viewport(), Qt::LeftButton, modifiers,
                              browser.ListView1->visualRect(index).center());
            modifiers = Qt::ControlModifier;
        }
        ASSERT_EQ(browser.SelectedRows(), rows);
    }

    std::map<std::string, std::string> FilesWithBytes(const fs::path& folder) const {
        std::map<std::string, std::string> files;
        for (const std::string& name : FilesIn(folder))
            files[name] = ReadFileBytes(folder / name);
        return files;
    }

    std::set<std::string> FilesIn(const fs::path& folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    TempDir dir;
    fs::path out = dir.Path() / "out";
    tPFFFile main;
    tPFFFile terrain;
    Tfrm_selectXtractdir dialog;
    Tfrm_pffbrowser browser;
    bool nextSeen = false;
    QStringList questions;
    QString summary;
    QStringList notWritten;
};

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

TEST_F(Extraction, ListOrderDecidesWhichOfTwoRowsWritesLast) {
    PffWriter mainWriter, terrainWriter;
    mainWriter.Add("SAME.WAV", "from main").Add("OTHER.WAV", "other");
    terrainWriter.Add("SAME.WAV", "from terrain");
    Open(mainWriter, terrainWriter);
    SelectAll();
    Extract(out);
    EXPECT_EQ(ReadFileBytes(out / "SAME.WAV"), "from terrain");

    // The terrain archive's table is shorter, so its entry has the lower offset.
    browser.ListView1ColumnClick(ColOffset);
    ASSERT_EQ(browser.RowText(0, ColPFF), "TERRAINS");
    Extract(out);
    EXPECT_EQ(ReadFileBytes(out / "SAME.WAV"), "from main");
}

TEST_F(Extraction, CancelInTheFolderDialogWritesNothing) {
    PffWriter mainWriter;
    mainWriter.Add("A.TXT", "a");
    Open(mainWriter);
    SelectAll();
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

TEST_F(Extraction, NoSelectedRowWritesNothing) {
    PffWriter mainWriter;
    mainWriter.Add("A.TXT", "a");
    Open(mainWriter);
    Extract(out);
    EXPECT_TRUE(FilesIn(out).empty());
}

TEST_F(Extraction, NamesThatAreNotPlainFileNamesAreRefusedAndListed) {
    PffWriter mainWriter;
    mainWriter.Add("GOOD.TXT", "good")
        .Add("..\\EVIL.TXT", "evil")
        .Add("up/EVIL.TXT", "evil")
        .Add("..", "evil")
        .Add(".", "evil")
        .Add("", "evil")
        .Add(std::string("BEL\x07.TXT"), "evil")
        .Add("LAST.TXT", "last");
    Open(mainWriter);
    SelectAll();
    const fs::path inner = out / "inner";
    fs::create_directories(inner);

    Extract(inner, {ReadSummary()});
    EXPECT_EQ(FilesIn(inner), (std::set<std::string>{"GOOD.TXT", "LAST.TXT"}));
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"inner"}));
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"SHvg.PFF", "TERRAINS.PFF", "out"}));
    // No question: nothing was tried for them. The list says why.
    EXPECT_TRUE(questions.isEmpty());
    const QString why = QStringLiteral(": not a plain file name; it could lead outside the folder");
    EXPECT_EQ(notWritten, (QStringList{"..\\EVIL.TXT" + why, "up/EVIL.TXT" + why, ".." + why,
                                       "." + why, "(empty name)" + why, "BEL\\x07.TXT" + why}));
    EXPECT_EQ(summary, "Extracted 2 files (8 bytes) to " + Native(inner) + ".");
}

TEST_F(Extraction, ANameInWindowsAnsiBecomesAUtf8FileName) {
    PffWriter mainWriter;
    mainWriter.Add("CAF\xC9.WAV", "cafe");
    Open(mainWriter);
    SelectAll();
    Extract(out);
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
    void SetUp() override {
        Extraction::SetUp();
        PffWriter mainWriter;
        mainWriter.Add("A.TXT", "a").Add("B.TXT", "bb").Add("C.TXT", "ccc").Add("D.TXT", "dddd");
        Open(mainWriter);
        SelectAll();
    }
    const QString inTheWay = QStringLiteral("a folder of that name is in the way");
};

TEST_F(FailedFile, TheQuestionNamesTheFileAndItsCauseAndSkipGoesOn) {
    fs::create_directories(out / "B.TXT");
    Extract(out, {Answer("Skip1"), ReadSummary()});
    EXPECT_EQ(questions, QStringList{"\"B.TXT\" could not be written: " + inTheWay + "."});
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
    EXPECT_EQ(ReadFileBytes(out / "C.TXT"), "ccc");
    EXPECT_EQ(ReadFileBytes(out / "D.TXT"), "dddd");
    EXPECT_TRUE(fs::is_directory(out / "B.TXT"));
    EXPECT_EQ(summary, "Extracted 3 files (8 bytes) to " + Native(out) + ".");
    EXPECT_EQ(notWritten, QStringList{"B.TXT: " + inTheWay});
    EXPECT_EQ(StatusLine(), "Extracted 3 files (8 bytes) to " + Native(out).toStdString() +
                                " (1 file not written)");
}

TEST_F(FailedFile, SkipAllAsksOnceAndListsEveryFileNotWritten) {
    fs::create_directories(out / "B.TXT");
    fs::create_directories(out / "C.TXT");
    Extract(out, {Answer("SkipAll1"), ReadSummary()});
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
    EXPECT_EQ(ReadFileBytes(out / "D.TXT"), "dddd");
    EXPECT_EQ(notWritten, (QStringList{"B.TXT: " + inTheWay, "C.TXT: " + inTheWay}));
    EXPECT_EQ(summary, "Extracted 2 files (5 bytes) to " + Native(out) + ".");
}

TEST_F(FailedFile, StopEndsTheRunAndListsTheRowsNotReached) {
    fs::create_directories(out / "B.TXT");
    Extract(out, {Answer("Stop1"), ReadSummary()});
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
    Extract(out, {[](QDialog& question) { question.reject(); }, ReadSummary()});
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
    EXPECT_EQ(notWritten.last(), "D.TXT: not reached, the extraction was stopped");
}

TEST_F(FailedFile, EveryFileWrittenNeedsNoSummaryBoxTheStatusLineSaysIt) {
    Extract(out);
    EXPECT_FALSE(nextSeen);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
    EXPECT_EQ(StatusLine(), "Extracted 4 files (10 bytes) to " + Native(out).toStdString());
}

TEST_F(FailedFile, AFolderWithoutWritePermissionIsTheCause) {
    const fs::path locked = out / "locked";
    fs::create_directories(locked);
    const auto readable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    SetMode(dir.Path(), readable | fs::perms::owner_write);
    SetMode(locked, readable);
    ScopedOrdinaryUser user;
    if (!user.Active())
        GTEST_SKIP() << "cannot act as an ordinary user here";
    Extract(locked, {Answer("SkipAll1"), ReadSummary()});
    EXPECT_EQ(questions,
              QStringList{"\"A.TXT\" could not be written: no permission to write in the folder."});
    EXPECT_EQ(notWritten.size(), 4);
    EXPECT_EQ(summary, "Extracted 0 files (0 bytes) to " + Native(locked) + ".");
}

TEST_F(Extraction, AnOpenArchiveIsNeverReplacedAndIsNamedAsTheCause) {
    PffWriter mainWriter;
    mainWriter.Add("TERRAINS.PFF", "not an archive").Add("AFTER.TXT", "after");
    PffWriter terrainWriter;
    terrainWriter.Add("HILLS.TRN", "hills");
    Open(mainWriter, terrainWriter);
    const std::string before = ReadFileBytes(dir.Path() / "TERRAINS.PFF");
    SelectAll();

    Extract(dir.Path(), {Answer("Skip1"), ReadSummary()});
    EXPECT_EQ(questions, QStringList{"\"TERRAINS.PFF\" could not be written: it is an archive "
                                     "that this program has open."});
    EXPECT_EQ(ReadFileBytes(dir.Path() / "TERRAINS.PFF"), before);
    EXPECT_EQ(FilesIn(dir.Path()),
              (std::set<std::string>{"AFTER.TXT", "HILLS.TRN", "SHvg.PFF", "TERRAINS.PFF", "out"}));
}

TEST_F(Extraction, AnArchiveEndingInsideAnEntryLeavesNoFileUnderItsName) {
    PffWriter mainWriter;
    mainWriter.Add("FIRST.TXT", "first").Add("CUT.BIN", std::string(1000, 'c'));
    std::string bytes = mainWriter.Build();
    bytes.resize(bytes.size() - 400);
    WriteFileBytes(dir.Path() / "SHvg.PFF", bytes);
    main.Open(dir.File("SHvg.PFF"));
    ASSERT_EQ(main.FatCount, 2u);
    browser.MainArchive = &main;
    browser.TerrainArchive = &terrain;
    browser.show();
    SelectAll();

    Extract(out, {Answer("Skip1"), ReadSummary()});
    EXPECT_EQ(questions, QStringList{"\"CUT.BIN\" could not be written: its bytes run past "
                                     "the end of the archive."});
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"FIRST.TXT"}));
}

TEST_F(Extraction, OnlyTheRowsTheFilterShowsAreExtracted) {
    PffWriter mainWriter;
    mainWriter.Add("A.WAV", "a").Add("B.TXT", "b").Add("C.wav", "c");
    Open(mainWriter);
    SelectAll(); // selected before filtering: the hidden row leaves the selection
    browser.Findentries1->trigger();
    // Pasted at once: typed, "*.w" would hide every row on the way.
    browser.FindEdit1->setText(QStringLiteral("*.wav"));
    EXPECT_EQ(browser.SelectedRows(), (std::vector<int>{0, 1}));
    ASSERT_EQ(browser.RowCount(), 2);
    Extract(out);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"A.WAV", "C.wav"}));
    browser.FindEdit1->clear();
    EXPECT_EQ(browser.SelectedRows(), (std::vector<int>{0, 2}));
}

TEST_F(Extraction, CancelInTheProgressDialogStopsAfterTheCurrentFile) {
    constexpr int count = 2000;
    PffWriter mainWriter;
    for (int i = 1; i <= count; ++i)
        mainWriter.Add("E" + std::to_string(i) + ".DAT", std::string(64, char('a' + i % 26)));
    Open(mainWriter);
    SelectAll();
    browser.ProgressDelayMs = 0;
    browser.ProgressIntervalMs = 0; // a Cancel is heard at the next file

    QString label;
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
        const std::string name = "E" + std::to_string(i) + ".DAT";
        ASSERT_TRUE(written.count(name)) << name;
        EXPECT_EQ(ReadFileBytes(out / name), std::string(64, char('a' + i % 26)));
    }
}

TEST_F(Extraction, AnArchiveClosedSinceTheListingWritesNothingAndSaysNothing) {
    PffWriter mainWriter;
    mainWriter.Add("A.TXT", "a").Add("", "no name");
    Open(mainWriter);
    SelectAll();
    main.Close();
    Extract(out);
    EXPECT_FALSE(nextSeen);
    EXPECT_TRUE(FilesIn(out).empty());
}

// --- each row extracts its own entry -------------------------------------------

struct ByRecordCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries; // the main archive's, in table order
    std::vector<int> rows;                                    // the rows the user picks
    std::map<std::string, std::string> files;                 // what the folder then holds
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
    ClickRows(GetParam().rows);
    Extract(out);
    EXPECT_EQ(FilesWithBytes(out), GetParam().files);
}

const std::string Upper(42, 'U');
const std::string Lower(43, 'l');
const std::vector<std::pair<std::string, std::string>> CaseTwins = {{"DUP.TXT", Upper},
                                                                    {"dup.txt", Lower}};
const std::vector<std::pair<std::string, std::string>> SameTwins = {{"SAME.TXT", "first entry"},
                                                                    {"SAME.TXT", "second entry"}};
const std::vector<std::pair<std::string, std::string>> ArchiveTwins = {{"SHvg.PFF", "outer"},
                                                                       {"shvg.pff", "inner"}};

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
        ByRecordCase{
            "BothOfTwoSameNamesTheLaterWins", SameTwins, {0, 1}, {{"SAME.TXT", "second entry"}}},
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
    ClickRows({1});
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
    ClickRows({2});
    browser.ListView1ColumnClick(ColName);
    browser.ListView1ColumnClick(ColName); // SAME.TXT, SAME.TXT, OTHER.TXT
    EXPECT_EQ(browser.SelectedRows(), std::vector<int>{1});
    browser.ListView1ColumnClick(ColSize);
    browser.ListView1ColumnClick(ColSize); // second entry (12 bytes), first entry, other
    ASSERT_EQ(browser.SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(browser.Record(0).Index, 3u);
    Extract(out);
    EXPECT_EQ(FilesWithBytes(out),
              (std::map<std::string, std::string>{{"SAME.TXT", "second entry"}}));
}

} // namespace

namespace {

struct SizeCase {
    uint64_t bytes;
    const char* text;
};

class SizeTexts : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeTexts, ThreeFiguresInDecimalUnits) {
    EXPECT_EQ(SizeText(GetParam().bytes).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Summary, SizeTexts,
                         ::testing::Values(SizeCase{0, "0 bytes"}, SizeCase{1, "1 byte"},
                                           SizeCase{999, "999 bytes"}, SizeCase{1000, "1.00 kB"},
                                           SizeCase{9994, "9.99 kB"}, SizeCase{9996, "10.0 kB"},
                                           SizeCase{156'800'000, "157 MB"},
                                           SizeCase{999'600'000, "1.00 GB"},
                                           SizeCase{UINT64_MAX, "18.4 EB"}),
                         [](const auto& info) { return std::to_string(info.param.bytes); });

} // namespace
