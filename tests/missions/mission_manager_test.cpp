/*
 * Drives the mission manager dialog with simulated clicks and keys over two PFF archives that the
 * fixture writes into a temporary folder: a main archive and a terrain archive. Each mission entry
 * starts with a marker, "BMS" when activated and "FwO" when deactivated. The fixture keeps each
 * file's original bytes, and after a move the files are compared byte for byte with WithMarkers:
 * the original with new markers written at entry data offsets. Rows are named by "caption@archive"
 * keys read from columns 0 and 3; Select picks rows, Image1 and Image2 move them up and down, and
 * errors collects what the manager reports. Parameterised suites cover the game-type filter, two
 * entries of one name, and moves by Enter or double click.
 */
#include "missions/form_MissionManager.h"

#include "archive/unit_tPFFFile.h"
#include "format_writers.h"
#include "ordinary_user.h"
#include "platform/application.h"
#include "refused_writes.h"
#include "window_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

using namespace shx;
using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

// The manager reports this error when a selected mission's entry cannot be found in its archive;
// the tests expect it as the one and only entry of errors.
const char* const GoneError = "Did not find sourcefile in base PFF file";

// Builds a mission file with BmsFile. The marker decides which list the mission lands in, so both
// three-byte markers and four-byte markers with a trailing byte appear below.
std::string Bms(const std::string& marker, const std::string& name, uint32_t gameTypes) {
    BmsMission mission;
    mission.marker = marker;
    mission.missionName = name;
    mission.gameTypes = gameTypes;
    mission.filler = '\x66'; // no zero bytes between the fields: a stray write shows
    return BmsFile(mission);
}

// Main archive, 0-based positions in the writer.
enum MainEntry : size_t { Readme, Alpha, Beta, Gamma, Odd, Delta, Picture };
// Terrain archive.
enum TerrainEntry : size_t { Desert, TerrainAlpha, Tour };

using Keys = std::vector<std::string>; // "caption@PFF" per row, top to bottom

// The manager over a main and a terrain archive:
//   main:    ALPHA.BMS activated, DM+CTF     terrain: ALPHA.BMS activated, DM+CTF
//            beta.bms  deactivated, COOP             TOUR.BMS  deactivated, FB
//            GAMMA.BMS activated, no flag
//            ODD.BMS   unknown marker, DM
//            DELTA.BMS activated, TDM
class MissionManager : public ::testing::Test {
protected:
    // The sink is installed first so that reports made while the archives open are caught too. The
    // originals are read back from disk before either archive is opened, and every byte comparison
    // starts from them.
    MissionManager() {
        // The sink it replaces is kept and restored by the destructor.
        previousSink = SetErrorReportSink([this](const QString& m) { errors << m; });
        // The order of the Add calls gives the entry positions that MainEntry names; reordering
        // them breaks every WithMarkers expectation.
        mainWriter.Add("README.TXT", "read me")
            .Add("ALPHA.BMS", Bms(std::string("BMS\x07", 4), "Alpha", GameTypeDM | GameTypeCTF))
            .Add("beta.bms", Bms(std::string("FwO\x05", 4), "Beta", GameTypeCOOP))
            .Add("GAMMA.BMS", Bms("BMS", "Gamma", 0))
            .Add("ODD.BMS", Bms("XYZ", "Odd marker", GameTypeDM))
            .Add("DELTA.BMS", Bms("BMS", "Delta", GameTypeTDM))
            .Add("PIC.TGA", std::string(40, '\x22'));
        terrainWriter.Add("DESERT.TRN", "name Desert\r\n")
            .Add("ALPHA.BMS", Bms("BMS", "Terrain alpha", GameTypeDM | GameTypeCTF))
            .Add("TOUR.BMS", Bms("FwO", "Tour", GameTypeFB));
        // The row keys take their archive part from these file names: "SHvg.PFF" shows as "SHVG",
        // and "TERRAINS.PFF" as "TERRAINS".
        mainPath = dir.File("SHvg.PFF");
        terrainPath = dir.File("TERRAINS.PFF");
        mainWriter.WriteTo(mainPath);
        terrainWriter.WriteTo(terrainPath);
        mainOriginal = ReadFileBytes(mainPath);
        terrainOriginal = ReadFileBytes(terrainPath);
        main.Open(mainPath);
        terrain.Open(terrainPath);
    }
    // The dialog is hidden before the old sink goes back, while errors is still alive to receive
    // reports.
    ~MissionManager() override {
        manager.hide();
        SetErrorReportSink(previousSink);
    }

    // Both archives must be set before show, which fills the lists at once; the tests read the
    // lists right after.
    void Show() {
        manager.MainArchive = &main;
        manager.TerrainArchive = &terrain;
        manager.show();
    }
    // Replaces the main archive's file by another and opens it.
    void ReplaceMainArchive(const PffWriter& writer) {
        // The archive is closed before its file is rewritten, and mainOriginal is replaced so that
        // later byte comparisons start from the new file.
        main.Close();
        writer.WriteTo(mainPath);
        mainOriginal = ReadFileBytes(mainPath);
        main.Open(mainPath);
    }

