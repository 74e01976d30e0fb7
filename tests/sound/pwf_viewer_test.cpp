// The sound collection viewer, used as a user would: rows, playing, exports.
#include "sound_test_support.h"

#include "archive/unit_tPFFFile.h"
#include "format_writers.h"
#include "media_writers.h"
#include "platform/application.h"
#include "platform/streams.h"
#include "platform/threads.h"
#include "sound/form_PWFedit.h"
#include "widgets/existing_file_question.h"
#include "widgets/form_SelectXtractdir.h"
#include "window_test_support.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace shx;
using namespace shx::fixtures;
using namespace shx::testing;

namespace fs = std::filesystem;

namespace {

// Bytes that are not a WAVE. A row holding them reaches the output only as a NotPlayed event,
// never as samples, so tests can tell which row was played.
const std::string Garbage = "not a sound";

// A playable WAVE of the given length in seconds. It is the row whose sound should reach the
// output, and its length decides how long playback runs (50 ms, 0.6 s, 20 s in the tests below).
std::string Tone(double seconds) {
    return WaveTone(660, seconds);
}

// Lists only the folder's own entries, subfolders included, without recursing. Sorting makes the
// comparison independent of directory iteration order, so expected lists are written in sorted
// order (e.g. "one (2).wav" before "one.wav").
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A viewer over an archive in a temporary folder, with the folder dialog
// that its exports use.
class PwfViewer : public ::testing::Test {
protected:
    // Every message the viewer reports is collected into errors, and the sink that was in place is
    // kept for the destructor. The viewer's folder dialog is pointed at the fixture's own, so
    // ChooseFolder can check that the dialog shown is this one.
    PwfViewer() {
        previousSink = SetErrorReportSink([this](const QString& m) { errors << m; });
        viewer.frm_selectXtractdir = &folderDialog;
    }
    // The sink lambda captures this, so the previous sink must be restored before the fixture and
    // its errors list are gone. Otherwise a later report would write into a destroyed object.
    ~PwfViewer() override {
        viewer.hide();
        SetErrorReportSink(previousSink);
    }

    // Writes the archive with these entries and opens its reader.
    void WriteGame(PffWriter& writer) {
        // ASSERT inside a void helper only returns from the helper, so callers wrap WriteGame in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        writer.WriteTo(archivePath());
        archive.Open(archivePath().string());
        ASSERT_GT(archive.FatCount, 0u);
    }
    // FIRST.DAT is written ahead of the collection, so the collection is never the archive table's
    // first entry.
    void WriteGame(const std::vector<PwfSound>& sounds, const std::string& name = "VOICES.PWF") {
        PffWriter writer;
        writer.Add("FIRST.DAT", "x").Add(name, PwfFile(sounds));
        ASSERT_NO_FATAL_FAILURE(WriteGame(writer));
    }
    // The archive lives in the game temporary folder. Exports go to target, so listing target
    // never shows the archive.
    fs::path archivePath() const { return game.Path() / "SHvg.PFF"; }

    // What the browser does: reader, the entry's table index and name, then
    // the window. Index 0 leaves the entry to be found by its name.
    void Open(const std::string& name, uint32_t index = 0) {
        // All three fields are set before show(), because the tests read rows and Label3 right
        // after the window is exposed. Reopening after close() or hide() loads whatever these
        // fields then name.
        viewer.Archive = &archive;
        viewer.PWFIndex = index;
        viewer.PWFName = name;
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    }

    // The list's model is read directly. Column 0 is the caption, 1 the type, 2 the length, 3 the
    // offset.
    QAbstractItemModel* Rows() const { return viewer.ListView1->model(); }
    QString Cell(int row, int column) const {
        return Rows()->data(Rows()->index(row, column)).toString();
    }
    // Captions in row order, so an expected vector also checks the order in which the viewer lists
    // the sounds.
    std::vector<QString> Captions() const {
        std::vector<QString> captions;
        for (int row = 0; row < Rows()->rowCount(); ++row)
            captions.push_back(Cell(row, 0));
        return captions;
    }
    // Clears first, so each call sets the whole selection. Rows are selected whole, in the order
    // given. That order is not list order, which the tests use to show that the first row in list
    // order wins. An empty list leaves nothing selected.
    void Select(std::initializer_list<int> rows) {
        QItemSelectionModel* selection = viewer.ListView1->selectionModel();
        selection->clearSelection();
        for (const int row : rows)
            selection->select(Rows()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Centre of the row's rectangle in viewport coordinates, as QTest mouse events on viewport()
    // need.
    QPoint CenterOf(int row) const {
        return viewer.ListView1->visualRect(Rows()->index(row, 0)).center();
    }

    // Picks folder in the export dialog and presses Ok, as a user does.
    std::function<void(QDialog&)> ChooseFolder(const fs::path& folder) {
        // The handler asserts it was given the fixture's folder dialog, so an unexpected dialog
        // fails the test instead of being answered. It then sets the folder and clicks Button1,
        // which is Ok.
        return [this, folder](QDialog& dialog) {
            ASSERT_EQ(&dialog, &folderDialog);
            folderDialog.DirectoryListBox1->SetDirectory(Native(folder));
            QTest::mouseClick(folderDialog.Button1, Qt::LeftButton);
        };
    }
    // The answer must be installed before trigger(), since the folder dialog is modal and
    // trigger() returns only after it closes. The result says whether the dialog appeared at all.
    bool Export(QAction* action, const fs::path& folder) {
        ModalAnswer answer(ChooseFolder(folder));
        action->trigger();
        return answer.Seen();
    }

    // game holds the archive and target receives exports.
    TempDir game, target;
    tPFFFile archive;
    // Declared before viewer, so the viewer, which holds pointers to the dialog and to archive, is
    // destroyed first.
    Tfrm_selectXtractdir folderDialog;
    Tfrm_pwfedit viewer;
    QStringList errors;
    ErrorReportSink previousSink;
};

// Checks the window as built: the title, group box, labels, column headers, column widths of 150
// (FILE) and 80 (Length), extended selection, and the popup's three actions in this order with
// their mnemonics.
TEST_F(PwfViewer, HasItsCaptionControlsAndMenuInOrder) {
    EXPECT_EQ(viewer.windowTitle(), "PWF VIEWER");
    EXPECT_EQ(viewer.GroupBox1->title(), "File information");
    EXPECT_EQ(viewer.Label1->text(), "Filename");
    EXPECT_EQ(viewer.ListView1->objectName(), "ListView1");
    EXPECT_EQ(viewer.Label3->objectName(), "Label3");
    const QStringList headers = {"FILE", "Filetype", "Length", "Offset"};
    for (int column = 0; column < headers.size(); ++column)
        EXPECT_EQ(Rows()->headerData(column, Qt::Horizontal).toString(), headers[column]);
    EXPECT_EQ(viewer.ListView1->header()->sectionSize(0), 150);
    EXPECT_EQ(viewer.ListView1->header()->sectionSize(2), 80);
    EXPECT_EQ(viewer.ListView1->selectionMode(), QAbstractItemView::ExtendedSelection);
    const QList<QAction*> actions = viewer.PopupMenu1->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->objectName(), "Play1");
    EXPECT_EQ(actions[0]->text(), "&Play");
    EXPECT_EQ(actions[1]->objectName(), "Exportthis1");
    EXPECT_EQ(actions[1]->text(), "&Export this to (to be selected) dir");
    EXPECT_EQ(actions[2]->objectName(), "Exportselectedtotobweselecteddir1");
    // S, since E is the other export's.
    EXPECT_EQ(actions[2]->text(), "Export &selected to (to be selected) dir");
    EXPECT_EQ(viewer.StatusLabel1->objectName(), "StatusLabel1");
}

// The keyboard reaches every command: each has a shortcut in the window, and
// Shift+F10 opens the popup menu.
TEST_F(PwfViewer, TheKeyboardReachesEveryCommand) {
    // Row 1 is selected, so Ctrl+E exporting exactly two.wav shows that the shortcut runs the
    // export of the first selected sound.
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"one", "1111"}, {"two", "22"}}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    Select({1});
    viewer.ListView1->setFocus();
    // Installed before the key click, because the folder dialog it opens is modal.
    ModalAnswer folder(ChooseFolder(target.Path()));
    QTest::keyClick(viewer.ListView1, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(folder.Seen());
    EXPECT_EQ(FilesIn(target.Path()), (std::vector<std::string>{"two.wav"}));
    // Every popup action must have a shortcut; the streamed object name identifies a failing one.
    for (QAction* action : viewer.PopupMenu1->actions())
        EXPECT_FALSE(action->shortcut().isEmpty()) << action->objectName().toStdString();
    // Shift+F10 must open the popup for the focused list. It is hidden again so the menu does not
    // stay open into the next test.
    QTest::keyClick(viewer.ListView1, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(viewer.PopupMenu1->isVisible());
    viewer.PopupMenu1->hide();
}

TEST_F(PwfViewer, ListsEverySoundWithItsTypeLengthAndOffset) {
    // The third sound has no bytes, so its length shows 0. Each offset is checked against
    // PwfDataOffsetOf for that row.
    const std::vector<PwfSound> sounds = {
        {"INTRO", "abcd"}, {"TWELVECHARSX", "xyz"}, {"caf\xE9", ""}};
    ASSERT_NO_FATAL_FAILURE(WriteGame(sounds));
    // Opened by lowercase name while the entry is VOICES.PWF: lookup by name ignores case, and
    // Label3 shows the name as given, not as stored.
    ASSERT_NO_FATAL_FAILURE(Open("voices.pwf"));
    EXPECT_EQ(viewer.Label3->text(), "voices.pwf");
    ASSERT_EQ(Rows()->rowCount(), 3);
    EXPECT_EQ(Captions(),
              (std::vector<QString>{"INTRO", "TWELVECHARSX", QString::fromUtf8("caf\u00e9")}));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Cell(row, 1), "WAV");
        EXPECT_EQ(Cell(row, 2), QString::number(sounds[static_cast<size_t>(row)].data.size()));
        EXPECT_EQ(Cell(row, 3), QString::number(PwfDataOffsetOf(sounds, static_cast<size_t>(row))));
    }
    // A valid collection reports nothing through the error sink.
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PwfViewer, LargestDataSizeAndOffsetShowUnsigned) {
    PffWriter writer;
    // A single record whose data size and offset are both 0xFFFFFFFF, the largest 32-bit value.
    // Both must show as 4294967295 rather than a negative number.
    writer.Add("BIG.PWF", PwfHeader(12, 1) + PwfRecord("huge", 0xFFFFFFFFu, 0xFFFFFFFFu));
    ASSERT_NO_FATAL_FAILURE(WriteGame(writer));
    ASSERT_NO_FATAL_FAILURE(Open("BIG.PWF"));
    ASSERT_EQ(Rows()->rowCount(), 1);
    EXPECT_EQ(Cell(0, 2), "4294967295");
    EXPECT_EQ(Cell(0, 3), "4294967295");
    // Playing it finds no bytes and ends quietly.
    OutputEvents events;
    // The record points past the end of the entry, so playing finds no bytes. The only outcome is
    // NotPlayed, with no message in errors.
    Select({0});
    viewer.Play1->trigger();
    EXPECT_TRUE(events.WaitFor(SoundOutputEvent::NotPlayed));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PwfViewer, EmptyCollectionShowsNoRows) {
    // A collection with no sounds opens with zero rows while Label3 still names it.
    ASSERT_NO_FATAL_FAILURE(WriteGame(std::vector<PwfSound>{}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    EXPECT_EQ(Rows()->rowCount(), 0);
    EXPECT_EQ(viewer.Label3->text(), "VOICES.PWF");
}

// Two collections in one archive. After close(), the viewer must have let go of the first one's
// file and stream, and reopening must show only the second's single row.
TEST_F(PwfViewer, SecondCollectionReplacesTheFirst) {
    PffWriter writer;
    writer.Add("ONE.PWF", PwfFile({{"a1", "x"}, {"a2", "y"}, {"a3", "z"}}))
        .Add("TWO.PWF", PwfFile({{"b1", "q"}}));
    ASSERT_NO_FATAL_FAILURE(WriteGame(writer));
    ASSERT_NO_FATAL_FAILURE(Open("ONE.PWF"));
    ASSERT_EQ(Rows()->rowCount(), 3);
    viewer.close();
    EXPECT_EQ(viewer.PWFFile, nullptr);
    EXPECT_EQ(viewer.PWFStream, nullptr);
    ASSERT_NO_FATAL_FAILURE(Open("TWO.PWF"));
    EXPECT_EQ(Captions(), (std::vector<QString>{"b1"}));
    EXPECT_EQ(viewer.Label3->text(), "TWO.PWF");
}

// BAD.PWF holds bytes that are not a collection. Opening GOOD.PWF first shows that the bad one
// also clears earlier rows.
TEST_F(PwfViewer, InvalidCollectionShowsTheMessageAndNoRows) {
    PffWriter writer;
    writer.Add("GOOD.PWF", PwfFile({{"a1", "x"}})).Add("BAD.PWF", "RIFF....WAVE not a collection");
    ASSERT_NO_FATAL_FAILURE(WriteGame(writer));
    ASSERT_NO_FATAL_FAILURE(Open("GOOD.PWF"));
    viewer.close();
    ASSERT_NO_FATAL_FAILURE(Open("BAD.PWF"));
    EXPECT_EQ(Rows()->rowCount(), 0);
    // Label3 keeps the entry name and adds the message to it, and no collection is held.
    EXPECT_TRUE(viewer.Label3->text().startsWith("BAD.PWF"));
    EXPECT_TRUE(viewer.Label3->text().contains("Not a valid PWF sound collection"));
    EXPECT_EQ(viewer.PWFFile, nullptr);
    // Nothing to play or export, and no error.
    viewer.Play1->trigger();
    // Any dialog that did appear is rejected so the test cannot block. Seen() being false shows
    // that no folder dialog was opened, because no rows exist.
    ModalAnswer noDialog([](QDialog& dialog) { dialog.reject(); });
    viewer.Exportselectedtotobweselecteddir1->trigger();
    EXPECT_FALSE(noDialog.Seen());
    EXPECT_TRUE(errors.isEmpty());
}

// After a collection has been shown, an entry name that is absent reports exactly one message
// through the sink. It leaves no rows and shows the requested name.
TEST_F(PwfViewer, MissingEntryIsReportedAndLeavesNoRowsOfTheLastCollection) {
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"a1", "x"}}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    viewer.close();
    ASSERT_NO_FATAL_FAILURE(Open("GONE.PWF"));
    EXPECT_EQ(errors, QStringList{"Did not find sourcefile in base PFF file"});
    EXPECT_EQ(Rows()->rowCount(), 0);
    EXPECT_EQ(viewer.Label3->text(), "GONE.PWF");
}