    static QString Text(QTreeView* view, int row, int column) {
        return view->model()->index(row, column).data().toString();
    }
    // A key joins the caption of column 0 and the archive of column 3, for example
    // "ALPHA.BMS@SHVG"; two entries of one name in one archive give the same key.
    static Keys KeysOf(QTreeView* view) {
        Keys keys;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            keys.push_back((Text(view, row, 0) + "@" + Text(view, row, 3)).toStdString());
        return keys;
    }
    static std::vector<std::string> Column(QTreeView* view, int column) {
        std::vector<std::string> texts;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            texts.push_back(Text(view, row, column).toStdString());
        return texts;
    }
    // Ctrl+click on each row named by its key, from no selection (a move
    // leaves its missions selected in the list they went to).
    static void Select(QTreeView* view, const Keys& keys) {
        view->clearSelection();
        const Keys present = KeysOf(view);
        for (const std::string& key : keys) {
            const auto found = std::find(present.begin(), present.end(), key);
            // A key that is absent from the list fails with ASSERT_NE. That fatal failure only
            // returns from Select, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test.
            ASSERT_NE(found, present.end()) << key;
            const QModelIndex index =
                view->model()->index(static_cast<int>(found - present.begin()), 0);
            // A row out of view would have a rectangle that the click misses, so it is scrolled
            // into view first.
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              view->visualRect(index).center());
        }
    }
    static void ClickHeader(QTreeView* view, int column) {
        QHeaderView* header = view->header();
        // sectionViewportPosition already accounts for horizontal scrolling, so this point is the
        // section's centre in the header's viewport.
        const QPoint centre(header->sectionViewportPosition(column) +
                                header->sectionSize(column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
    }
    void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    std::string MainBytes() const { return ReadFileBytes(mainPath); }
    std::string TerrainBytes() const { return ReadFileBytes(terrainPath); }
    // original with marker written at the first byte of entry i
    static std::string WithMarkers(std::string bytes, const PffWriter& writer,
                                   const std::vector<std::pair<size_t, std::string>>& markers) {
        // Only marker.size() bytes are replaced at the entry's data offset: writing "FwO" over a
        // four-byte marker keeps its fourth byte.
        for (const auto& [entry, marker] : markers)
            bytes.replace(writer.DataOffsetOf(entry), marker.size(), marker);
        return bytes;
    }

    TempDir dir;
    PffWriter mainWriter, terrainWriter;
    std::string mainPath, terrainPath, mainOriginal, terrainOriginal;
    tPFFFile main, terrain;
    std::shared_ptr<ScopedOrdinaryUser> asUser; // declared before the manager, so it lives longer
    Tfrm_missionmanager manager;
    QStringList errors;
    ErrorReportSink previousSink;
};

// The activated rows as first shown, sorted by caption, with the main archive's ALPHA.BMS before
// the terrain archive's.
const Keys AllActivated = {"ALPHA.BMS@SHVG", "ALPHA.BMS@TERRAINS", "DELTA.BMS@SHVG",
                           "GAMMA.BMS@SHVG"};
// Captions compare case-sensitively, so the uppercase ODD.BMS and TOUR.BMS come before beta.bms.
const Keys AllDeactivated = {"ODD.BMS@SHVG", "TOUR.BMS@TERRAINS", "beta.bms@SHVG"};

// Column 2 is expected to show "?" for a mission with no game-type flag set, as GAMMA.BMS has.
TEST_F(MissionManager, ShowingListsTheMissionsOfBothArchivesByCaption) {
    Show();
    EXPECT_EQ(manager.windowTitle(), "MISSIONMANAGER");
    EXPECT_EQ(KeysOf(manager.ListView1), AllActivated);
    EXPECT_EQ(KeysOf(manager.ListView2), AllDeactivated);
    EXPECT_EQ(Column(manager.ListView1, 1),
              (std::vector<std::string>{"Alpha", "Terrain alpha", "Delta", "Gamma"}));
    EXPECT_EQ(Column(manager.ListView1, 2),
              (std::vector<std::string>{"DM, CTF", "DM, CTF", "TDM", "?"}));
    EXPECT_EQ(Column(manager.ListView2, 1),
              (std::vector<std::string>{"Odd marker", "Tour", "Beta"}));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(MainBytes(), mainOriginal);
    EXPECT_EQ(TerrainBytes(), terrainOriginal);
}

TEST_F(MissionManager, ModalShowingListsAndEndClosesWithOk) {
    manager.MainArchive = &main;
    manager.TerrainArchive = &terrain;
    Keys listed;
    // ModalAnswer's callback runs while exec shows the dialog. It records the list there and ends
    // the dialog with Button2, which exec reports as Accepted.
    shx::testing::ModalAnswer answer([&](QDialog&) {
        listed = KeysOf(manager.ListView1);
        QTest::mouseClick(manager.Button2, Qt::LeftButton);
    });
    EXPECT_EQ(manager.exec(), QDialog::Accepted);
    EXPECT_TRUE(answer.Seen());
    EXPECT_EQ(listed, AllActivated);
}

// With both archives closed, showing reads nothing and reports no error.
TEST_F(MissionManager, BothArchivesClosedLeaveBothListsEmptyWithoutError) {
    main.Close();
    terrain.Close();
    Show();
    EXPECT_EQ(manager.ListView1->model()->rowCount(), 0);
    EXPECT_EQ(manager.ListView2->model()->rowCount(), 0);
    EXPECT_TRUE(errors.isEmpty());
}

// Each filter case names the boxes to clear and the keys that each list must show afterwards.
struct FilterCase {
    const char* title;
    std::vector<int> cleared; // CheckBox numbers, 1 to 9
    Keys activated;
    Keys deactivated;
};

// Lets gtest print a case by its title.
void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << c.title;
}

class GameTypeFilter : public MissionManager, public ::testing::WithParamInterface<FilterCase> {};

// Each box takes effect when it is clicked, without reading the archives
// again; "REFRESH" reads them again under the same filter.
TEST_P(GameTypeFilter, ClearedBoxesHideMainArchiveMissionsAtOnce) {
    const FilterCase& c = GetParam();
    Show();
    // Box numbers start at 1, while CheckBoxes starts at 0.
    for (int number : c.cleared)
        Click(manager.CheckBoxes[static_cast<size_t>(number - 1)]);
    EXPECT_EQ(KeysOf(manager.ListView1), c.activated);
    EXPECT_EQ(KeysOf(manager.ListView2), c.deactivated);
    // The hidden count is the seven missions minus those still listed. Clearing box 6 leaves 3 and
    // 3, so 1 is hidden and the singular text is expected.
    const size_t hidden =
        AllActivated.size() + AllDeactivated.size() - c.activated.size() - c.deactivated.size();
    EXPECT_EQ(manager.HiddenCount1->text().toStdString(),
              hidden == 0   ? ""
              : hidden == 1 ? "1 mission hidden by the filter"
                            : std::to_string(hidden) + " missions hidden by the filter");

    // Button1 reads the archives again, and the lists must come out filtered the same way.
    Click(manager.Button1);
    EXPECT_EQ(KeysOf(manager.ListView1), c.activated);
    EXPECT_EQ(KeysOf(manager.ListView2), c.deactivated);

    // Clicking the same boxes again checks them, so every mission returns and the hidden text is
    // cleared.
    for (int number : c.cleared)
        Click(manager.CheckBoxes[static_cast<size_t>(number - 1)]);
    EXPECT_EQ(KeysOf(manager.ListView1), AllActivated);
    EXPECT_EQ(KeysOf(manager.ListView2), AllDeactivated);
    EXPECT_EQ(manager.HiddenCount1->text(), "");
}