// --- the collection entry the opener names ---

// Two collection entries of one name, each with sounds of its own.
struct OpenCase {
    // Expected outcome of opening with this name and index: the captions listed and the messages
    // reported.
    const char* label;
    std::string name;
    uint32_t index; // 0: none given
    std::vector<QString> captions;
    QStringList errors;
};

// Lets gtest print the case by its label instead of dumping its bytes.
void PrintTo(const OpenCase& c, std::ostream* out) {
    *out << c.label;
}

// Each parameter set runs with a fresh PwfViewer fixture.
class OpeningAnEntry : public PwfViewer, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpeningAnEntry, ListsTheSoundsOfThatVeryEntry) {
    const OpenCase& c = GetParam();
    PffWriter writer;
    // Table order is FIRST.DAT, then two collections both named VOICES.PWF. The cases address
    // these as indexes 2 and 3, and 4 lies past the table. Index 0 falls back to the name and gets
    // the first of the two.
    writer.Add("FIRST.DAT", "x")
        .Add("VOICES.PWF", PwfFile({{"first1", "1"}, {"first2", "22"}}))
        .Add("VOICES.PWF", PwfFile({{"second1", "333"}}));
    ASSERT_NO_FATAL_FAILURE(WriteGame(writer));
    ASSERT_NO_FATAL_FAILURE(Open(c.name, c.index));
    EXPECT_EQ(Captions(), c.captions);
    // Label3 shows the name passed in, even when the entry was found by index.
    EXPECT_EQ(viewer.Label3->text(), QString::fromStdString(c.name));
    EXPECT_EQ(errors, c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    PwfViewer, OpeningAnEntry,
    ::testing::Values(
        OpenCase{"SecondOfTwoOfOneName", "VOICES.PWF", 3, {"second1"}, {}},
        OpenCase{"FirstOfTwoOfOneName", "VOICES.PWF", 2, {"first1", "first2"}, {}},
        OpenCase{"NoIndexOpensTheFirstOfTheName", "voices.pwf", 0, {"first1", "first2"}, {}},
        OpenCase{"IndexPastTheTableIsReported",
                 "VOICES.PWF",
                 4,
                 {},
                 {"Did not find sourcefile in base PFF file"}}),
    [](const auto& info) { return std::string(info.param.label); });

// --- playing ---

enum class Gesture { Menu, DoubleClick, EnterKey };

// Which user gesture triggers playing.
struct PlayCase {
    const char* label;
    Gesture gesture;
};

void PrintTo(const PlayCase& c, std::ostream* out) {
    *out << c.label;
}

class PlayingTheLastRow : public PwfViewer, public ::testing::WithParamInterface<PlayCase> {};

// Row 2 is selected for every gesture, so each must play the selected row.
TEST_P(PlayingTheLastRow, PlaysItsSound) {
    // Only the last sound is a playable WAVE, so a sound reaching the device
    // shows which row played.
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"one", Garbage}, {"two", Garbage}, {"last", Tone(0.1)}}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    OutputEvents events;
    Select({2});
    switch (GetParam().gesture) {
    case Gesture::Menu:
        viewer.Play1->trigger();
        break;
    case Gesture::DoubleClick:
        // A double-click must hit row 2's own rectangle, in viewport coordinates.
        QTest::mouseDClick(viewer.ListView1->viewport(), Qt::LeftButton, {}, CenterOf(2));
        break;
    case Gesture::EnterKey:
        // The Return key reaches the list only when it has focus.
        viewer.ListView1->setFocus();
        QTest::keyClick(viewer.ListView1, Qt::Key_Return);
        break;
    }
    // Finished with no NotPlayed shows that only the tone was played and neither garbage row was
    // tried.
    EXPECT_TRUE(events.WaitFor(SoundOutputEvent::Finished));
    EXPECT_EQ(events.Count(SoundOutputEvent::NotPlayed), 0);
}

INSTANTIATE_TEST_SUITE_P(Gestures, PlayingTheLastRow,
                         ::testing::Values(PlayCase{"Menu", Gesture::Menu},
                                           PlayCase{"DoubleClick", Gesture::DoubleClick},
                                           PlayCase{"EnterKey", Gesture::EnterKey}),
                         [](const auto& info) { return std::string(info.param.label); });

// Rows 2 and 1 are selected in that order, but only row 1 holds a tone. Finished with no NotPlayed
// shows that the first row in list order plays, not the first one selected.
TEST_F(PwfViewer, WithSeveralSelectedTheFirstInListOrderPlays) {
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"one", Garbage}, {"two", Tone(0.05)}, {"three", Garbage}}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    OutputEvents events;
    Select({2, 1});
    viewer.Play1->trigger();
    EXPECT_TRUE(events.WaitFor(SoundOutputEvent::Finished));
    EXPECT_EQ(events.Count(SoundOutputEvent::NotPlayed), 0);
}

// With a single row, a point 5 pixels above the viewport's bottom edge lies on no row, which is
// asserted before clicking.
TEST_F(PwfViewer, DoubleClickOnEmptySpacePlaysTheSelectedRow) {
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"only", Tone(0.05)}}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    OutputEvents events;
    Select({0});
    const QPoint below(10, viewer.ListView1->viewport()->height() - 5);
    ASSERT_FALSE(viewer.ListView1->indexAt(below).isValid());
    QTest::mouseDClick(viewer.ListView1->viewport(), Qt::LeftButton, {}, below);
    // Double-clicking empty space still plays the selected row.
    EXPECT_TRUE(events.WaitFor(SoundOutputEvent::Finished));
}

TEST_F(PwfViewer, PlayWithNoRowSelectedDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"only", Tone(0.05)}}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    // Playback threads from earlier work must have ended, so that a running thread after the
    // trigger can only come from it.
    ASSERT_TRUE(TThread::WaitForAll(std::chrono::seconds(10)));
    OutputEvents events;
    Select({});
    viewer.Play1->trigger();
    // A started playback would still run: the sound lasts 50 ms.
    EXPECT_EQ(TThread::RunningCount(), 0);
    // Neither a start nor a NotPlayed is seen, so play did nothing at all.
    EXPECT_EQ(events.Count(SoundOutputEvent::NotPlayed) +
                  events.Count(SoundOutputEvent::FirstSamples),
              0);
}

// Only one of the two sounds is a playable WAVE, so what reaches the output
// (samples, or nothing playable) tells whose bytes the row played.
struct RepeatedNameCase {
    // One test case: the sounds to write, the row to play, and whether that row's own sound is the
    // tone.
    const char* label;
    std::vector<PwfSound> sounds;
    int row;
    bool playable; // the chosen row's own sound is the playable one
};

void PrintTo(const RepeatedNameCase& c, std::ostream* out) {
    *out << c.label;
}

class PlayingARepeatedName : public PwfViewer,
                             public ::testing::WithParamInterface<RepeatedNameCase> {};

// Same-named rows must each play their own bytes, not the bytes of the first row with that name.
TEST_P(PlayingARepeatedName, PlaysTheRowsOwnSound) {
    const RepeatedNameCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(WriteGame(c.sounds));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    ASSERT_EQ(Rows()->rowCount(), static_cast<int>(c.sounds.size()));
    OutputEvents events;
    Select({c.row});
    viewer.Play1->trigger();
    if (c.playable) {
        EXPECT_TRUE(events.WaitFor(SoundOutputEvent::Finished));
        EXPECT_EQ(events.Count(SoundOutputEvent::NotPlayed), 0);
    } else {
        EXPECT_TRUE(events.WaitFor(SoundOutputEvent::NotPlayed));
        EXPECT_EQ(events.Count(SoundOutputEvent::FirstSamples), 0);
    }
    EXPECT_TRUE(errors.isEmpty());
}

// The case-only difference case checks that "DUP" plays its own tone rather than matching "dup" by
// name, whose sound is garbage.
INSTANTIATE_TEST_SUITE_P(
    PwfViewer, PlayingARepeatedName,
    ::testing::Values(
        RepeatedNameCase{
            "SecondOfTwoPlaysItsWave", {{"dup", Garbage}, {"dup", Tone(0.05)}}, 1, true},
        RepeatedNameCase{
            "SecondOfTwoPlaysItsGarbage", {{"dup", Tone(0.05)}, {"dup", Garbage}}, 1, false},
        RepeatedNameCase{
            "FirstOfTwoPlaysItsWave", {{"dup", Tone(0.05)}, {"dup", Garbage}}, 0, true},
        RepeatedNameCase{"NamesDifferingInCaseOnly",
                         {{"dup", Garbage}, {"other", Garbage}, {"DUP", Tone(0.05)}},
                         2,
                         true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PwfViewer, ClosingTheWindowLetsTheSoundPlayOn) {
    // The 0.6 s tone is still playing when the window closes after the first samples.
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"long", Tone(0.6)}}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    OutputEvents events;
    Select({0});
    viewer.Play1->trigger();
    ASSERT_TRUE(events.WaitFor(SoundOutputEvent::FirstSamples));
    viewer.close();
    // Closing releases the viewer's stream, yet playback runs to Finished without a Stopped event.
    // The last wait keeps the playing thread from outliving the fixture.
    EXPECT_EQ(viewer.PWFStream, nullptr);
    EXPECT_TRUE(events.WaitFor(SoundOutputEvent::Finished));
    EXPECT_EQ(events.Count(SoundOutputEvent::Stopped), 0);
    EXPECT_TRUE(TThread::WaitForAll(std::chrono::seconds(10)));
}

// --- stopping ---

TEST_F(PwfViewer, PlayAndStopButtonsStartAndEndTheSound) {
    // The buttons exist by object name with mnemonics P and S, as in the popup menu.
    EXPECT_EQ(viewer.PlayButton1->text(), "&Play");
    EXPECT_EQ(viewer.StopButton1->text(), "&Stop");
    EXPECT_EQ(viewer.findChild<QPushButton*>("PlayButton1"), viewer.PlayButton1);
    EXPECT_EQ(viewer.findChild<QPushButton*>("StopButton1"), viewer.StopButton1);
    // Row 1 is a 20 s tone, so a Finished event cannot come within the 5 s waits below. Stopped
    // must come from the click.
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"short", Garbage}, {"long", Tone(20)}}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    OutputEvents events;
    Select({1});
    QTest::mouseClick(viewer.PlayButton1, Qt::LeftButton);
    ASSERT_TRUE(events.WaitFor(SoundOutputEvent::FirstSamples));
    QTest::mouseClick(viewer.StopButton1, Qt::LeftButton);
    // At once: the sound lasts 20 s.
    EXPECT_TRUE(events.WaitFor(SoundOutputEvent::Stopped, 1, std::chrono::seconds(5)));
    EXPECT_TRUE(TThread::WaitForAll(std::chrono::seconds(5)));
    EXPECT_EQ(events.Count(SoundOutputEvent::Finished), 0);
    // Stopping leaves the window open.
    EXPECT_TRUE(viewer.isVisible());
}