// A cleared box hides any main-archive mission that has that type, even among others: clearing box
// 6 hides ALPHA.BMS@SHVG for its CTF, though it also has DM. Terrain missions stay whatever is
// cleared, as do missions without a flag, such as GAMMA.BMS.
INSTANTIATE_TEST_SUITE_P(
    Boxes, GameTypeFilter,
    ::testing::Values(
        FilterCase{"NoneCleared", {}, AllActivated, AllDeactivated},
        FilterCase{"CaptureTheFlagHidesAMissionWithDeathMatchToo",
                   {6},
                   {"ALPHA.BMS@TERRAINS", "DELTA.BMS@SHVG", "GAMMA.BMS@SHVG"},
                   AllDeactivated},
        FilterCase{"DeathMatchHidesActivatedAndDeactivated",
                   {2},
                   {"ALPHA.BMS@TERRAINS", "DELTA.BMS@SHVG", "GAMMA.BMS@SHVG"},
                   {"TOUR.BMS@TERRAINS", "beta.bms@SHVG"}},
        FilterCase{"TeamDeathMatchHidesOnlyItsMission",
                   {3},
                   {"ALPHA.BMS@SHVG", "ALPHA.BMS@TERRAINS", "GAMMA.BMS@SHVG"},
                   AllDeactivated},
        FilterCase{"FlagballLeavesTheTerrainArchiveAlone", {9}, AllActivated, AllDeactivated},
        FilterCase{"EveryBoxLeavesFlaglessAndTerrainMissions",
                   {1, 2, 3, 4, 5, 6, 7, 8, 9},
                   {"ALPHA.BMS@TERRAINS", "GAMMA.BMS@SHVG"},
                   {"TOUR.BMS@TERRAINS"}}),
    [](const auto& info) { return std::string(info.param.title); });

// A caption without its accelerator's mark: a single "&" marks the letter
// after it; "&&" stays (it is how the captions write one ampersand).
std::string Shown(QString text, QChar* accelerator = nullptr) {
    // "Flag&ball" gives "Flagball" with accelerator 'B'. For "&&", the skipped "&" is appended and
    // then the second one, so both stay. A "&" as the last character is kept as it is.
    std::string shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
            if (text[i] == QLatin1Char('&'))
                shown += '&';
            else if (accelerator)
                *accelerator = text[i].toUpper();
        }
        shown += text[i].toLatin1();
    }
    return shown;
}

// The boxes are read before the dialog is shown, and every box starts checked.
TEST_F(MissionManager, CheckBoxesNameTheGameTypes) {
    std::vector<std::string> captions;
    for (QCheckBox* box : manager.CheckBoxes) {
        EXPECT_TRUE(box->isChecked());
        captions.push_back(Shown(box->text()));
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Cooperative", "DeathMatch", "Team DeathMatch",
                                                  "King of the Hill", "Team King Of The Hill",
                                                  "Capture the flag", "Search && Destroy",
                                                  "Attack && Defend", "Flagball"}));
}

// --- moves: the archive files ------------------------------------------------

TEST_F(MissionManager, DeactivatingThreeRowsRewritesExactlyTheirMarkers) {
    Show();
    // Three main-archive rows are deactivated together, while the terrain archive's row with the
    // same caption stays put.
    ASSERT_NO_FATAL_FAILURE(
        Select(manager.ListView1, {"ALPHA.BMS@SHVG", "DELTA.BMS@SHVG", "GAMMA.BMS@SHVG"}));
    Click(manager.Image2);
    // Each of the three entries gets "FwO" over its first three bytes, and no other byte of either
    // file changes.
    EXPECT_EQ(MainBytes(), WithMarkers(mainOriginal, mainWriter,
                                       {{Alpha, "FwO"}, {Delta, "FwO"}, {Gamma, "FwO"}}));
    EXPECT_EQ(TerrainBytes(), terrainOriginal);
    EXPECT_EQ(KeysOf(manager.ListView1), Keys{"ALPHA.BMS@TERRAINS"});
    EXPECT_EQ(KeysOf(manager.ListView2),
              (Keys{"ALPHA.BMS@SHVG", "DELTA.BMS@SHVG", "GAMMA.BMS@SHVG", "ODD.BMS@SHVG",
                    "TOUR.BMS@TERRAINS", "beta.bms@SHVG"}));
    // The moved missions are the selection where they went, and only they.
    std::vector<int> selected;
    // selectedRows gives no set order, so the rows are sorted before comparing. Rows 0 to 2 are
    // the moved missions, which come first by caption in that list.
    for (const QModelIndex& index : manager.ListView2->selectionModel()->selectedRows())
        selected.push_back(index.row());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MissionManager, ActivatingKeepsTheFourthMarkerByte) {
    Show();
    ASSERT_NO_FATAL_FAILURE(Select(manager.ListView2, {"beta.bms@SHVG"}));
    Click(manager.Image1);
    EXPECT_EQ(MainBytes(), WithMarkers(mainOriginal, mainWriter, {{Beta, "BMS"}}));
    // Only three bytes were rewritten, so beta.bms still ends its marker with the byte it had
    // while deactivated.
    EXPECT_EQ(MainBytes().substr(mainWriter.DataOffsetOf(Beta), 4), std::string("BMS\x05", 4));
    EXPECT_EQ(TerrainBytes(), terrainOriginal);
}

TEST_F(MissionManager, MissionMovedDownAndUpIsBackToItsOriginalBytes) {
    Show();
    ASSERT_NO_FATAL_FAILURE(Select(manager.ListView1, {"ALPHA.BMS@SHVG", "ALPHA.BMS@TERRAINS"}));
    Click(manager.Image2);
    // Both archives must have changed after the first move, or the round trip below would prove
    // nothing.
    ASSERT_NE(MainBytes(), mainOriginal);
    ASSERT_NE(TerrainBytes(), terrainOriginal);
    ASSERT_NO_FATAL_FAILURE(Select(manager.ListView2, {"ALPHA.BMS@SHVG", "ALPHA.BMS@TERRAINS"}));
    Click(manager.Image1);
    EXPECT_EQ(MainBytes(), mainOriginal);
    EXPECT_EQ(TerrainBytes(), terrainOriginal);
    EXPECT_EQ(KeysOf(manager.ListView1), AllActivated);
}