// Escape stops what plays and leaves the window open; with nothing playing
// it closes the window, as in every dialog.
TEST_F(PwfViewer, EscapeStopsTheSoundFirstThenClosesTheWindow) {
    // Return starts the 20 s tone. The first Escape must stop it and keep the window shown.
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"long", Tone(20)}}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    OutputEvents events;
    Select({0});
    viewer.ListView1->setFocus();
    QTest::keyClick(viewer.ListView1, Qt::Key_Return);
    ASSERT_TRUE(events.WaitFor(SoundOutputEvent::FirstSamples));
    QTest::keyClick(viewer.ListView1, Qt::Key_Escape);
    EXPECT_TRUE(events.WaitFor(SoundOutputEvent::Stopped, 1, std::chrono::seconds(5)));
    EXPECT_TRUE(viewer.isVisible());
    // All threads must end before the second Escape, so that Escape sees nothing playing and
    // closes the window.
    ASSERT_TRUE(TThread::WaitForAll(std::chrono::seconds(5)));
    QTest::keyClick(viewer.ListView1, Qt::Key_Escape);
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_EQ(events.Count(SoundOutputEvent::Finished), 0);
}

// Waiting for threads first means Stop really finds nothing playing.
TEST_F(PwfViewer, StopWhenNothingPlaysIsHarmless) {
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"short", Tone(0.05)}}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    ASSERT_TRUE(TThread::WaitForAll(std::chrono::seconds(10)));
    OutputEvents events;
    // Stop with nothing playing emits no Stopped event and changes neither the window nor its
    // rows.
    QTest::mouseClick(viewer.StopButton1, Qt::LeftButton);
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(Rows()->rowCount(), 1);
    EXPECT_EQ(events.Count(SoundOutputEvent::Stopped), 0);
    // The next sound plays as ever.
    Select({0});
    QTest::mouseClick(viewer.PlayButton1, Qt::LeftButton);
    EXPECT_TRUE(events.WaitFor(SoundOutputEvent::Finished));
    EXPECT_TRUE(errors.isEmpty());
}

// A sound that the output resamples plays to its last sample. The disk audio
// driver writes what the device takes; the output is the process's own, so
// the play runs in a process of its own.
TEST_F(PwfViewer, APlayedSoundReachesTheDeviceToItsLastSample) {
    // EXPECT_EXIT runs its block in a child process. The threadsafe style re-executes the test
    // binary for that child, so the environment set inside applies only to the child's audio
    // output.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr uint32_t rate = 22050;
    // 22050 * 3 / 10 = 6615 frames, which is 0.3 s at this rate.
    constexpr uint32_t frames = rate * 3 / 10;
    ASSERT_NO_FATAL_FAILURE(
        WriteGame({{"first", "x"}, {"click", LevelWave(16, rate, frames, 0x3000)}}));
    // The disk driver writes what the device receives to this file in target.
    const std::string captured = (target.Path() / "device.raw").string();
    EXPECT_EXIT(
        {
            ::setenv("SDL_AUDIODRIVER", "disk", 1);
            ::setenv("SDL_DISKAUDIOFILE", captured.c_str(), 1);
            ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
            Select({1});
            OutputEvents events;
            QTest::keyClick(viewer.ListView1, Qt::Key_Return);
            const bool finished = events.WaitFor(SoundOutputEvent::Finished);
            ShutdownSoundOutput();
            const uint64_t heard = HeardFrames(ReadFileBytes(captured));
            const uint64_t expected = DeviceFrames(frames, rate);
            std::fprintf(stderr, "heard %llu of %llu frames\n",
                         static_cast<unsigned long long>(heard),
                         static_cast<unsigned long long>(expected));
            EndChild(finished && heard <= expected && heard + FadedFrames(rate) >= expected ? 0 : 1,
                     {&game, &target});
        },
        ::testing::ExitedWithCode(0), "heard");
}

// --- exports ---

TEST_F(PwfViewer, ExportThisWritesTheFirstSelectedSound) {
    // Rows 2 and 1 are selected, and only two.wav with its bytes "22" is written. The file name is
    // the caption plus ".wav", holding the sound's bytes unchanged.
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"one", "1111"}, {"two", "22"}, {"three", "3"}}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    Select({2, 1});
    ASSERT_TRUE(Export(viewer.Exportthis1, target.Path()));
    EXPECT_EQ(FilesIn(target.Path()), (std::vector<std::string>{"two.wav"}));
    EXPECT_EQ(ReadFileBytes(target.Path() / "two.wav"), "22");
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PwfViewer, ExportSelectedWritesEverySelectedSound) {
    // Each selected row writes its own file; the unselected "two" is not written.
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"one", "1111"}, {"two", "22"}, {"three", "3"}}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    Select({0, 2});
    ASSERT_TRUE(Export(viewer.Exportselectedtotobweselecteddir1, target.Path()));
    EXPECT_EQ(FilesIn(target.Path()), (std::vector<std::string>{"one.wav", "three.wav"}));
    EXPECT_EQ(ReadFileBytes(target.Path() / "one.wav"), "1111");
    EXPECT_EQ(ReadFileBytes(target.Path() / "three.wav"), "3");
}

TEST_F(PwfViewer, ExportOfARepeatedNameWritesItsOwnSoundUnderANumberedName) {
    // Three rows share one caption. The first keeps dup.wav, and later ones get _2 and _3 in row
    // order. Reading their bytes shows each file holds its own row's sound.
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"dup", "first"}, {"dup", "second"}, {"dup", "third"}}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    Select({0, 1, 2});
    ASSERT_TRUE(Export(viewer.Exportselectedtotobweselecteddir1, target.Path()));
    EXPECT_EQ(FilesIn(target.Path()),
              (std::vector<std::string>{"dup.wav", "dup_2.wav", "dup_3.wav"}));
    EXPECT_EQ(ReadFileBytes(target.Path() / "dup_2.wav"), "second");
    EXPECT_EQ(ReadFileBytes(target.Path() / "dup_3.wav"), "third");
}

TEST_F(PwfViewer, UnsafeNameIsRefusedAndReportedTheOthersAreWritten) {
    // "../evil" would leave the chosen folder. Exporting into a subfolder of target means any
    // escape would appear in target, where the last check looks.
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"../evil", "bad"}, {"fine", "ok"}}));
    const fs::path inside = target.Path() / "inside";
    fs::create_directories(inside);
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    Select({0, 1});
    QString summary, listed;
    // ModalAnswers handles dialogs in order: the folder dialog, then the summary box, whose text
    // and details are recorded.
    ModalAnswers answers({ChooseFolder(inside), [&](QDialog& box) {
                              summary = static_cast<QMessageBox&>(box).text();
                              listed = static_cast<QMessageBox&>(box).detailedText();
                              box.accept();
                          }});
    viewer.Exportselectedtotobweselecteddir1->trigger();
    ASSERT_EQ(answers.Seen(), 2u);
    EXPECT_EQ(listed, "../evil: the name is not a plain file name");
    // Only "fine" counts in the summary: 1 sound of 2 bytes ("ok"). The refused name appears only
    // in the detailed text.
    EXPECT_EQ(summary, "Exported 1 sound (2 bytes) to " + Native(inside) + ".");
    EXPECT_EQ(FilesIn(inside), (std::vector<std::string>{"fine.wav"}));
    EXPECT_EQ(FilesIn(target.Path()), (std::vector<std::string>{"inside"}));
}

// A sound's file that cannot be written: the question names it and its cause,
// and the answer decides whether the export goes on.
struct ExportFailureCase {
    // The button's object name, the files expected afterwards, the detailed not-written text, the
    // summary template and the status line suffix.
    const char* label;
    const char* button;
    std::vector<std::string> files; // in the folder afterwards
    const char* notWritten;
    const char* summary; // %1 stands for the folder
    const char* counted; // what the status line adds
};

void PrintTo(const ExportFailureCase& c, std::ostream* out) {
    *out << c.label;
}

class ExportFailure : public PwfViewer, public ::testing::WithParamInterface<ExportFailureCase> {};

TEST_P(ExportFailure, AsksWithTheCauseAndFollowsTheAnswer) {
    const ExportFailureCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"one", "1"}, {"two", "22"}, {"three", "333"}}));
    // A folder named two.wav makes row 1's file impossible to write, while rows 0 and 2 can still
    // be written.
    fs::create_directories(target.Path() / "two.wav"); // a folder in the way
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    Select({0, 1, 2});
    QString question, listed, summary;
    // Three dialogs in order: the folder dialog, the question about "two" (answered with the
    // case's button), and the summary box.
    ModalAnswers answers({ChooseFolder(target.Path()),
                          [&](QDialog& box) {
                              question = static_cast<QMessageBox&>(box).text();
                              QTest::mouseClick(
                                  box.findChild<QAbstractButton*>(QString::fromLatin1(c.button)),
                                  Qt::LeftButton);
                          },
                          [&](QDialog& box) {
                              summary = static_cast<QMessageBox&>(box).text();
                              listed = static_cast<QMessageBox&>(box).detailedText();
                              box.accept();
                          }});
    viewer.Exportselectedtotobweselecteddir1->trigger();
    ASSERT_EQ(answers.Seen(), 3u);
    // No dialog beyond the three listed appeared.
    EXPECT_TRUE(answers.Unexpected().isEmpty());
    EXPECT_EQ(question, "\"two\" could not be written: a folder of that name is in the way.");
    EXPECT_EQ(FilesIn(target.Path()), c.files);
    EXPECT_EQ(listed, QString::fromUtf8(c.notWritten));
    // The summary box ends with a period. The status line repeats the summary without it, then
    // adds the count of files not written.
    const QString expected = QString::fromUtf8(c.summary).arg(Native(target.Path()));
    EXPECT_EQ(summary, expected + ".");
    EXPECT_EQ(viewer.StatusLabel1->text(), expected + c.counted);
}

// Skip writes one and three, 1 + 3 = 4 bytes; two.wav stays listed because it is the blocking
// folder. Stop writes only one (1 byte) and lists three as not reached, so 2 files are not
// written.
INSTANTIATE_TEST_SUITE_P(
    Answers, ExportFailure,
    ::testing::Values(ExportFailureCase{"Skip",
                                        "Skip1",
                                        {"one.wav", "three.wav", "two.wav"},
                                        "two: a folder of that name is in the way",
                                        "Exported 2 sounds (4 bytes) to %1",
                                        " (1 file not written)"},
                      ExportFailureCase{
                          "Stop",
                          "Stop1",
                          {"one.wav", "two.wav"},
                          "two: a folder of that name is in the way\nthree: not reached, the "
                          "export was stopped",
                          "Stopped. Exported 1 sound (1 byte) to %1",
                          " (2 files not written)"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PwfViewer, AnExportOfEverySoundSaysSoInTheStatusLineAlone) {
    // When every selected sound is written, the status line has no skipped, renamed or not-written
    // part: 4 + 2 = 6 bytes.
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"one", "1111"}, {"two", "22"}}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    Select({0, 1});
    ASSERT_TRUE(Export(viewer.Exportselectedtotobweselecteddir1, target.Path()));
    EXPECT_EQ(viewer.StatusLabel1->text(),
              "Exported 2 sounds (6 bytes) to " + Native(target.Path()));
}

// An export's status must not carry over: after hiding and opening another collection the status
// line is empty and only the new rows show.
TEST_F(PwfViewer, AnotherCollectionStartsWithoutTheLastExportsStatus) {
    PffWriter writer;
    writer.Add("FIRST.PWF", PwfFile({{"one", "1111"}})).Add("SECOND.PWF", PwfFile({{"two", "22"}}));
    WriteGame(writer);
    Open("FIRST.PWF");
    Select({0});
    ASSERT_TRUE(Export(viewer.Exportselectedtotobweselecteddir1, target.Path()));
    ASSERT_FALSE(viewer.StatusLabel1->text().isEmpty());
    viewer.hide();
    Open("SECOND.PWF");
    EXPECT_EQ(viewer.StatusLabel1->text(), "");
    EXPECT_EQ(Captions(), (std::vector<QString>{"two"}));
}

// A sound's file that is in the folder already: the question names it and
// offers a free name, and its answer is followed and counted.
struct ExistingSoundCase {
    const char* label;
    // The button pressed by object name, or Escape. Also the files expected afterwards, what
    // one.wav then holds, and the status template.
    const char* answer; // the button pressed, or "Escape"
    std::vector<std::string> files;
    const char* oneWav; // what one.wav then holds
    const char* status; // %1 stands for the folder
};