// ODD.BMS has the marker "XYZ", which is neither of the two. Its move changes no byte, shows no
// message and reports nothing.
TEST_F(MissionManager, UnknownMarkerStaysAsItIsAndItsRowStays) {
    Show();
    ASSERT_NO_FATAL_FAILURE(Select(manager.ListView2, {"ODD.BMS@SHVG"}));
    // Any dialog that did show would be rejected, and Seen tells whether one did.
    shx::testing::ModalAnswer noMessage([](QDialog& dialog) { dialog.reject(); });
    Click(manager.Image1);
    EXPECT_FALSE(noMessage.Seen());
    EXPECT_EQ(MainBytes(), mainOriginal);
    EXPECT_EQ(KeysOf(manager.ListView2), AllDeactivated);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MissionManager, TerrainArchiveRowsAreRewrittenInTheTerrainArchiveOnly) {
    Show();
    // The main archive has a mission of the same name; it must stay as it is.
    ASSERT_NO_FATAL_FAILURE(Select(manager.ListView1, {"ALPHA.BMS@TERRAINS"}));
    Click(manager.Image2);
    EXPECT_EQ(MainBytes(), mainOriginal);
    // Only TERRAINS.PFF changes, at the offset of its own ALPHA.BMS.
    EXPECT_EQ(TerrainBytes(), WithMarkers(terrainOriginal, terrainWriter, {{TerrainAlpha, "FwO"}}));
    ASSERT_NO_FATAL_FAILURE(Select(manager.ListView2, {"TOUR.BMS@TERRAINS"}));
    // After the second move TOUR.BMS becomes activated, and the earlier marker stays in place.
    Click(manager.Image1);
    EXPECT_EQ(MainBytes(), mainOriginal);
    EXPECT_EQ(TerrainBytes(),
              WithMarkers(terrainOriginal, terrainWriter, {{TerrainAlpha, "FwO"}, {Tour, "BMS"}}));
    EXPECT_EQ(KeysOf(manager.ListView1),
              (Keys{"ALPHA.BMS@SHVG", "DELTA.BMS@SHVG", "GAMMA.BMS@SHVG", "TOUR.BMS@TERRAINS"}));
}

TEST_F(MissionManager, RefusedRewriteIsNamedInOneMessageAndListedAsOnDisk) {
    Show();
    ASSERT_NO_FATAL_FAILURE(
        Select(manager.ListView1, {"ALPHA.BMS@SHVG", "ALPHA.BMS@TERRAINS", "DELTA.BMS@SHVG"}));
    QString message, details, title;
    {
        // The main archive takes no write from ALPHA.BMS on; the terrain archive's
        // mission lies before that offset in its own file.
        ASSERT_LT(terrainWriter.DataOffsetOf(TerrainAlpha), mainWriter.DataOffsetOf(Alpha));
        // The refusal lasts only for this block, so the files are read afterwards without it.
        // DELTA.BMS comes after ALPHA.BMS in the writer, so its write is refused too.
        shx::testing::RefusedWrites refused(mainWriter.DataOffsetOf(Alpha));
        // The message box's text, details and title are caught while it shows, and it is then
        // accepted to close it.
        shx::testing::ModalAnswer answer([&](QDialog& dialog) {
            auto& box = dynamic_cast<QMessageBox&>(dialog);
            message = box.text();
            details = box.informativeText();
            title = box.windowTitle();
            box.accept();
        });
        Click(manager.Image2);
        EXPECT_TRUE(answer.Seen());
    }
    EXPECT_EQ(title, "MISSIONMANAGER");
    EXPECT_EQ(message, "These missions were not moved; they are unchanged.");
    // Which archive, why, and which missions.
    EXPECT_EQ(details, "SHvg.PFF: the archive file did not take the write (the disk may be full "
                       "or failing).\nNot moved: ALPHA.BMS, DELTA.BMS");
    // Nothing in the main archive changed, while the terrain archive's move went through: a
    // refusal in one archive does not undo the other.
    EXPECT_EQ(MainBytes(), mainOriginal);
    EXPECT_EQ(TerrainBytes(), WithMarkers(terrainOriginal, terrainWriter, {{TerrainAlpha, "FwO"}}));
    // The refused rows remain activated, as they are on disk, and the moved terrain row is gone.
    EXPECT_EQ(KeysOf(manager.ListView1),
              (Keys{"ALPHA.BMS@SHVG", "DELTA.BMS@SHVG", "GAMMA.BMS@SHVG"}));
}