void PrintTo(const ExistingSoundCase& c, std::ostream* out) {
    *out << c.label;
}

class ExistingSoundFile : public PwfViewer,
                          public ::testing::WithParamInterface<ExistingSoundCase> {};

TEST_P(ExistingSoundFile, IsAskedAboutAndTheAnswerFollowed) {
    const ExistingSoundCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"one", "1111"}, {"two", "22"}}));
    // one.wav already exists with its own bytes, so row 0 raises the question and row 1 does not.
    WriteFileBytes(target.Path() / "one.wav", "mine");
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    Select({0, 1});
    QString title, said, offered;
    ModalAnswers answers(
        {ChooseFolder(target.Path()), [&](QDialog& shown) {
             // The question is recorded before answering: its title, its label naming the file and
             // folder, and the free name it offers.
             auto* question = qobject_cast<ExistingFileDialog*>(&shown);
             ASSERT_NE(question, nullptr) << shown.objectName().toStdString();
             title = question->windowTitle();
             said = question->Label1->text();
             offered = question->NewName1->text();
             // Escape is sent to the widget focused inside the question. The EscapeSkips case
             // expects it to act as Skip.
             if (std::string(c.answer) == "Escape") {
                 QTest::keyClick(KeyboardFocusIn(question), Qt::Key_Escape);
                 return;
             }
             QTest::mouseClick(question->findChild<QAbstractButton*>(QString::fromLatin1(c.answer)),
                               Qt::LeftButton);
         }});
    viewer.Exportselectedtotobweselecteddir1->trigger();
    ASSERT_EQ(answers.Seen(), 2u);
    EXPECT_TRUE(answers.Unexpected().isEmpty());
    EXPECT_EQ(title, "PWF VIEWER");
    EXPECT_EQ(said, "\"one.wav\" already exists in " + Native(target.Path()) + ".");
    EXPECT_EQ(offered, "one (2).wav");
    EXPECT_EQ(FilesIn(target.Path()), c.files);
    EXPECT_EQ(ReadFileBytes(target.Path() / "one.wav"), c.oneWav);
    EXPECT_EQ(viewer.StatusLabel1->text(), QString::fromUtf8(c.status).arg(Native(target.Path())));
}

// Replace overwrites one.wav with "1111" (4 + 2 = 6 bytes). Skip and Escape keep "mine" and write
// only two (2 bytes). Rename writes "one (2).wav" and keeps "mine", so 6 bytes in total.
INSTANTIATE_TEST_SUITE_P(
    Answers, ExistingSoundFile,
    ::testing::Values(ExistingSoundCase{"Replace",
                                        "Replace1",
                                        {"one.wav", "two.wav"},
                                        "1111",
                                        "Exported 2 sounds (6 bytes) to %1"},
                      ExistingSoundCase{"Skip",
                                        "Skip1",
                                        {"one.wav", "two.wav"},
                                        "mine",
                                        "Exported 1 sound (2 bytes) to %1; 1 skipped"},
                      ExistingSoundCase{"EscapeSkips",
                                        "Escape",
                                        {"one.wav", "two.wav"},
                                        "mine",
                                        "Exported 1 sound (2 bytes) to %1; 1 skipped"},
                      ExistingSoundCase{"Rename",
                                        "Rename1",
                                        {"one (2).wav", "one.wav", "two.wav"},
                                        "mine",
                                        "Exported 2 sounds (6 bytes) to %1; 1 renamed"}),
    [](const auto& info) { return std::string(info.param.label); });

// An answer for all holds for the rest of the export: one question for two
// files that are there.
TEST_F(PwfViewer, AnAnswerForAllAsksOnceInAnExport) {
    // Two existing files (one.wav and two.wav) and one new file (three.wav).
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"one", "1111"}, {"two", "22"}, {"three", "3"}}));
    WriteFileBytes(target.Path() / "one.wav", "my one");
    WriteFileBytes(target.Path() / "two.wav", "my two");
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    Select({0, 1, 2});
    ModalAnswers answers({ChooseFolder(target.Path()), [](QDialog& shown) {
                              QTest::mouseClick(
                                  shown.findChild<QAbstractButton*>(QStringLiteral("SkipAll1")),
                                  Qt::LeftButton);
                          }});
    viewer.Exportselectedtotobweselecteddir1->trigger();
    // Two dialogs in all, the folder dialog and one question. Skip all covers two.wav without
    // asking again, and only three.wav's single byte is written.
    EXPECT_EQ(answers.Seen(), 2u);
    EXPECT_TRUE(answers.Unexpected().isEmpty());
    EXPECT_EQ(ReadFileBytes(target.Path() / "one.wav"), "my one");
    EXPECT_EQ(ReadFileBytes(target.Path() / "two.wav"), "my two");
    EXPECT_EQ(ReadFileBytes(target.Path() / "three.wav"), "3");
    EXPECT_EQ(viewer.StatusLabel1->text(),
              "Exported 1 sound (1 byte) to " + Native(target.Path()) + "; 2 skipped");
}

// The new name offered is none that another chosen sound is exported as.
TEST_F(PwfViewer, TheOfferedNameIsNoneThatAnotherChosenSoundTakes) {
    // The second sound's own file would be "one (2).wav". So the name offered for the existing
    // one.wav must skip it and become "one (3).wav".
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"one", "1111"}, {"one (2)", "22"}}));
    WriteFileBytes(target.Path() / "one.wav", "mine");
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    Select({0, 1});
    QString offered;
    ModalAnswers answers({ChooseFolder(target.Path()), [&](QDialog& shown) {
                              auto& question = dynamic_cast<ExistingFileDialog&>(shown);
                              offered = question.NewName1->text();
                              QTest::mouseClick(question.Rename1, Qt::LeftButton);
                          }});
    viewer.Exportselectedtotobweselecteddir1->trigger();
    EXPECT_EQ(answers.Seen(), 2u);
    EXPECT_EQ(offered, "one (3).wav");
    // After Rename, row 0 goes to one (3).wav and row 1 to its own one (2).wav, while one.wav
    // keeps "mine".
    EXPECT_EQ(FilesIn(target.Path()),
              (std::vector<std::string>{"one (2).wav", "one (3).wav", "one.wav"}));
    EXPECT_EQ(ReadFileBytes(target.Path() / "one (2).wav"), "22");
    EXPECT_EQ(ReadFileBytes(target.Path() / "one (3).wav"), "1111");
}