// An archive that could only be opened for reading: the refusal says why.
TEST_F(MissionManager, AMoveInAReadOnlyArchiveSaysWhyAndWhich) {
    // Each case reopens the terrain archive read-only in its own way, and then the same checks
    // run.
    struct Case {
        const char* label;
        std::function<bool()> reopen; // false: this process cannot act as an ordinary user
        const char* why;
    };
    const Case cases[] = {
        {"InUse",
         [&] {
             // Opened for reading beside another reader, as shxtool reads it.
             terrain.Close();
             // A read-only open that the manager is expected to name as in use by another program.
             terrain.OpenForReading(terrainPath);
             return true;
         },
         "it is in use by another program, so it is open read-only"},
        {"NoPermission",
         [&] {
             terrain.Close();
             // The file is made readable only, and the folder is closed to writing by others. The
             // archive is then opened as an ordinary user, to whom those permission bits apply.
             SetMode(terrainPath, fs::perms::owner_read | fs::perms::others_read);
             SetMode(dir.Path(),
                     fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
             auto user = std::make_shared<ScopedOrdinaryUser>();
             if (!user->Active())
                 return false;
             terrain.Open(terrainPath);
             // The user is kept in the fixture so the ordinary user lasts while the dialog acts on
             // the archive; it is reset at the end of the case.
             asUser = user;
             return true;
         },
         "it is read-only: there is no permission to write to it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A case that cannot be set up is skipped rather than failed.
        if (!c.reopen())
            continue;
        ASSERT_TRUE(terrain.IsReadOnly());
        Show();
        // Beside a mission of the writable archive, the arrow moves that one.
        ASSERT_NO_FATAL_FAILURE(
            Select(manager.ListView1, {"ALPHA.BMS@TERRAINS", "DELTA.BMS@SHVG"}));
        // With one movable mission in the selection, the arrow stays on and keeps its plain
        // tooltip.
        EXPECT_TRUE(manager.Image2->isEnabled());
        EXPECT_EQ(manager.Image2->toolTip(), "Deactivate selected missions (Alt+Down)");
        // Alone, its move would be refused: the arrow is off and says why.
        ASSERT_NO_FATAL_FAILURE(Select(manager.ListView1, {"ALPHA.BMS@TERRAINS"}));
        EXPECT_FALSE(manager.Image2->isEnabled());
        EXPECT_EQ(manager.Image2->toolTip(),
                  QStringLiteral("The selected missions cannot be deactivated.\nTERRAINS.PFF: %1.")
                      .arg(c.why));
        // The down arrow's refusal leaves the up arrow enabled.
        EXPECT_TRUE(manager.Image1->isEnabled());
        // Enter in the list still tries, and the refusal says why and which.
        QString details;
        shx::testing::ModalAnswer answer([&](QDialog& dialog) {
            details = dynamic_cast<QMessageBox&>(dialog).informativeText();
            dialog.accept();
        });
        manager.ListView1->setFocus();
        // Return moves the selection even while the down arrow is off, and the refusal is shown as
        // a message.
        QTest::keyClick(manager.ListView1, Qt::Key_Return);
        EXPECT_TRUE(answer.Seen());
        EXPECT_EQ(details, QStringLiteral("TERRAINS.PFF: %1.\nNot moved: ALPHA.BMS").arg(c.why));
        // The dialog is hidden, the archive is closed and the ordinary user is dropped before the
        // file is checked unchanged and the next case reopens the archive.
        manager.hide();
        terrain.Close();
        asUser.reset();
        EXPECT_EQ(TerrainBytes(), terrainOriginal);
    }
}

// After a move the lists keep the order the user chose with a header.
TEST_F(MissionManager, AMoveKeepsTheChosenSortOfBothLists) {
    // On ListView2, two clicks on "Mission name" give ascending and then descending order; one
    // click on ListView1's "Gametypes" gives ascending.
    Show();
    ClickHeader(manager.ListView2, 1);
    ClickHeader(manager.ListView2, 1); // "Mission name", descending
    ClickHeader(manager.ListView1, 2); // "Gametypes", ascending
    ASSERT_NO_FATAL_FAILURE(Select(manager.ListView1, {"DELTA.BMS@SHVG"}));
    Click(manager.Image2);
    // The moved Delta lands in its place within the descending order, and the sort indicators stay
    // where the clicks put them.
    EXPECT_EQ(Column(manager.ListView2, 1),
              (std::vector<std::string>{"Tour", "Odd marker", "Delta", "Beta"}));
    EXPECT_EQ(Column(manager.ListView1, 2), (std::vector<std::string>{"?", "DM, CTF", "DM, CTF"}));
    EXPECT_EQ(manager.ListView2->header()->sortIndicatorSection(), 1);
    EXPECT_EQ(manager.ListView2->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(manager.ListView1->header()->sortIndicatorSection(), 2);
}

// At the size the window starts with, every caption and every text of a
// column is in view in full.
TEST_F(MissionManager, ColumnsFitTheirTextsAtTheStartingSize) {
    // A long file name and a long mission name make the columns wider than the window's designed
    // size.
    PffWriter writer;
    writer.Add("LONGESTNAME.BMS", Bms("BMS", "The Siege of the Northern Keep", 0x7F800000))
        .Add("B.BMS", Bms("FwO", "B", 0));
    ReplaceMainArchive(writer);
    Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&manager));
    auto sections = [](QTreeView* view) {
        int total = 0;
        for (int column = 0; column < 4; ++column)
            total += view->header()->sectionSize(column);
        return total;
    };
    // The window grows to show every column; the lists follow its new size.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return sections(manager.ListView1) == manager.ListView1->viewport()->width() &&
               sections(manager.ListView2) == manager.ListView2->viewport()->width();
    }));
    for (QTreeView* view : {manager.ListView1, manager.ListView2}) {
        QHeaderView* header = view->header();
        const QFontMetrics text(view->font());
        int total = 0;
        for (int column = 0; column < 4; ++column) {
            SCOPED_TRACE(column);
            const QString caption = view->model()->headerData(column, Qt::Horizontal).toString();
            // Each section must be at least 20 pixels wider than its caption in the header's font,
            // and 8 wider than every cell text in the list's font.
            EXPECT_GE(header->sectionSize(column),
                      QFontMetrics(header->font()).horizontalAdvance(caption) + 20);
            for (int row = 0; row < view->model()->rowCount(); ++row)
                EXPECT_GE(header->sectionSize(column),
                          text.horizontalAdvance(Text(view, row, column)) + 8);
            total += header->sectionSize(column);
        }
        // All in view, nothing left over: the window grew to show every
        // column, and the game types take what the list has to spare.
        EXPECT_EQ(total, view->viewport()->width());
    }
}

// Grown to its columns near the screen's right edge, the window moves in.
TEST_F(MissionManager, GrownToItsColumnsItStaysOnTheScreen) {
    PffWriter writer;
    writer.Add("LONGESTNAME.BMS", Bms("BMS", "The Siege of the Northern Keep", 0x7F800000))
        .Add("B.BMS", Bms("FwO", "B", 0));
    ReplaceMainArchive(writer);
    // The window is placed so its right edge touches the available area's right edge before it
    // grows.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    manager.move(screen.right() - manager.width(), screen.top());
    const int before = manager.width();
    Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&manager));
    // The window must have grown, and its frame, border included, must still lie within the
    // available area.
    ASSERT_GT(manager.width(), before);
    EXPECT_TRUE(screen.contains(manager.frameGeometry()));
}

// The main window opened or closed the archives while the manager shows.
TEST_F(MissionManager, FollowsTheArchivesWhileShown) {
    Show();
    main.Close();
    terrain.Close();
    // FollowArchives reads the archives again; while they are closed, the lists show nothing.
    manager.FollowArchives();
    EXPECT_EQ(KeysOf(manager.ListView1), Keys{});
    EXPECT_EQ(KeysOf(manager.ListView2), Keys{});
    main.Open(mainPath);
    manager.FollowArchives();
    // Only the main archive is open again, so only its activated missions return.
    EXPECT_EQ(KeysOf(manager.ListView1),
              (Keys{"ALPHA.BMS@SHVG", "DELTA.BMS@SHVG", "GAMMA.BMS@SHVG"}));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MissionManager, EntryGoneStopsTheMoveWithTheOpenErrorAndNoRefresh) {
    Show();
    ASSERT_NO_FATAL_FAILURE(Select(manager.ListView1, {"ALPHA.BMS@SHVG", "DELTA.BMS@SHVG"}));
    // The archive changes under the open window: ALPHA.BMS keeps its record,
    // DELTA.BMS's record now lies past the end of the table.
    PffWriter changed;
    changed.Add("README.TXT", "read me")
        .Add("ALPHA.BMS", Bms("BMS", "Alpha", GameTypeDM))
        .Add("PIC.TGA", std::string(40, '\x22'));
    ReplaceMainArchive(changed);
    // No model reset means the lists were not read again after the failure.
    QSignalSpy resets(manager.ListView1->model(), &QAbstractItemModel::modelReset);

    Click(manager.Image2);
    EXPECT_EQ(errors, QStringList{GoneError});
    // The move stops at DELTA.BMS, but ALPHA.BMS was reached first and is already rewritten: entry
    // 1 of the new file now starts with "FwO".
    EXPECT_EQ(MainBytes(), WithMarkers(mainOriginal, changed, {{1, "FwO"}}));
    EXPECT_EQ(TerrainBytes(), terrainOriginal);
    EXPECT_EQ(resets.count(), 0);
    // The lists still show what they showed before the move, ALPHA.BMS included.
    EXPECT_EQ(KeysOf(manager.ListView1), AllActivated);
}

TEST_F(MissionManager, ClosedMainArchiveStopsTheMoveBeforeAnyWrite) {
    Show();
    // Rows go from the top: ODD.BMS (main archive) comes before TOUR.BMS.
    ASSERT_NO_FATAL_FAILURE(Select(manager.ListView2, {"ODD.BMS@SHVG", "TOUR.BMS@TERRAINS"}));
    // With the main archive closed, the first row already fails, so TOUR.BMS in the still-open
    // terrain archive is never written.
    main.Close();
    Click(manager.Image1);
    EXPECT_EQ(errors, QStringList{GoneError});
    EXPECT_EQ(MainBytes(), mainOriginal);
    EXPECT_EQ(TerrainBytes(), terrainOriginal);
}

// --- two missions of one name ---------------------------------------------------

// The main archive holds two entries named ALPHA.BMS, one activated and one
// deactivated, each with a header of its own.
enum TwinEntry : size_t { TwinReadme, TwinActivated, TwinDeactivated, TwinPicture };

// One case of moving one of the two entries that share a name.
struct TwinMoveCase {
    const char* label;
    bool fromActivated;                 // the row moved is in the activated list
    std::string marker;                 // what that row's own entry then starts with
    size_t entry;                       // that entry's position in the writer
    std::vector<std::string> activated; // after the move: "Mission name" per row
    std::vector<std::string> deactivated;
};

void PrintTo(const TwinMoveCase& c, std::ostream* out) {
    *out << c.label;
}

class TwoMissionsOfOneName : public MissionManager,
                             public ::testing::WithParamInterface<TwinMoveCase> {
protected:
    // SetUp runs after the fixture's constructor, so the twin archive replaces the main archive
    // opened there. Closing the terrain archive leaves only the twins in the lists.
    void SetUp() override {
        twins.Add("README.TXT", "read me")
            .Add("ALPHA.BMS", Bms(std::string("BMS\x07", 4), "First alpha", GameTypeDM))
            .Add("ALPHA.BMS", Bms(std::string("FwO\x05", 4), "Second alpha", GameTypeCOOP))
            .Add("PIC.TGA", std::string(40, '\x22'));
        ReplaceMainArchive(twins);
        terrain.Close();
        Show();
    }
    // A row's four columns: file, mission name, game types and archive.
    static std::vector<std::string> Row(QTreeView* view, int row) {
        std::vector<std::string> texts;
        for (int column = 0; column < 4; ++column)
            texts.push_back(Text(view, row, column).toStdString());
        return texts;
    }

    PffWriter twins;
};