// The folder dialog's Ok says what it does here: it exports.
TEST_F(PwfViewer, TheFolderDialogsOkNamesTheExportAndTheFolder) {
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"one", "1"}}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    Select({0});
    QString caption;
    // The caption is read after SetDirectory, so it names the chosen folder's last path part.
    // Button2 then closes the dialog without exporting.
    ModalAnswer pick([&](QDialog&) {
        folderDialog.DirectoryListBox1->SetDirectory(Native(target.Path()));
        caption = folderDialog.Button1->text();
        QTest::mouseClick(folderDialog.Button2, Qt::LeftButton);
    });
    viewer.Exportthis1->trigger();
    EXPECT_TRUE(pick.Seen());
    EXPECT_EQ(caption, "&Export to " + QString::fromStdString(target.Path().filename().string()));
}

// The archives were closed or changed while the viewer shows: it lets go of
// the collection and shows no rows.
TEST_F(PwfViewer, ClosedArchivesEmptyTheShownViewer) {
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"one", "1111"}}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    ASSERT_EQ(Rows()->rowCount(), 1);
    // FollowArchives with the archive still open stands for the archives changing under the shown
    // viewer. The viewer drops its file, its stream and all rows.
    viewer.FollowArchives();
    EXPECT_EQ(Rows()->rowCount(), 0);
    EXPECT_EQ(viewer.PWFFile, nullptr);
    EXPECT_EQ(viewer.PWFStream, nullptr);
    EXPECT_EQ(viewer.Label3->text(), "VOICES.PWF  \u2014  the archive was closed or changed");
    // After the archive is closed, Play with nothing selected must report nothing.
    archive.Close();
    Select({});
    viewer.Play1->trigger(); // nothing to play, nothing to fail
    EXPECT_TRUE(errors.isEmpty());
}

// --- sounds at or past 2 GiB ---

struct FarSoundCase {
    const char* label;
    uint32_t collectionAt; // the collection entry's offset in the archive
    uint32_t soundAt;      // the sound's offset in the collection
};

void PrintTo(const FarSoundCase& c, std::ostream* out) {
    *out << c.label;
}

// A sparse archive: its header and table, the collection's header and table
// at collectionAt, and one sound soundAt bytes into the collection; the
// gigabytes between them are holes, which read as zero bytes and cost no disk.
class FarSound : public PwfViewer, public ::testing::WithParamInterface<FarSoundCase> {
protected:
    // The 64-bit soundStart lets collectionAt + soundAt pass 4 GiB without wrapping. For example,
    // 0x80000000 + 0x90000000 = 0x110000000.
    void SetUp() override {
        const FarSoundCase& c = GetParam();
        const auto soundSize = static_cast<uint32_t>(sound.size());
        const int64_t soundStart = int64_t{c.collectionAt} + c.soundAt;
        WriteFileBytes(archivePath(),
                       PffHeader(1, 20) +
                           PffRecord(0, c.collectionAt, c.soundAt + soundSize, 0, "FAR.PWF"));
        {
            // SetSize makes the file reach the sound's end, leaving holes before it. The block
            // ends the exclusive stream before the reader opens the file.
            auto file = TFileStream::OpenExclusive(archivePath().string());
            file->SetSize(soundStart + soundSize);
            // The collection holds one record: "far" at soundAt, as long as the tone.
            const std::string table =
                PwfHeader(PwfHeaderSize, 1) + PwfRecord("far", c.soundAt, soundSize);
            file->WriteAt(c.collectionAt, table.data(), static_cast<int32_t>(table.size()));
            file->WriteAt(soundStart, sound.data(), static_cast<int32_t>(soundSize));
        }
        archive.Open(archivePath().string());
        ASSERT_EQ(archive.FatCount, 1u);
        ASSERT_NO_FATAL_FAILURE(Open("FAR.PWF"));
        ASSERT_EQ(Rows()->rowCount(), 1);
        // The offset column shows soundAt in full, e.g. 2147483648 for 0x80000000.
        EXPECT_EQ(Cell(0, 3), QString::number(c.soundAt));
        Select({0});
    }

    // A member initializer, so the tone exists before SetUp uses its size and bytes.
    const std::string sound = Tone(0.05);
};

TEST_P(FarSound, PlaysFromWhereItLies) {
    OutputEvents events;
    viewer.Play1->trigger();
    EXPECT_TRUE(events.WaitFor(SoundOutputEvent::Finished));
    EXPECT_EQ(events.Count(SoundOutputEvent::NotPlayed), 0);
}

TEST_P(FarSound, ExportsItsOwnBytes) {
    // The exported file must equal the tone byte for byte, so it was read from soundStart and not
    // from a truncated offset.
    ASSERT_TRUE(Export(viewer.Exportthis1, target.Path()));
    EXPECT_EQ(ReadFileBytes(target.Path() / "far.wav"), sound);
    EXPECT_TRUE(errors.isEmpty());
}

// Case starts: 100 + 0x80000000 puts the sound just past 2 GiB. 0xF0000000 + 0x0FFFFFF0 =
// 0xFFFFFFF0 is 16 bytes before 4 GiB, so the tone crosses that boundary. 0x80000000 + 0x90000000
// starts past 4 GiB.
INSTANTIATE_TEST_SUITE_P(
    PwfViewer, FarSound,
    ::testing::Values(FarSoundCase{"SoundTwoGiBIntoTheCollection", 100, 0x80000000u},
                      FarSoundCase{"CollectionAtTwoGiB", 0x80000000u, 0x100},
                      FarSoundCase{"SoundAcrossFourGiB", 0xF0000000u, 0x0FFFFFF0u},
                      FarSoundCase{"SoundPastFourGiB", 0x80000000u, 0x90000000u}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PwfViewer, CancelInTheFolderDialogWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(WriteGame({{"one", "1"}}));
    ASSERT_NO_FATAL_FAILURE(Open("VOICES.PWF"));
    Select({0});
    // A folder is chosen but Button2, Cancel, closes the dialog, so nothing may be written there.
    ModalAnswer cancel([this](QDialog& dialog) {
        ASSERT_EQ(&dialog, &folderDialog);
        folderDialog.DirectoryListBox1->SetDirectory(Native(target.Path()));
        QTest::mouseClick(folderDialog.Button2, Qt::LeftButton);
    });
    viewer.Exportthis1->trigger();
    EXPECT_TRUE(cancel.Seen());
    EXPECT_TRUE(FilesIn(target.Path()).empty());
}

} // namespace