// Both rows share the key "ALPHA.BMS@SHVG", yet each shows the name and types from its own entry,
// not its twin's.
TEST_F(TwoMissionsOfOneName, EachIsListedWithItsOwnHeader) {
    ASSERT_EQ(manager.ListView1->model()->rowCount(), 1);
    ASSERT_EQ(manager.ListView2->model()->rowCount(), 1);
    EXPECT_EQ(Row(manager.ListView1, 0),
              (std::vector<std::string>{"ALPHA.BMS", "First alpha", "DM", "SHVG"}));
    EXPECT_EQ(Row(manager.ListView2, 0),
              (std::vector<std::string>{"ALPHA.BMS", "Second alpha", "COOP", "SHVG"}));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_P(TwoMissionsOfOneName, MovingOneRewritesExactlyItsOwnMarker) {
    const TwinMoveCase& c = GetParam();
    QTreeView* source = c.fromActivated ? manager.ListView1 : manager.ListView2;
    // The key is the same in both lists, so the list chosen decides which twin moves.
    ASSERT_NO_FATAL_FAILURE(Select(source, {"ALPHA.BMS@SHVG"}));
    Click(c.fromActivated ? manager.Image2 : manager.Image1);
    // Byte for byte: the one marker and nothing else, the twin untouched.
    EXPECT_EQ(MainBytes(), WithMarkers(mainOriginal, twins, {{c.entry, c.marker}}));
    EXPECT_EQ(Column(manager.ListView1, 1), c.activated);
    EXPECT_EQ(Column(manager.ListView2, 1), c.deactivated);
    EXPECT_TRUE(errors.isEmpty());
}

// After either move both twins share one list, ordered "First alpha" before "Second alpha".
INSTANTIATE_TEST_SUITE_P(Moves, TwoMissionsOfOneName,
                         ::testing::Values(TwinMoveCase{"DeactivatingTheActivatedOne",
                                                        true,
                                                        "FwO",
                                                        TwinActivated,
                                                        {},
                                                        {"First alpha", "Second alpha"}},
                                           TwinMoveCase{"ActivatingTheDeactivatedOne",
                                                        false,
                                                        "BMS",
                                                        TwinDeactivated,
                                                        {"First alpha", "Second alpha"},
                                                        {}}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- moves: the controls -----------------------------------------------------

TEST_F(MissionManager, UpArrowWithNothingSelectedDoesNothingAndDoesNotRefresh) {
    // Image1 moves ListView2's selection, which is empty, so nothing is read again and no byte
    // changes.
    Show();
    ASSERT_NO_FATAL_FAILURE(
        Select(manager.ListView1, {"DELTA.BMS@SHVG"})); // the other list's selection does not count
    QSignalSpy resets1(manager.ListView1->model(), &QAbstractItemModel::modelReset);
    QSignalSpy resets2(manager.ListView2->model(), &QAbstractItemModel::modelReset);
    Click(manager.Image1);
    EXPECT_EQ(resets1.count(), 0);
    EXPECT_EQ(resets2.count(), 0);
    EXPECT_EQ(KeysOf(manager.ListView1), AllActivated);
    EXPECT_EQ(MainBytes(), mainOriginal);
}

TEST_F(MissionManager, BorderAroundTheUpArrowActivatesLikeTheArrow) {
    Show();
    ASSERT_NO_FATAL_FAILURE(Select(manager.ListView2, {"beta.bms@SHVG"}));
    // The point (0, 0) is the panel's corner, outside the arrow itself.
    QTest::mouseClick(manager.Panel4, Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_EQ(MainBytes(), WithMarkers(mainOriginal, mainWriter, {{Beta, "BMS"}}));
}

TEST_F(MissionManager, BorderAroundTheDownArrowDoesNothing) {
    Show();
    ASSERT_NO_FATAL_FAILURE(Select(manager.ListView1, {"ALPHA.BMS@SHVG"}));
    QSignalSpy resets(manager.ListView1->model(), &QAbstractItemModel::modelReset);
    // The same click around the down arrow changes nothing and resets no list.
    QTest::mouseClick(manager.Panel5, Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(MainBytes(), mainOriginal);
}

TEST_F(MissionManager, KeyboardSelectsAllAndReachesTheArrows) {
    Show();
    // The window is activated so that key clicks reach it as input to its focus widget.
    manager.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&manager));
    EXPECT_EQ(manager.Image1->accessibleName(), "Activate selected missions");
    EXPECT_EQ(manager.Image2->accessibleName(), "Deactivate selected missions");

    manager.ListView1->setFocus();
    // Ctrl+A selects all four activated rows, from both archives.
    QTest::keyClick(manager.ListView1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(manager.ListView1->selectionModel()->selectedRows().size(), 4);
    // The tab order runs from ListView1 to Image1 and then to Image2.
    QTest::keyClick(manager.ListView1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), manager.Image1);
    QTest::keyClick(manager.Image1, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), manager.Image2);
    // Space on the focused down arrow presses it, which deactivates all four missions.
    QTest::keyClick(manager.Image2, Qt::Key_Space);

    EXPECT_EQ(manager.ListView1->model()->rowCount(), 0);
    // Each of the three main-archive entries and the terrain's ALPHA.BMS get "FwO". The order of
    // the pairs does not matter, since each pair has its own offset.
    EXPECT_EQ(MainBytes(), WithMarkers(mainOriginal, mainWriter,
                                       {{Alpha, "FwO"}, {Gamma, "FwO"}, {Delta, "FwO"}}));
    EXPECT_EQ(TerrainBytes(), WithMarkers(terrainOriginal, terrainWriter, {{TerrainAlpha, "FwO"}}));
}

// The keyboard and the mouse move missions without the arrows; what moved
// stays selected in the list it went to.
struct DirectMoveCase {
    const char* title;
    bool activated; // from ListView1 (deactivates) or ListView2
    bool byEnter;   // Enter, or a double click on the first key's row
    Keys selected;  // in the list moved from
    // The rewrites expected in the main archive after the move.
    std::vector<std::pair<size_t, std::string>> mainMarkers;
};

void PrintTo(const DirectMoveCase& c, std::ostream* out) {
    *out << c.title;
}

class DirectMove : public MissionManager, public ::testing::WithParamInterface<DirectMoveCase> {};

TEST_P(DirectMove, MovesTheSelectedMissionsAndKeepsThemSelectedThere) {
    const DirectMoveCase& c = GetParam();
    Show();
    QTreeView* from = c.activated ? manager.ListView1 : manager.ListView2;
    QTreeView* to = c.activated ? manager.ListView2 : manager.ListView1;
    ASSERT_NO_FATAL_FAILURE(Select(from, c.selected));
    // Enter needs the list to have the focus.
    if (c.byEnter) {
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
    } else {
        const Keys present = KeysOf(from);
        // Each double-click case names one key, the row that is double-clicked.
        const auto row = std::find(present.begin(), present.end(), c.selected.front());
        const QModelIndex index = from->model()->index(static_cast<int>(row - present.begin()), 0);
        QTest::mouseDClick(from->viewport(), Qt::LeftButton, Qt::ControlModifier,
                           from->visualRect(index).center());
    }
    EXPECT_EQ(MainBytes(), WithMarkers(mainOriginal, mainWriter, c.mainMarkers));
    Keys selectedThere;
    // Compared as sorted lists, since selectedRows gives no set order.
    for (const QModelIndex& index : to->selectionModel()->selectedRows())
        selectedThere.push_back(
            (Text(to, index.row(), 0) + "@" + Text(to, index.row(), 3)).toStdString());
    std::sort(selectedThere.begin(), selectedThere.end());
    Keys expected = c.selected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selectedThere, expected);
    // Every moved key must have left the list it came from.
    for (const std::string& key : c.selected) {
        const Keys left = KeysOf(from);
        EXPECT_EQ(std::count(left.begin(), left.end(), key), 0) << key;
    }
}

// Moves by Enter and by double click in both directions, one of them moving two missions at once.
INSTANTIATE_TEST_SUITE_P(
    Moves, DirectMove,
    ::testing::Values(
        DirectMoveCase{"EnterDeactivatesTwo",
                       true,
                       true,
                       {"DELTA.BMS@SHVG", "GAMMA.BMS@SHVG"},
                       {{Gamma, "FwO"}, {Delta, "FwO"}}},
        DirectMoveCase{"EnterActivates", false, true, {"beta.bms@SHVG"}, {{Beta, "BMS"}}},
        DirectMoveCase{"DoubleClickDeactivates", true, false, {"ALPHA.BMS@SHVG"}, {{Alpha, "FwO"}}},
        DirectMoveCase{"DoubleClickActivates", false, false, {"beta.bms@SHVG"}, {{Beta, "BMS"}}}),
    [](const auto& info) { return std::string(info.param.title); });

TEST_F(MissionManager, FilterKeepsTheSelectionOfTheMissionsStillShown) {
    Show();
    ASSERT_NO_FATAL_FAILURE(Select(manager.ListView1, {"ALPHA.BMS@SHVG", "DELTA.BMS@SHVG"}));
    Click(manager.CheckBoxes[5]); // Capture the flag: hides ALPHA.BMS of the main archive
    // Only DELTA.BMS, which is still shown, stays selected, and hiding ALPHA.BMS writes nothing.
    const QModelIndexList selected = manager.ListView1->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().data().toString(), "DELTA.BMS");
    EXPECT_EQ(MainBytes(), mainOriginal);
}

TEST_F(MissionManager, EveryControlHasItsOwnAccelerator) {
    std::vector<QString> texts;
    // The nine boxes, two buttons and two group titles give thirteen texts, and each needs its own
    // marked letter.
    for (QCheckBox* box : manager.CheckBoxes)
        texts.push_back(box->text());
    texts.push_back(manager.Button1->text());
    texts.push_back(manager.Button2->text());
    texts.push_back(manager.GroupBox2->title());
    texts.push_back(manager.GroupBox3->title());
    std::vector<QChar> letters;
    for (const QString& text : texts) {
        QChar letter;
        Shown(text, &letter);
        // A null letter means Shown found no "&" marking a letter.
        EXPECT_FALSE(letter.isNull()) << text.toStdString();
        letters.push_back(letter);
    }
    letters.push_back(QLatin1Char('U')); // Alt+Up and Alt+Down, the arrows'
    // After sorting, any repeated letter sits beside its duplicate, where adjacent_find finds it.
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end());
    EXPECT_EQ(manager.Image1->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Up));
    EXPECT_EQ(manager.Image2->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Down));
}

TEST_F(MissionManager, AltLetterReachesAListAndAltArrowsMove) {
    Show();
    manager.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&manager));
    // Alt+D is expected to move the focus to ListView2.
    QTest::keyClick(&manager, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), manager.ListView2);
    ASSERT_NO_FATAL_FAILURE(Select(manager.ListView2, {"beta.bms@SHVG"}));
    // A button's shortcut clicks it as a short animation.
    const std::string activated = WithMarkers(mainOriginal, mainWriter, {{Beta, "BMS"}});
    QTest::keyClick(shx::testing::KeyboardFocusIn(&manager), Qt::Key_Up, Qt::AltModifier);
    // The bytes are polled for up to 5000 ms, since the shortcut's animated click ends later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return MainBytes() == activated; }, 5000));
    QTest::keyClick(&manager, Qt::Key_M, Qt::AltModifier); // DeathMatch
    // CheckBoxes[1] is the DeathMatch box, and Alt+M toggles it with the same delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.CheckBoxes[1]->isChecked(); }, 5000));
}

// --- sorting ---------------------------------------------------------------------

TEST_F(MissionManager, FirstClickOnMissionFileSortsDescending) {
    Show();
    // The list starts sorted by "Mission file" ascending, so a first click there turns it
    // descending and SortDir1 becomes -1. The two ALPHA.BMS rows still keep SHVG before TERRAINS.
    ClickHeader(manager.ListView1, 0);
    EXPECT_EQ(KeysOf(manager.ListView1),
              (Keys{"GAMMA.BMS@SHVG", "DELTA.BMS@SHVG", "ALPHA.BMS@SHVG", "ALPHA.BMS@TERRAINS"}));
    EXPECT_EQ(manager.SortDir1, -1);
}

TEST_F(MissionManager, OtherColumnSortsAscendingThenDescendingAndANewColumnStartsAscending) {
    Show();
    // Another column's first click sorts ascending, and its second click sorts descending.
    ClickHeader(manager.ListView1, 1);
    EXPECT_EQ(Column(manager.ListView1, 1),
              (std::vector<std::string>{"Alpha", "Delta", "Gamma", "Terrain alpha"}));
    ClickHeader(manager.ListView1, 1);
    EXPECT_EQ(Column(manager.ListView1, 1),
              (std::vector<std::string>{"Terrain alpha", "Gamma", "Delta", "Alpha"}));
    // A new column starts ascending again, with "?" before any named type.
    ClickHeader(manager.ListView1, 2);
    EXPECT_EQ(Column(manager.ListView1, 2),
              (std::vector<std::string>{"?", "DM, CTF", "DM, CTF", "TDM"}));
    ClickHeader(manager.ListView1, 3);
    EXPECT_EQ(Column(manager.ListView1, 3),
              (std::vector<std::string>{"SHVG", "SHVG", "SHVG", "TERRAINS"}));
}

TEST_F(MissionManager, TheTwoListsKeepTheirOwnSortState) {
    Show();
    // Sorting ListView1 descending leaves ListView2 as it was.
    ClickHeader(manager.ListView1, 1);
    ClickHeader(manager.ListView1, 1);
    EXPECT_EQ(KeysOf(manager.ListView2), AllDeactivated);
    // ListView2 still stands at "Mission file" ascending: its first click there reverses.
    ClickHeader(manager.ListView2, 0);
    // Descending byte order puts the lowercase "beta.bms" first.
    EXPECT_EQ(KeysOf(manager.ListView2),
              (Keys{"beta.bms@SHVG", "TOUR.BMS@TERRAINS", "ODD.BMS@SHVG"}));
    EXPECT_EQ(Column(manager.ListView1, 1),
              (std::vector<std::string>{"Terrain alpha", "Gamma", "Delta", "Alpha"}));
    // Each list holds its own column and direction, with -1 for descending.
    EXPECT_EQ(std::make_pair(manager.SortColumn1, manager.SortDir1), std::make_pair(1, -1));
    EXPECT_EQ(std::make_pair(manager.SortColumn2, manager.SortDir2), std::make_pair(0, -1));
}

TEST_F(MissionManager, RefreshAfterAHeaderClickKeepsArchiveOrder) {
    Show();
    ClickHeader(manager.ListView1, 1);
    // After Button1, ListView1 lists in archive order again: the main archive's entries as
    // written, then the terrain's. Column 1 stays the sort column, as the last click below shows.
    Click(manager.Button1);
    EXPECT_EQ(KeysOf(manager.ListView1),
              (Keys{"ALPHA.BMS@SHVG", "GAMMA.BMS@SHVG", "DELTA.BMS@SHVG", "ALPHA.BMS@TERRAINS"}));
    EXPECT_EQ(KeysOf(manager.ListView2), AllDeactivated); // never clicked: still by caption
    // The setting lasts across showings.
    manager.hide();
    // Hidden and shown again, the list keeps archive order and its sort column.
    Show();
    EXPECT_EQ(KeysOf(manager.ListView1),
              (Keys{"ALPHA.BMS@SHVG", "GAMMA.BMS@SHVG", "DELTA.BMS@SHVG", "ALPHA.BMS@TERRAINS"}));
    ClickHeader(manager.ListView1, 1); // the same column again: descending
    EXPECT_EQ(Column(manager.ListView1, 1),
              (std::vector<std::string>{"Terrain alpha", "Gamma", "Delta", "Alpha"}));
}

TEST_F(MissionManager, SortingKeepsTheSelectedMissionsSelected) {
    Show();
    ASSERT_NO_FATAL_FAILURE(Select(manager.ListView1, {"GAMMA.BMS@SHVG"}));
    // Sorting moves GAMMA.BMS to the top, and the selection follows it.
    ClickHeader(manager.ListView1, 0);
    const QModelIndexList selected = manager.ListView1->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().data().toString(), "GAMMA.BMS");
}

TEST_F(MissionManager, OrderIsCaseSensitiveUnsignedAndPrefixFirst) {
    PffWriter writer;
    // The names show three rules: uppercase before lowercase, a prefix before its longer forms,
    // and a first byte above 0x7F after all ASCII.
    writer.Add("al.bms", Bms("BMS", "al", 0))
        .Add("\xC9"
             "cho.bms",
             Bms("BMS",
                 "\xC9"
                 "cho",
                 0))
        .Add("alpha.bms", Bms("BMS", "alpha", 0))
        .Add("Zulu.bms", Bms("BMS", "Zulu", 0))
        .Add("zz.bms", Bms("BMS", "zz", 0));
    ReplaceMainArchive(writer);
    terrain.Close();
    // Only the main archive is shown, so the list holds just these five.
    Show();
    // Captions, by the sorting that the list starts with.
    EXPECT_EQ(Column(manager.ListView1, 0),
              (std::vector<std::string>{"Zulu.bms", "al.bms", "alpha.bms", "zz.bms",
                                        "\xC3\x89"
                                        "cho.bms"}));
    // Column 1 follows the same order over the mission names.
    ClickHeader(manager.ListView1, 1);
    EXPECT_EQ(Column(manager.ListView1, 1), (std::vector<std::string>{"Zulu", "al", "alpha", "zz",
                                                                      "\xC3\x89"
                                                                      "cho"}));
}

} // namespace
