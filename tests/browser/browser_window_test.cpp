/*
 * Drives the archive content browser and the extraction folder dialog through real widgets, with
 * mouse clicks, key presses and menu actions, then checks the rows, sort keys, selection, filter
 * and folder results they leave. BrowserTest writes two small archives into a temporary folder,
 * opens them and shows the browser over them, so each browser test starts from the same six rows
 * in table order. Rows are named by short ids through RowIds, so Order and Selected turn the list
 * into strings such as "m4 m2 t2" for the expectations to compare. ExtractDialog builds a folder
 * tree and makes it the current folder before the dialog is built. Its Use method runs one modal
 * session with a scripted answer and returns the session's result.
 */
#include "browser/form_pffbrowser.h"
#include "core/entry_listing.h"
#include "media/sound_output.h"
#include "widgets/form_SelectXtractdir.h"
#include "window_test_support.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>

using namespace shx;
using namespace shx::fixtures;
using namespace shx::testing;

namespace fs = std::filesystem;

namespace {

// Six rows whose orders differ under every key. Each row has a short id for
// the expected orders: m1..m4 from the main archive, t1, t2 from the terrain
// archive. Sizes 9, 10, 100 tell numbers from texts; the empty-space row
// hides its stored name; Attr -5 sorts first.
void WriteMainArchive(const fs::path& path) {
    // Add's third argument shows in the Attr column and its fifth in GAMEATTR, as
    // RowTextsOfEachColumn bears out: m3 shows Attr "-5" from 0xFFFFFFFB and GAMEATTR "2", while
    // m4 shows Attr "1" and GAMEATTR "-1".
    PffWriter writer;
    writer
        .Add("beta.WAV", std::string(10, 'b'), 0, 0, 3)             // m1
        .Add("Alpha.trn", std::string(9, 'a'), 2, 0, 1)             // m2
        .Add("alpha.pcx", std::string(100, 'p'), 0xFFFFFFFBu, 0, 2) // m3
        .Add("GONE.BIN", "", 1, 0, 0xFFFFFFFFu);                    // m4
    writer.WriteTo(path);
}

// Both entries keep the default attribute words, so in the Attr sort t1 and t2 fall between m1 and
// m4. t2 repeats m1's name in another case and m1's size of 10, so name sorts must tell case apart
// and size ties show which order a sort keeps.
void WriteTerrainArchive(const fs::path& path) {
    PffWriter writer;
    writer
        .Add("ZED.JPG", "z")                    // t1
        .Add("Beta.wav", std::string(10, 'B')); // t2
    writer.WriteTo(path);
}

// Each key joins the Name column with the PFF column as the list shows them. The source is the
// archive's file stem in upper case ("SHvg.PFF" gives "SHVG"), and m4 is listed under its caption
// rather than "GONE.BIN".
const std::map<std::string, std::string> RowIds = {
    {"beta.WAV|SHVG", "m1"},      {"Alpha.trn|SHVG", "m2"},   {"alpha.pcx|SHVG", "m3"},
    {"<Empty space>|SHVG", "m4"}, {"ZED.JPG|TERRAINS", "t1"}, {"Beta.wav|TERRAINS", "t2"},
};

// Members are destroyed in reverse order of declaration, so the browser goes first, then the
// archives it points at, then the folder holding their files.
class BrowserTest : public ::testing::Test {
protected:
    // These ASSERTs end the test before its body when an archive fails to open or the window never
    // becomes active, so no test runs against a half-built list.
    void SetUp() override {
        WriteMainArchive(dir.Path() / "SHvg.PFF");
        WriteTerrainArchive(dir.Path() / "TERRAINS.PFF");
        main.Open(dir.File("SHvg.PFF"));
        terrain.Open(dir.File("TERRAINS.PFF"));
        ASSERT_EQ(main.FatCount, 4u);
        ASSERT_EQ(terrain.FatCount, 2u);
        ASSERT_NO_FATAL_FAILURE(Show());
    }

    // As the main window's "&Browse PFF contents" does it.
    void Show() {
        // The browser only gets raw pointers; the fixture keeps owning main and terrain. Waiting
        // until the window is active lets the later key and mouse clicks reach it.
        browser.MainArchive = &main;
        browser.TerrainArchive = &terrain;
        browser.show();
        browser.raise();
        browser.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&browser));
    }

    // All helpers read the model of the report view ListView1. The icon views are checked through
    // Selected, which asks the browser.
    QAbstractItemModel* Model() const { return browser.ListView1->model(); }
    QString Text(int row, int column) const {
        return Model()->data(Model()->index(row, column)).toString();
    }
    // The rows' ids in the list's current order, as "m4 m2 t2 ...".
    std::string Order() const {
        // An unknown row is written as "?" plus its key instead of failing here, so a stray row
        // shows up in the mismatch text of the expectation.
        std::string order;
        for (int row = 0; row < Model()->rowCount(); ++row) {
            const std::string key = (Text(row, ColName) + "|" + Text(row, ColPFF)).toStdString();
            const auto id = RowIds.find(key);
            order += (order.empty() ? "" : " ") + (id == RowIds.end() ? "?" + key : id->second);
        }
        return order;
    }
    // Unlike Order, this uses RowIds.at, which throws std::out_of_range for a row outside the
    // table. The ids follow the order SelectedRows gives, which the tests expect to be list order:
    // after an Offset sort, "m2 t1" reads "t1 m2".
    std::string Selected() const {
        std::string ids;
        for (int row : browser.SelectedRows()) {
            const std::string key =
                browser.RowText(row, ColName) + "|" + browser.RowText(row, ColPFF);
            ids += (ids.empty() ? "" : " ") + RowIds.at(key);
        }
        return ids;
    }
    // The helper finds the section by caption and clicks its middle in viewport coordinates, so
    // the click still lands when the header is scrolled. A missing caption is a non-fatal failure,
    // and no click is made.
    void ClickHeader(const char* caption) {
        QHeaderView* header = browser.ListView1->header();
        for (int c = 0; c < ColCount; ++c) {
            if (Model()->headerData(c, Qt::Horizontal).toString() == caption) {
                const QPoint at(header->sectionViewportPosition(c) + header->sectionSize(c) / 2,
                                header->height() / 2);
                QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
                return;
            }
        }
        ADD_FAILURE() << "no header " << caption;
    }
    // Actions are found by object name, not by caption. The ASSERT returns only from this helper,
    // so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void Menu(const char* name) {
        auto* action = browser.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }
    // Scrolling first keeps the rectangle inside the viewport. For a row scrolled out of view,
    // visualRect would send the click somewhere else.
    QRect RowRect(QAbstractItemView* view, int row) {
        const QModelIndex index = Model()->index(row, 0);
        view->scrollTo(index);
        return view->visualRect(index);
    }
    // With Qt::ControlModifier the click toggles the row in the selection. Without it, the row
    // becomes the only selected one, which the selection tests rely on.
    void ClickRow(QAbstractItemView* view, int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, RowRect(view, row).center());
    }
    // Returns -1 when the id is not listed, for example while a filter hides it. Callers look rows
    // up again after every sort, because sorting moves them.
    int RowOf(const std::string& id) const {
        for (int row = 0; row < Model()->rowCount(); ++row) {
            const std::string key = (Text(row, ColName) + "|" + Text(row, ColPFF)).toStdString();
            if (RowIds.count(key) && RowIds.at(key) == id)
                return row;
        }
        return -1;
    }

    TempDir dir;
    tPFFFile main;
    tPFFFile terrain;
    Tfrm_pffbrowser browser;
};

// m4's stored name is replaced by "<Empty space>" with no extension, and the source name comes
// from the archive file in upper case.
TEST_F(BrowserTest, ListsEveryEntryMainArchiveFirstInTableOrder) {
    EXPECT_EQ(Order(), "m1 m2 m3 m4 t1 t2");
    EXPECT_EQ(browser.SortKey, "None");
    EXPECT_EQ(browser.windowTitle(), "PFF Content browser");
    ASSERT_EQ(browser.RowCount(), 6);
    EXPECT_EQ(browser.Record(3).Name, "<Empty space>");
    EXPECT_EQ(browser.Record(3).Ext, "");
    EXPECT_EQ(browser.Record(1).Ext, "trn");
    EXPECT_EQ(browser.Record(5).SourcePFF, "TERRAINS");
}

TEST_F(BrowserTest, RowTextsOfEachColumn) {
    QStringList captions;
    for (int c = 0; c < ColCount; ++c)
        captions << Model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"NAME", "Size", "Type", "Attr", "PFF", "GAMEATTR", "Offset"}));

    const int m3 = RowOf("m3");
    EXPECT_EQ(Text(m3, ColSize), "100");
    EXPECT_EQ(Text(m3, ColType), "PCX image");
    // Attr reads its word as signed, so 0xFFFFFFFB shows as -5; m4's GAMEATTR word 0xFFFFFFFF
    // likewise shows as -1.
    EXPECT_EQ(Text(m3, ColAttr), "-5");
    EXPECT_EQ(Text(m3, ColGameAttr), "2");
    const int m4 = RowOf("m4");
    EXPECT_EQ(Text(m4, ColType), "PFF Empty space marker");
    EXPECT_EQ(Text(m4, ColAttr), "1");
    EXPECT_EQ(Text(m4, ColGameAttr), "-1");
    EXPECT_EQ(Text(RowOf("t2"), ColType), "WAVE sound");
    EXPECT_EQ(Text(RowOf("m2"), ColType), "Terrain file");
    // Offsets as laid out: each archive's data follows its 20-byte header and table.
    EXPECT_EQ(Text(RowOf("m1"), ColOffset), QString::number(20 + 4 * 36));
    EXPECT_EQ(Text(RowOf("t1"), ColOffset), QString::number(20 + 2 * 36));
}

// Each section must reach the column's set width from ListColumn and be strictly wider than its
// caption in the header font, so no caption is cut.
TEST_F(BrowserTest, ColumnsAreWideEnoughForCaptionsAndTexts) {
    QHeaderView* header = browser.ListView1->header();
    const QFontMetrics metrics(header->font());
    for (int c = 0; c < ColCount; ++c) {
        EXPECT_GE(header->sectionSize(c), ListColumn(c).Width) << c;
        EXPECT_GT(header->sectionSize(c), metrics.horizontalAdvance(ListColumn(c).Caption)) << c;
    }
}

// The browser is closed before the archive, so the next Show builds a fresh list. That list skips
// the closed archive and keeps only the four main rows.
TEST_F(BrowserTest, ClosedArchiveContributesNoRows) {
    browser.close();
    terrain.Close();
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(Order(), "m1 m2 m3 m4");
}

// A Show while the window is still visible leaves the sorted rows and the key alone. Close1 hides
// the window, and the next Show rebuilds the rows in table order with the key back at "None" and
// no data sort in force.
TEST_F(BrowserTest, ShowingAgainWhileOpenKeepsTheListAndClosingRebuildsIt) {
    ClickHeader("NAME");
    ASSERT_EQ(Order(), "m4 m2 t2 t1 m3 m1");
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(Order(), "m4 m2 t2 t1 m3 m1");
    EXPECT_EQ(browser.SortKey, "Name");

    ASSERT_NO_FATAL_FAILURE(Menu("Close1"));
    EXPECT_FALSE(browser.isVisible());
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(Order(), "m1 m2 m3 m4 t1 t2");
    EXPECT_EQ(browser.SortKey, "None");
    EXPECT_FALSE(browser.SortsByData());
}

// --- sorting ---------------------------------------------------------------

struct SortStep {
    std::string command; // "NAME" etc. clicks that header; a name triggers that menu action
    // The SortKey expected after the step. It is a column word, or the word spelled backwards
    // ("emaN", "eziS", "epyT") when that column sorts descending; the Offset column uses "OFFS".
    std::string key;
    std::string order;
};

struct SortCase {
    const char* label;
    std::vector<SortStep> steps;
};

// Lets gtest print a case by its label instead of dumping its bytes.
void PrintTo(const SortCase& c, std::ostream* os) {
    *os << c.label;
}

class SortSequence : public BrowserTest, public ::testing::WithParamInterface<SortCase> {};

// All steps run on one browser, so each step starts from the key and row order the previous step
// left. Failures name the step number and its command.
TEST_P(SortSequence, KeyAndOrderAfterEachStep) {
    const char* headers[] = {"NAME", "Size", "Type", "Attr", "PFF", "GAMEATTR", "Offset"};
    int n = 0;
    for (const SortStep& step : GetParam().steps) {
        ++n;
        // A command equal to a header caption clicks that header. Any other command is taken as a
        // menu action's object name.
        if (std::find(std::begin(headers), std::end(headers), step.command) != std::end(headers))
            ClickHeader(step.command.c_str());
        else
            ASSERT_NO_FATAL_FAILURE(Menu(step.command.c_str()));
        EXPECT_EQ(browser.SortKey, step.key) << "step " << n << " " << step.command;
        EXPECT_EQ(Order(), step.order) << "step " << n << " " << step.command;
    }
}

// NameUp follows character codes, where '<' comes before upper case and upper case before lower
// case: "<Empty space>", "Alpha.trn", "Beta.wav", "ZED.JPG", "alpha.pcx", "beta.WAV". NameDown is
// its exact reverse.
const std::string Table = "m1 m2 m3 m4 t1 t2";
const std::string NameUp = "m4 m2 t2 t1 m3 m1";
const std::string NameDown = "m1 m3 t1 t2 m2 m4";

// Sizes sort by number: m4 0, t1 1, m2 9, m1 and t2 10, m3 100, where text order would put "100"
// before "9". Ties keep the order before the sort: from the table, m1 stays before t2; after
// NameUp, t2 stays before m1. A repeated header click reverses, except Attr, which ascends again.
// A menu key picked during a sort only renames the key, even to its reverse. After unsorted1 or a
// GAMEATTR click, the next menu key sorts at once. Offsets also sort as numbers, t1 and t2 at 92
// onward.
INSTANTIATE_TEST_SUITE_P(
    Steps, SortSequence,
    ::testing::Values(
        SortCase{"name_header_three_times",
                 {{"NAME", "Name", NameUp}, {"NAME", "emaN", NameDown}, {"NAME", "Name", NameUp}}},
        // Equal sizes (m1, t2: 10) keep the order the descending name sort left.
        SortCase{"size_header_after_descending_name",
                 {{"NAME", "Name", NameUp},
                  {"NAME", "emaN", NameDown},
                  {"Size", "Size", "m4 t1 m2 m1 t2 m3"}}},
        SortCase{"size_twice_descends_by_number",
                 {{"Size", "Size", "m4 t1 m2 m1 t2 m3"}, {"Size", "eziS", "m3 m1 t2 m2 t1 m4"}}},
        SortCase{"attr_header_twice_ascends_both_times",
                 {{"Attr", "Attr", "m3 m1 t1 t2 m4 m2"}, {"Attr", "Attr", "m3 m1 t1 t2 m4 m2"}}},
        SortCase{
            "menu_name_twice_then_header",
            {{"byName1", "Name", NameUp}, {"byName1", "emaN", NameUp}, {"NAME", "Name", NameUp}}},
        SortCase{"menu_key_while_sorted_only_changes_the_key",
                 {{"Size", "Size", "m4 t1 m2 m1 t2 m3"},
                  {"byName1", "Name", "m4 t1 m2 m1 t2 m3"},
                  {"bytype1", "Type", "m4 t1 m2 m1 t2 m3"}}},
        SortCase{"unsorted_keeps_rows_then_menu_size_sorts_at_once",
                 {{"NAME", "Name", NameUp},
                  {"unsorted1", "Name", NameUp},
                  {"bySize1", "Size", "m4 t1 m2 t2 m1 m3"}}},
        SortCase{"gameattr_header_changes_nothing_and_stops_sorting",
                 {{"NAME", "Name", NameUp},
                  {"GAMEATTR", "Name", NameUp},
                  {"bySize1", "Size", "m4 t1 m2 t2 m1 m3"}}},
        SortCase{"type_header_twice",
                 {{"Type", "Type", "t1 m3 m4 m2 m1 t2"}, {"Type", "epyT", "m1 t2 m2 m4 m3 t1"}}},
        SortCase{"pff_header_main_archive_first",
                 {{"NAME", "Name", NameUp}, {"PFF", "PFF", "m4 m2 m3 m1 t2 t1"}}},
        SortCase{"offset_header_by_number",
                 {{"NAME", "Name", NameUp}, {"Offset", "OFFS", "t1 t2 m1 m2 m3 m4"}}},
        SortCase{"menu_attr_and_source",
                 {{"byAttr1", "Attr", "m3 m1 t1 t2 m4 m2"},
                  {"unsorted1", "Attr", "m3 m1 t1 t2 m4 m2"},
                  {"byPFF1", "PFF", "m3 m1 m4 m2 t1 t2"}}}),
    [](const auto& info) { return std::string(info.param.label); });

// ListView1Compare reads the key word on each call. m2 (9 bytes) against m1 (10) gives -1 under
// "Size" and 1 under "eziS", and equal sizes give 0. Under "None", rows whose names differ still
// compare equal.
TEST_F(BrowserTest, CompareAnswersByTheKeyWord) {
    const int m1 = RowOf("m1"), m2 = RowOf("m2"), t2 = RowOf("t2");
    browser.SortKey = "Size";
    EXPECT_EQ(browser.ListView1Compare(m2, m1), -1); // 9 before 10
    EXPECT_EQ(browser.ListView1Compare(m1, t2), 0);
    browser.SortKey = "eziS";
    EXPECT_EQ(browser.ListView1Compare(m2, m1), 1);
    browser.SortKey = "Name";
    EXPECT_EQ(browser.ListView1Compare(t2, m1), -1); // "B" before "b"
    browser.SortKey = "None";
    EXPECT_EQ(browser.ListView1Compare(t2, m1), 0);
}

// m2 and t1 are selected, with t1 clicked last, so t1 is current. The selection and the current
// index must follow these rows through each reorder rather than stay on row numbers.
TEST_F(BrowserTest, SortingKeepsTheSelectionAndTheCurrentRowOnTheSameRows) {
    ClickRow(browser.ListView1, RowOf("m2"));
    ClickRow(browser.ListView1, RowOf("t1"), Qt::ControlModifier);
    ASSERT_EQ(Selected(), "m2 t1");
    ClickHeader("NAME");
    EXPECT_EQ(Selected(), "m2 t1");
    EXPECT_EQ(browser.ListView1->currentIndex().row(), RowOf("t1"));
    ClickHeader("Offset");
    EXPECT_EQ(Selected(), "t1 m2");
    EXPECT_EQ(browser.ListView1->currentIndex().row(), RowOf("t1"));
}

// Words with the top bit set: sizes and offsets count as unsigned, the status
// and game attribute words as signed.
TEST(BrowserNumbers, TopBitSortsUnsignedForSizeAndSignedForAttr) {
    // Raw table records are built with PffRecord: its first word shows in Attr and its third in
    // Size, as the two text checks below bear out.
    TempDir dir;
    const std::string table = PffRecord(0, 0x90000000u, 0x80000000u, 0, "HUGE.BIN") +
                              PffRecord(0x80000000u, 0x10, 5, 0, "SMALL.BIN") +
                              PffRecord(7, 0xFFFFFFF0u, 0xFFFFFFFFu, 0, "MAX.BIN");
    WriteFileBytes(dir.Path() / "SHvg.PFF", PffHeader(3, 20) + table);
    tPFFFile main;
    main.Open(dir.File("SHvg.PFF"));
    ASSERT_EQ(main.FatCount, 3u);
    Tfrm_pffbrowser browser;
    browser.MainArchive = &main;
    browser.show();
    auto names = [&] {
        std::string text;
        for (int row = 0; row < browser.RowCount(); ++row)
            text += browser.RowText(row, ColName) + " ";
        return text;
    };
    // 0x80000000 shows as 2147483648 in Size but as -2147483648 in Attr: the same bits read
    // unsigned and signed.
    EXPECT_EQ(browser.RowText(0, ColSize), "2147483648");
    EXPECT_EQ(browser.RowText(1, ColAttr), "-2147483648");
    // Columns are clicked through ListView1ColumnClick directly, not through the header. Size
    // ascends unsigned: SMALL 5, HUGE 2147483648, MAX 4294967295. Read signed, MAX would be -1 and
    // come first.
    browser.ListView1ColumnClick(ColSize);
    EXPECT_EQ(names(), "SMALL.BIN HUGE.BIN MAX.BIN ");
    browser.ListView1ColumnClick(ColOffset);
    EXPECT_EQ(names(), "SMALL.BIN HUGE.BIN MAX.BIN ");
    // Attr ascends signed: SMALL -2147483648, HUGE 0, MAX 7. Read unsigned, 0x80000000 would put
    // SMALL last.
    browser.ListView1ColumnClick(ColAttr);
    EXPECT_EQ(names(), "SMALL.BIN HUGE.BIN MAX.BIN ");
    // Size after Attr is a new key, so it ascends. Only the next click on Size descends.
    browser.ListView1ColumnClick(ColSize);
    EXPECT_EQ(names(), "SMALL.BIN HUGE.BIN MAX.BIN ");
    browser.ListView1ColumnClick(ColSize);
    EXPECT_EQ(names(), "MAX.BIN HUGE.BIN SMALL.BIN ");
}

// --- views and selection ---------------------------------------------------

TEST_F(BrowserTest, ViewStylesShareOneSelection) {
    // The report view and the icon view share one stacked widget, and the style menu switches
    // which page is shown.
    auto* stack = qobject_cast<QStackedWidget*>(browser.ListView1->parentWidget());
    ASSERT_NE(stack, nullptr);
    // Rows 1 and 4 in table order are m2 and t1.
    ClickRow(browser.ListView1, 1);
    ClickRow(browser.ListView1, 4, Qt::ControlModifier);

    ASSERT_NO_FATAL_FAILURE(Menu("Listview2"));
    EXPECT_EQ(stack->currentWidget(), browser.ListView1Icons);
    EXPECT_EQ(browser.ListView1Icons->viewMode(), QListView::ListMode);
    EXPECT_EQ(Selected(), "m2 t1");
    // Row 5 is t2. The Ctrl-click in the icon view adds to the same selection the report view
    // made.
    ClickRow(browser.ListView1Icons, 5, Qt::ControlModifier);

    ASSERT_NO_FATAL_FAILURE(Menu("Smallicons1"));
    EXPECT_EQ(browser.ListView1Icons->viewMode(), QListView::IconMode);
    EXPECT_EQ(Selected(), "m2 t1 t2");
    ASSERT_NO_FATAL_FAILURE(Menu("Largeicons1"));
    EXPECT_EQ(browser.ListView1Icons->viewMode(), QListView::IconMode);
    // This Ctrl-click on row 1 toggles m2 off, leaving t1 and t2 for the report view to show.
    ClickRow(browser.ListView1Icons, 1, Qt::ControlModifier);

    ASSERT_NO_FATAL_FAILURE(Menu("Detailview1"));
    EXPECT_EQ(stack->currentWidget(), browser.ListView1);
    EXPECT_EQ(Selected(), "t1 t2");
    EXPECT_TRUE(browser.ListView1->selectionModel()->isRowSelected(5, QModelIndex()));
}

// Each style measures its items anew: large icons are three lines tall.
TEST_F(BrowserTest, LargeIconsAreTallerThanSmallIcons) {
    // RowRect scrolls to row 0 in the icon view and reads its rectangle, so each height is the
    // item size of the style then shown.
    ASSERT_NO_FATAL_FAILURE(Menu("Smallicons1"));
    const int small = RowRect(browser.ListView1Icons, 0).height();
    ASSERT_NO_FATAL_FAILURE(Menu("Largeicons1"));
    const int large = RowRect(browser.ListView1Icons, 0).height();
    ASSERT_NO_FATAL_FAILURE(Menu("Smallicons1"));
    // Going back to small icons must give the small height again, not keep the large items' size.
    EXPECT_GE(large, 2 * small);
    EXPECT_EQ(RowRect(browser.ListView1Icons, 0).height(), small);
}

// The style survives close and Show: the list view page stays shown and its menu item stays
// checked.
TEST_F(BrowserTest, ViewStyleStaysAcrossShowings) {
    ASSERT_NO_FATAL_FAILURE(Menu("Listview2"));
    browser.close();
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(browser.ListView1Icons->viewMode(), QListView::ListMode);
    EXPECT_TRUE(browser.ListView1Icons->isVisible());
    EXPECT_TRUE(browser.Listview2->isChecked());
}

// The View menu marks the style shown, and only it.
TEST_F(BrowserTest, ViewMenuMarksTheShownStyle) {
    // The four style actions are read together. Detailview1 is checked at the start, and each menu
    // pick must uncheck the other three.
    const std::vector<QAction*> styles = {browser.Largeicons1, browser.Smallicons1,
                                          browser.Listview2, browser.Detailview1};
    const auto checked = [&] {
        std::string names;
        for (QAction* style : styles)
            if (style->isChecked())
                names += style->objectName().toStdString() + " ";
        return names;
    };
    EXPECT_EQ(checked(), "Detailview1 ");
    for (const char* name : {"Smallicons1", "Largeicons1", "Listview2", "Detailview1"}) {
        Menu(name);
        EXPECT_EQ(checked(), std::string(name) + " ");
    }
}

// With nothing selected, Extract is off and says why; a selection turns it on.
TEST_F(BrowserTest, ExtractNeedsASelection) {
    browser.ListView1->clearSelection();
    EXPECT_FALSE(browser.Extract1->isEnabled());
    EXPECT_EQ(browser.Extract1->toolTip(), "Select the entries to extract");
    ClickRow(browser.ListView1, 1);
    EXPECT_TRUE(browser.Extract1->isEnabled());
}

// Rows 0 and 2 are m1 and m3, so inverting gives the other four, and inverting a full selection
// leaves none. Neither command reorders rows or touches the sort key.
TEST_F(BrowserTest, SelectAllAndInvertSelection) {
    ClickRow(browser.ListView1, 0);
    ClickRow(browser.ListView1, 2, Qt::ControlModifier);
    ASSERT_NO_FATAL_FAILURE(Menu("Invertselection1"));
    EXPECT_EQ(Selected(), "m2 m4 t1 t2");
    ASSERT_NO_FATAL_FAILURE(Menu("Selectall1"));
    EXPECT_EQ(Selected(), "m1 m2 m3 m4 t1 t2");
    ASSERT_NO_FATAL_FAILURE(Menu("Invertselection1"));
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(Order(), Table);
    EXPECT_EQ(browser.SortKey, "None");
}

// The status bar counts the rows, the selected ones with their bytes, and
// names the filter in force.
TEST_F(BrowserTest, ListSummarySaysWhatIsShownAndSelected) {
    // The label is found by object name. m2 (9 bytes) and t1 (1 byte) give "2 selected, 10 bytes",
    // and the byte count is formatted with the default QLocale, as the expectation builds it.
    auto* summary = browser.findChild<QLabel*>(QStringLiteral("ListSummary1"));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text(), QStringLiteral("6 entries"));
    ClickRow(browser.ListView1, RowOf("m2"));
    ClickRow(browser.ListView1, RowOf("t1"), Qt::ControlModifier);
    const qulonglong bytes =
        Text(RowOf("m2"), ColSize).toULongLong() + Text(RowOf("t1"), ColSize).toULongLong();
    EXPECT_EQ(
        summary->text(),
        QStringLiteral("6 entries \u00B7 2 selected, %1 bytes").arg(QLocale().toString(bytes)));
    ASSERT_NO_FATAL_FAILURE(Menu("Findentries1"));
    QTest::keyClicks(browser.FindEdit1, "*.pcx");
    // Only the start of the text is compared, using the number of rows the filter leaves, so text
    // after the filter name does not break the check.
    EXPECT_TRUE(summary->text().startsWith(
        QStringLiteral("%1 of 6 entries (filter: *.pcx)").arg(Model()->rowCount())))
        << summary->text().toStdString();
}

// Esc where the rows are stops the sound that plays; in the find line it
// closes the line and stops nothing.
TEST_F(BrowserTest, EscInTheListStopsTheSound) {
    // SoundStopCount is compared against its value at the start, so stops from earlier tests do
    // not count. Esc in the list adds one, Esc in the find line adds none, and StopSound1 adds one
    // more.
    const uint64_t before = SoundStopCount();
    browser.ListView1->setFocus();
    QTest::keyClick(browser.ListView1, Qt::Key_Escape);
    EXPECT_EQ(SoundStopCount(), before + 1);
    ASSERT_NO_FATAL_FAILURE(Menu("Findentries1"));
    QTest::keyClick(browser.FindEdit1, Qt::Key_Escape);
    EXPECT_EQ(SoundStopCount(), before + 1);
    EXPECT_FALSE(browser.FindPanel1->isVisible());
    ASSERT_NO_FATAL_FAILURE(Menu("StopSound1"));
    EXPECT_EQ(SoundStopCount(), before + 2);
}

// Ctrl+A with the keyboard in the list selects all six rows, as Selectall1 does.
TEST_F(BrowserTest, CtrlASelectsEveryRow) {
    browser.ListView1->setFocus();
    QTest::keyClick(browser.ListView1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Selected(), "m1 m2 m3 m4 t1 t2");
}

// The report list's keys, from a click on a cell right of the name: the
// current row moves as in a list and stays in the name column, so the icon
// styles (which show that column) agree on it; Left and Right only scroll.
TEST_F(BrowserTest, ReportKeysMoveTheCurrentRowAsInAList) {
    // The click lands in the PFF cell of row 1 (m2), so the current index starts outside the name
    // column.
    ReportView* list = browser.ListView1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(Model()->index(1, ColPFF)).center());
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row; // the current row after the key
    };
    // With six rows, last is 5: End goes to row 5, Up to 4, Home to 0, Down to 1, and Shift+End
    // from row 1 selects rows 1 to 5.
    const int last = Model()->rowCount() - 1;
    const Step steps[] = {{Qt::Key_Right, {}, 1},
                          {Qt::Key_Left, {}, 1},
                          {Qt::Key_End, {}, last},
                          {Qt::Key_Up, {}, last - 1},
                          {Qt::Key_Home, {}, 0},
                          {Qt::Key_Down, {}, 1},
                          {Qt::Key_End, Qt::ShiftModifier, last}};
    for (const Step& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
        QTest::keyClick(list, step.key, step.modifiers);
        EXPECT_EQ(list->currentIndex().row(), step.row);
        EXPECT_EQ(list->currentIndex().column(), static_cast<int>(ColName));
    }
    EXPECT_EQ(Selected(), "m2 m3 m4 t1 t2"); // Shift+End from the second row

    // Tab leaves the list for the next control rather than walking its cells.
    ASSERT_NO_FATAL_FAILURE(Menu("Findentries1"));
    // Find is opened first, which shows the find panel. The check is only that the keyboard leaves
    // the list after Tab.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_FALSE(list->hasFocus());
}

// FirstSelectedRow is empty when nothing is selected. With t2 and m3 selected it gives m3, which
// is row 2 in table order while t2 is row 5. After the name sort, t2 ("Beta.wav") comes before m3
// ("alpha.pcx"), so t2 is given instead.
TEST_F(BrowserTest, FirstSelectedRowFollowsTheListOrder) {
    EXPECT_FALSE(browser.FirstSelectedRow());
    ClickRow(browser.ListView1, RowOf("t2"));
    ClickRow(browser.ListView1, RowOf("m3"), Qt::ControlModifier);
    auto first = browser.FirstSelectedRow();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Name, "alpha.pcx");
    EXPECT_EQ(first->TypeName, "PCX image");
    EXPECT_EQ(first->SourcePFF, "SHVG");
    ClickHeader("NAME");
    first = browser.FirstSelectedRow();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Name, "Beta.wav");
    EXPECT_EQ(first->SourcePFF, "TERRAINS");
}

// ModalAnswer handles the modal box the action opens. It records the text of a QMessageBox and
// accepts the dialog so that the action returns.
TEST_F(BrowserTest, FiletypesShowsTheExtensionTable) {
    QString shown;
    ModalAnswer answer([&](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog))
            shown = box->text();
        dialog.accept();
    });
    ASSERT_NO_FATAL_FAILURE(Menu("Filetypes1"));
    EXPECT_TRUE(answer.Seen());
    EXPECT_TRUE(shown.contains(".pwf")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Mission Sound collection"));
    EXPECT_TRUE(shown.contains("3D Object animation file"));
}

// Top-level menus are compared in order. The captions below are keyed by object name, and the "&"
// in each marks its accelerator.
TEST_F(BrowserTest, MenuHoldsEveryCommand) {
    QStringList titles;
    for (QAction* menu : browser.menuBar()->actions())
        titles << menu->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&View", "&Tools", "&Help"}));
    // Each caption with its accelerator: none is taken twice in one menu.
    const std::map<std::string, std::string> captions = {
        {"Close1", "&Close"},
        {"Extract1", "&Extract"},
        {"StopSound1", "&Stop sound"},
        {"Selectall1", "&Select all"},
        {"Invertselection1", "&Invert selection"},
        {"Largeicons1", "Lar&ge icons"},
        {"Smallicons1", "&Small icons"},
        {"Listview2", "&List view"},
        {"Detailview1", "&Detail view"},
        {"byName1", "by &Name"},
        {"bySize1", "by &Size"},
        {"bytype1", "by &Type"},
        {"byAttr1", "by &Attr"},
        {"byPFF1", "&by source PFF"},
        {"unsorted1", "&unsorted"},
        {"Refresh1", "&Refresh"},
        {"Findentries1", "&Find entries..."},
        {"Aboutcontentbrowser1", "&About content browser"},
        {"Filetypes1", "&Filetypes..."},
    };
    for (const auto& [name, caption] : captions) {
        auto* action = browser.findChild<QAction*>(QString::fromStdString(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->text().toStdString(), caption) << name;
    }
    // Arrangeicons1 is a submenu, so it is checked by its title rather than by an action's text.
    EXPECT_EQ(browser.Arrangeicons1->title(), "&Arrange icons");
}

// --- finding entries ---------------------------------------------------------

struct FilterCase {
    // label names the instance, text is typed into the find line, and rows holds the ids expected
    // to remain, in table order.
    const char* label;
    const char* text;
    const char* rows;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.label;
}

class FilterTyping : public BrowserTest, public ::testing::WithParamInterface<FilterCase> {};

// Ctrl+F on the window must show the find panel and put the keyboard in the find line. The text is
// then typed key by key, so the filter sees each prefix in turn.
TEST_P(FilterTyping, NarrowsTheRowsAsTheUserTypes) {
    QTest::keyClick(&browser, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(browser.FindPanel1->isVisible());
    ASSERT_TRUE(browser.FindEdit1->hasFocus());
    QTest::keyClicks(browser.FindEdit1, GetParam().text);
    EXPECT_EQ(Order(), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FilterTyping,
    ::testing::Values(FilterCase{"part_of_name_any_case", "ALP", "m2 m3"},
                      FilterCase{"extension_part", ".w", "m1 t2"},
                      FilterCase{"pattern_over_whole_name", "*.wav", "m1 t2"},
                      FilterCase{"pattern_must_match_start", "eta*", ""},
                      FilterCase{"question_mark_is_one_character", "?ED.JPG", "t1"},
                      FilterCase{"question_marks_fix_the_length", "b???.wav", "m1 t2"},
                      FilterCase{"empty_space_rows_by_their_caption", "empty", "m4"},
                      FilterCase{"nothing_matches", "xyz", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// Esc in the find line hides the panel and drops the filter, bringing back all six rows in table
// order.
TEST_F(BrowserTest, EscapeShowsEveryRowAgain) {
    QTest::keyClick(&browser, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(browser.FindEdit1, "alpha");
    ASSERT_EQ(Order(), "m2 m3");
    QTest::keyClick(browser.FindEdit1, Qt::Key_Escape);
    EXPECT_EQ(Order(), Table);
    EXPECT_FALSE(browser.FindPanel1->isVisible());
}

// Deleting the only character leaves an empty field, which hides nothing.
TEST_F(BrowserTest, ClearingTheFieldShowsEveryRow) {
    QTest::keyClick(&browser, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(browser.FindEdit1, "z");
    ASSERT_EQ(Order(), "t1");
    QTest::keyClick(browser.FindEdit1, Qt::Key_Backspace);
    EXPECT_EQ(Order(), Table);
}

// Select all while "*.wav" is in force selects only the two shown rows, m1 and t2. The name sort
// then orders those as t2 m1, and inverting twice restores the selection before the filter is
// dropped.
TEST_F(BrowserTest, HiddenRowsAreLeftOutOfSelectionAndKeepTheSortOrder) {
    QTest::keyClick(&browser, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(browser.FindEdit1, "*.wav");
    browser.ListView1->setFocus();
    ASSERT_NO_FATAL_FAILURE(Menu("Selectall1"));
    EXPECT_EQ(Selected(), "m1 t2");
    ClickHeader("NAME");
    EXPECT_EQ(Order(), "t2 m1");
    ASSERT_NO_FATAL_FAILURE(Menu("Invertselection1"));
    EXPECT_EQ(Selected(), "");
    ASSERT_NO_FATAL_FAILURE(Menu("Invertselection1"));
    ASSERT_NO_FATAL_FAILURE(Menu("Findentries1"));
    QTest::keyClick(browser.FindEdit1, Qt::Key_Escape);
    EXPECT_EQ(Order(), NameUp); // the whole list sorted by the same key
    EXPECT_EQ(Selected(), "t2 m1");
}

// As in a file manager: a row that the filter hides leaves the selection and
// comes back unselected. A filter that leaves nothing selected makes its first
// match current and selected, so Enter opens what it found.
TEST_F(BrowserTest, AHiddenRowLeavesTheSelectionAndTheFirstMatchIsChosen) {
    // m1 and m3 are selected before the filter.
    ClickRow(browser.ListView1, RowOf("m1"));
    ClickRow(browser.ListView1, RowOf("m3"), Qt::ControlModifier);
    QTest::keyClick(&browser, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(browser.FindEdit1, "*.wav"); // passes through "*.", which shows nothing
    EXPECT_EQ(Order(), "m1 t2");
    // m1 is selected by the first-match rule. "*." hid every row and so emptied the selection, and
    // when "*.w" showed m1 and t2, the first of them became current and selected.
    EXPECT_EQ(Selected(), "m1");
    EXPECT_EQ(browser.ListView1->currentIndex().row(), 0);
    // A plain click makes t2 the only selected row.
    ClickRow(browser.ListView1, RowOf("t2"));
    QTest::keyClicks(browser.FindEdit1, "x"); // "*.wavx" shows nothing
    EXPECT_EQ(Selected(), "");
    // "*.wavx" hid t2, so nothing is selected when "*.wav" returns, and m1 as the first match is
    // chosen again.
    QTest::keyClick(browser.FindEdit1, Qt::Key_Backspace);
    EXPECT_EQ(Order(), "m1 t2");
    EXPECT_EQ(Selected(), "m1");
    // Inverting among the shown rows gives t2.
    ASSERT_NO_FATAL_FAILURE(Menu("Invertselection1"));
    EXPECT_EQ(Selected(), "t2");
    // Back in the find line (Esc in the list stops a sound instead).
    browser.FindEdit1->setFocus();
    QTest::keyClick(browser.FindEdit1, Qt::Key_Escape);
    EXPECT_EQ(Order(), Table);
    EXPECT_EQ(Selected(), "t2");
}

// A filter that keeps chosen rows in view leaves them chosen: the first match
// is chosen only when nothing else is.
TEST_F(BrowserTest, AFilterKeepsTheChosenRowsItShows) {
    // t2 is selected before the filter. Setting the whole text at once means no shorter text ever
    // hides t2, so it stays selected and current, and no first match is chosen.
    ClickRow(browser.ListView1, RowOf("t2"));
    QTest::keyClick(&browser, Qt::Key_F, Qt::ControlModifier);
    browser.FindEdit1->setText(QStringLiteral("*.wav")); // pasted at once
    EXPECT_EQ(Selected(), "t2");
    EXPECT_EQ(browser.ListView1->currentIndex().row(), RowOf("t2"));
}

// A listing made anew starts without the filter, which would hide the rows of
// another game folder.
TEST_F(BrowserTest, ANewListingClearsTheFilter) {
    // "xyz" hides every row before the listing is closed and shown again.
    QTest::keyClick(&browser, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(browser.FindEdit1, "xyz");
    ASSERT_EQ(Order(), "");
    ASSERT_NO_FATAL_FAILURE(Menu("Close1"));
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(Order(), Table);
    EXPECT_TRUE(browser.FindEdit1->text().isEmpty());
    EXPECT_FALSE(browser.FindPanel1->isVisible());
}

// F5 lists the archives again as they are now, in the chosen sort and filter.
TEST_F(BrowserTest, RefreshListsTheArchivesAgainKeepingSortAndFilter) {
    // The name sort and the ".w" filter leave t2 then m1; the terrain archive is then closed
    // without the browser being told.
    ClickHeader("NAME");
    QTest::keyClick(&browser, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(browser.FindEdit1, ".w");
    ASSERT_EQ(Order(), "t2 m1");
    terrain.Close(); // behind the browser's back
    browser.ListView1->setFocus();
    // F5 goes to the window with the keyboard in the list. The rebuilt rows lose t2 but keep the
    // name key and the filter text.
    QTest::keyClick(&browser, Qt::Key_F5);
    EXPECT_EQ(Order(), "m1");
    EXPECT_EQ(browser.SortKey, "Name");
    EXPECT_EQ(browser.FindEdit1->text(), ".w");
    EXPECT_EQ(browser.Refresh1->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(browser.Refresh1->text(), "&Refresh");
}

// Rows that stay in view keep their selection and the current row while the
// filter narrows and widens.
TEST_F(BrowserTest, RowsThatStayInViewKeepTheirSelection) {
    // m3 is clicked last, so it is the current row.
    ClickRow(browser.ListView1, RowOf("m2"));
    ClickRow(browser.ListView1, RowOf("t1"), Qt::ControlModifier);
    ClickRow(browser.ListView1, RowOf("m3"), Qt::ControlModifier);
    QTest::keyClick(&browser, Qt::Key_F, Qt::ControlModifier);
    // "alpha" hides t1, so t1 leaves the selection and does not come back when the filter is
    // dropped; m2 and m3 stay selected.
    QTest::keyClicks(browser.FindEdit1, "alpha");
    EXPECT_EQ(Order(), "m2 m3");
    EXPECT_EQ(Selected(), "m2 m3");
    QTest::keyClick(browser.FindEdit1, Qt::Key_Backspace); // "alph"
    QTest::keyClick(browser.FindEdit1, Qt::Key_Escape);
    EXPECT_EQ(Order(), Table);
    EXPECT_EQ(Selected(), "m2 m3");
    ASSERT_TRUE(browser.ListView1->currentIndex().isValid());
    // The current row stays on m3 through the filter changes. RowOf finds its row again in table
    // order.
    EXPECT_EQ(browser.ListView1->currentIndex().row(), RowOf("m3"));
}

// --- the extraction folder dialog ----------------------------------------------

class ExtractDialog : public ::testing::Test {
protected:
    // ModalAnswer runs answer once the dialog shows modally, and exec blocks until answer ends it.
    // Seen confirms the answer ran, so a dialog that never showed fails rather than passing
    // quietly.
    int Use(const std::function<void()>& answer) {
        ModalAnswer modal([&](QDialog&) { answer(); });
        const int result = dialog.exec();
        EXPECT_TRUE(modal.Seen());
        return result;
    }
    // Members initialise in declaration order: the folder, then "out/inner" inside it, then the
    // current folder moved there, and only then the dialog, which therefore starts in that folder.
    TempDir dir;
    // Initialising a member with this call makes the folders exist before here and dialog are
    // built.
    bool made = fs::create_directories(dir.Path() / "out" / "inner");
    ScopedCurrentFolder here{dir.Path()};
    Tfrm_selectXtractdir dialog;
};

// All eight controls must exist under these object names.
TEST_F(ExtractDialog, CaptionAndControls) {
    EXPECT_EQ(dialog.windowTitle(), "Select dir");
    // Ok names the folder it extracts to (see OkNamesTheFolderOfThePathField).
    EXPECT_TRUE(dialog.Button1->text().startsWith("&Extract to "))
        << dialog.Button1->text().toStdString();
    // Button1 is Ok and must be the dialog's default button; Button2 is Cancel.
    EXPECT_TRUE(dialog.Button1->isDefault());
    EXPECT_EQ(dialog.Button2->text(), "&Cancel");
    // The button that the old label promised stands where the label stood.
    EXPECT_EQ(dialog.NewFolder1->text(), "&New folder...");
    EXPECT_EQ(dialog.PathLabel1->text(), "&Folder:");
    EXPECT_EQ(dialog.PathLabel1->buddy(), dialog.PathEdit1);
    for (const char* name : {"PathLabel1", "PathEdit1", "DirectoryListBox1", "DriveComboBox1",
                             "Button1", "Button2", "NewFolder1", "Label1"})
        EXPECT_NE(dialog.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
}

// The path field shows the folder that Ok will give, wherever the list goes.
TEST_F(ExtractDialog, ThePathFieldShowsTheFolderOkGives) {
    // Before exec, the path field already shows the starting folder.
    EXPECT_EQ(dialog.PathEdit1->text(), Native(dir.Path()));
    Use([&] {
        dialog.DirectoryListBox1->SetDirectory(Native(dir.Path() / "out"));
        EXPECT_EQ(dialog.PathEdit1->text(), Native(dir.Path() / "out"));
        // Highlighting a folder changes neither.
        dialog.DirectoryListBox1->setCurrentRow(dialog.DirectoryListBox1->count() - 1);
        EXPECT_EQ(dialog.PathEdit1->text(), Native(dir.Path() / "out"));
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.XtractDir, (dir.Path() / "out").string());
}

// Return ends the typing and the dialog: the folder typed is the answer.
TEST_F(ExtractDialog, APathTypedAndReturnGivesThatFolder) {
    // selectAll before typing makes the keys replace the starting path rather than add to it.
    // Accepting also opens the typed folder in the list.
    EXPECT_EQ(Use([&] {
                  dialog.PathEdit1->setFocus();
                  dialog.PathEdit1->selectAll();
                  QTest::keyClicks(dialog.PathEdit1, Native(dir.Path() / "out" / "inner"));
                  QTest::keyClick(dialog.PathEdit1, Qt::Key_Return);
              }),
              QDialog::Accepted);
    EXPECT_EQ(dialog.XtractDir, (dir.Path() / "out" / "inner").string());
    EXPECT_EQ(dialog.DirectoryListBox1->Directory(), Native(dir.Path() / "out" / "inner"));
}

// SetDirectory runs before exec and leaves the path field untouched, so Return gives the folder
// the list shows.
TEST_F(ExtractDialog, ReturnInTheUntouchedPathFieldGivesTheFolderShown) {
    dialog.DirectoryListBox1->SetDirectory(Native(dir.Path() / "out"));
    EXPECT_EQ(Use([&] { QTest::keyClick(dialog.PathEdit1, Qt::Key_Return); }), QDialog::Accepted);
    EXPECT_EQ(dialog.XtractDir, (dir.Path() / "out").string());
}

// A path that names no folder: Return says so and the dialog stays.
TEST_F(ExtractDialog, ReturnOnAPathThatIsNoFolderKeepsTheDialogOpen) {
    // ModalAnswers runs one handler per dialog shown, in order. The first handler gets this
    // dialog, the second the message that Return raises, and the third this dialog again once the
    // message closes, where Cancel ends it.
    QString said;
    ModalAnswers answers({[&](QDialog&) {
                              dialog.PathEdit1->setText(Native(dir.Path() / "missing"));
                              QTest::keyClick(dialog.PathEdit1, Qt::Key_Return);
                          },
                          [&](QDialog& shown) {
                              said = static_cast<QMessageBox&>(shown).text();
                              shown.accept();
                          },
                          [&](QDialog& shown) {
                              EXPECT_EQ(&shown, &dialog);
                              QTest::mouseClick(dialog.Button2, Qt::LeftButton);
                          }});
    // The result is Rejected because the dialog only ends through Cancel. Three answers confirm
    // that the message came and that the dialog was shown again after it.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(answers.Seen(), 3u);
    EXPECT_EQ(said, "There is no folder \"" + Native(dir.Path() / "missing") + "\".");
}

// Each use starts with the keyboard in the path field, its text selected,
// wherever the keyboard was when the last use ended.
TEST_F(ExtractDialog, EachUseStartsWithTheKeyboardInThePathField) {
    // The test runs two rounds. The second checks that leaving the keyboard in the list at the end
    // of the first does not carry over.
    for (int use = 1; use <= 2; ++use) {
        QWidget* focused = nullptr;
        QString selected;
        Use([&] {
            focused = KeyboardFocusIn(&dialog);
            selected = dialog.PathEdit1->selectedText();
            // Leave the keyboard in the list, as a click there does.
            QTest::mouseClick(
                dialog.DirectoryListBox1->viewport(), Qt::LeftButton, {},
                dialog.DirectoryListBox1->visualItemRect(dialog.DirectoryListBox1->item(0))
                    .center());
            EXPECT_EQ(QApplication::focusWidget(), dialog.DirectoryListBox1);
            QTest::mouseClick(dialog.Button2, Qt::LeftButton);
        });
        // The selected text is the whole starting folder, so typing replaces it.
        EXPECT_EQ(focused, dialog.PathEdit1) << "use " << use;
        EXPECT_EQ(selected, Native(dir.Path())) << "use " << use;
    }
}

// After a click in the folder list, what the user types is a path in the
// path field, not a search among the rows: the root row "/" that the first
// character would pick is not where Return extracts to.
TEST_F(ExtractDialog, APathTypedAfterAClickInTheListGoesToThePathField) {
    // The row clicked is the list's last one. The typed path is sent one character at a time to
    // whichever widget has the keyboard.
    const QString typed = Native(dir.Path() / "out" / "inner");
    EXPECT_EQ(Use([&] {
                  TDirectoryListBox* list = dialog.DirectoryListBox1;
                  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                    list->visualItemRect(list->item(list->count() - 1)).center());
                  ASSERT_EQ(QApplication::focusWidget(), list);
                  // Each key goes where the keyboard is, as a user's do.
                  for (const QChar c : typed)
                      QTest::keyClick(KeyboardFocusIn(&dialog), c.toLatin1());
                  EXPECT_EQ(QApplication::focusWidget(), dialog.PathEdit1);
                  EXPECT_EQ(dialog.PathEdit1->text(), typed);
                  // The list stays in the starting folder while typing only fills the path field;
                  // the typed folder is taken when Return accepts.
                  EXPECT_EQ(dialog.DirectoryListBox1->Directory(), Native(dir.Path()));
                  QTest::keyClick(KeyboardFocusIn(&dialog), Qt::Key_Return);
              }),
              QDialog::Accepted);
    EXPECT_EQ(dialog.XtractDir, typed.toStdString());
}

// Keys that move in the list still move in it, and Return there opens the
// highlighted folder without ending the dialog.
TEST_F(ExtractDialog, ArrowsAndReturnInTheListStillOpenAFolder) {
    // Return in the list opens the folder but leaves the dialog visible; only Ok then ends it.
    Use([&] {
        TDirectoryListBox* list = dialog.DirectoryListBox1;
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down); // the first subfolder: "out"
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.PathEdit1->text(), Native(dir.Path() / "out"));
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.XtractDir, (dir.Path() / "out").string());
}

// Ok names the folder that the path field names, as the text changes.
struct OkCaptionCase {
    // A case with a null typed text leaves the path field as SetDirectory left it.
    const char* label;
    const char* typed;   // into the path field; %1 stands for the test's folder
    const char* caption; // Ok's; %1 stands for the name of the test's folder
};

void PrintTo(const OkCaptionCase& c, std::ostream* out) {
    *out << c.label;
}

// The "R&D" folder serves the ampersand case. It is made after all of ExtractDialog's members, the
// dialog included.
class OkCaption : public ExtractDialog, public ::testing::WithParamInterface<OkCaptionCase> {
protected:
    bool madeAmpersand = fs::create_directories(dir.Path() / "R&D");
};

// Every case first shows "out", so a relative text counts from there: "inner" names out/inner and
// ".." names the test's folder. QString::arg replaces "%1" with the full path in the typed text
// and with the folder's own name in the caption.
TEST_P(OkCaption, NamesTheFolderOfThePathField) {
    dialog.DirectoryListBox1->SetDirectory(Native(dir.Path() / "out"));
    if (GetParam().typed) {
        QString typed = QString::fromUtf8(GetParam().typed);
        if (typed.contains("%1"))
            typed = typed.arg(Native(dir.Path()));
        dialog.PathEdit1->setText(typed);
    }
    QString caption = QString::fromUtf8(GetParam().caption);
    if (caption.contains("%1"))
        caption = caption.arg(QString::fromStdString(dir.Path().filename().string()));
    EXPECT_EQ(dialog.Button1->text(), caption);
}

// Ok doubles "&" in a folder name ("R&&D"), so Qt shows the character instead of taking it as an
// accelerator. "/" names the root as itself, and an empty field leaves Ok as "&Extract" with no
// folder.
INSTANTIATE_TEST_SUITE_P(
    ExtractDialog, OkCaption,
    ::testing::Values(OkCaptionCase{"TheFolderShown", nullptr, "&Extract to out"},
                      OkCaptionCase{"ATypedPath", "%1/out/inner", "&Extract to inner"},
                      OkCaptionCase{"ARelativePath", "inner", "&Extract to inner"},
                      OkCaptionCase{"ThePathAbove", "..", "&Extract to %1"},
                      OkCaptionCase{"TheRoot", "/", "&Extract to /"},
                      OkCaptionCase{"AnAmpersandIsNoAccelerator", "%1/R&D", "&Extract to R&&D"},
                      OkCaptionCase{"NoPath", "", "&Extract"}),
    [](const auto& info) { return std::string(info.param.label); });

// OkAction replaces the verb in both the caption, keeping its accelerator, and the tooltip. The
// tooltip carries the whole path instead of the last name.
TEST_F(ExtractDialog, OkNamesWhatTheOpenerDoesAndTheWholePathInItsTip) {
    dialog.OkAction = QStringLiteral("Export");
    Use([&] {
        dialog.DirectoryListBox1->SetDirectory(Native(dir.Path() / "out"));
        EXPECT_EQ(dialog.Button1->text(), "&Export to out");
        EXPECT_EQ(dialog.Button1->toolTip(), "Export to " + Native(dir.Path() / "out"));
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
}

// A 120-character name is cut with an ellipsis (U+2026) to under 60 characters on the button,
// while the tooltip keeps the full path.
TEST_F(ExtractDialog, ALongFolderNameIsShortenedOnOk) {
    const std::string name(120, 'x');
    fs::create_directories(dir.Path() / name);
    dialog.DirectoryListBox1->SetDirectory(Native(dir.Path() / name));
    EXPECT_TRUE(dialog.Button1->text().contains(QChar(0x2026)))
        << dialog.Button1->text().toStdString();
    EXPECT_LT(dialog.Button1->text().size(), 60);
    EXPECT_EQ(dialog.Button1->toolTip(), "Extract to " + Native(dir.Path() / name));
}

// A path typed and then Ok: the folder opens and is the answer, so the field
// never shows one folder while Ok gives another. A relative path counts from
// the folder shown.
TEST_F(ExtractDialog, APathTypedAndOkGivesThatFolder) {
    // "out/inner" is relative and resolves against the starting folder, the test's folder.
    EXPECT_EQ(Use([&] {
                  dialog.PathEdit1->setText(QStringLiteral("out/inner"));
                  QTest::mouseClick(dialog.Button1, Qt::LeftButton);
              }),
              QDialog::Accepted);
    EXPECT_EQ(dialog.XtractDir, (dir.Path() / "out" / "inner").string());
}

TEST_F(ExtractDialog, APathThatIsNoFolderIsNamedAndChangesNothing) {
    QString said;
    ModalAnswers answers({[&](QDialog&) {
                              dialog.PathEdit1->setText(Native(dir.Path() / "missing"));
                              QTest::mouseClick(dialog.Button1, Qt::LeftButton);
                          },
                          [&](QDialog& shown) {
                              said = static_cast<QMessageBox&>(shown).text();
                              shown.accept();
                          },
                          [&](QDialog& shown) {
                              EXPECT_EQ(&shown, &dialog); // still open
                              QTest::mouseClick(dialog.Button2, Qt::LeftButton);
                          }});
    // A result set beforehand must survive a failed Ok and the Cancel after it, and the list must
    // stay in the starting folder.
    dialog.XtractDir = "/earlier";
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(answers.Seen(), 3u);
    EXPECT_EQ(said, "There is no folder \"" + Native(dir.Path() / "missing") + "\".");
    EXPECT_EQ(dialog.DirectoryListBox1->Directory(), Native(dir.Path()));
    EXPECT_EQ(dialog.XtractDir, "/earlier");
}

// The inner ModalAnswer handles the name dialog that NewFolder1 opens; the outer Use handles the
// folder dialog itself. After "Sounds" is accepted, the folder exists on disk, is opened, and Ok
// returns it.
TEST_F(ExtractDialog, NewFolderMakesAFolderInTheShownOneAndOpensIt) {
    EXPECT_EQ(Use([&] {
                  ModalAnswer name([](QDialog& shown) {
                      auto& ask = dynamic_cast<QInputDialog&>(shown);
                      EXPECT_EQ(ask.objectName(), "NewFolderName1");
                      EXPECT_EQ(ask.textValue(), "New folder");
                      ask.setTextValue(QStringLiteral("Sounds"));
                      ask.accept();
                  });
                  QTest::mouseClick(dialog.NewFolder1, Qt::LeftButton);
                  EXPECT_TRUE(name.Seen());
                  EXPECT_EQ(dialog.PathEdit1->text(), Native(dir.Path() / "Sounds"));
                  QTest::mouseClick(dialog.Button1, Qt::LeftButton);
              }),
              QDialog::Accepted);
    EXPECT_TRUE(fs::is_directory(dir.Path() / "Sounds"));
    EXPECT_EQ(dialog.XtractDir, (dir.Path() / "Sounds").string());
}

// said holds the expected message, with "%1" for the folder shown when the name is refused.
struct NewFolderRefusal {
    const char* label;
    const char* name;
    const char* said; // %1 stands for the shown folder
};

class NewFolderRefused : public ExtractDialog,
                         public ::testing::WithParamInterface<NewFolderRefusal> {};

// Four dialogs come in order. First this dialog, where New folder is clicked, then the name
// dialog, given the case's name. Next the refusal message, and last this dialog again, which is
// cancelled. The list must stay in the starting folder.
TEST_P(NewFolderRefused, SaysWhyAndStaysWhereItIs) {
    QString said;
    ModalAnswers answers({[&](QDialog&) { QTest::mouseClick(dialog.NewFolder1, Qt::LeftButton); },
                          [&](QDialog& shown) {
                              auto& ask = dynamic_cast<QInputDialog&>(shown);
                              ask.setTextValue(QString::fromUtf8(GetParam().name));
                              ask.accept();
                          },
                          [&](QDialog& shown) {
                              said = static_cast<QMessageBox&>(shown).text();
                              shown.accept();
                          },
                          [&](QDialog&) { QTest::mouseClick(dialog.Button2, Qt::LeftButton); }});
    dialog.exec();
    EXPECT_EQ(answers.Seen(), 4u);
    EXPECT_EQ(said, QString::fromUtf8(GetParam().said).arg(Native(dir.Path())));
    EXPECT_EQ(dialog.DirectoryListBox1->Directory(), Native(dir.Path()));
}

// "out" already exists in the starting folder, and names with "/" or ".." are refused as not
// folder names.
INSTANTIATE_TEST_SUITE_P(
    Names, NewFolderRefused,
    ::testing::Values(NewFolderRefusal{"Existing", "out", "\"out\" already exists in %1."},
                      NewFolderRefusal{"WithASeparator", "a/b", "\"a/b\" is not a folder name."},
                      NewFolderRefusal{"Parent", "..", "\"..\" is not a folder name."}),
    [](const auto& info) { return std::string(info.param.label); });

// A folder made since the last use (by another program, or by this one's
// extraction) is listed at the next; a folder shown last time that is gone
// gives way to the one above it.
TEST_F(ExtractDialog, EachUseListsTheFoldersAsTheyAreNow) {
    // The first use leaves the list in out/inner and is cancelled. Between the uses, "later" is
    // added under out and inner is removed.
    Use([&] {
        dialog.DirectoryListBox1->SetDirectory(Native(dir.Path() / "out" / "inner"));
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
    fs::create_directories(dir.Path() / "out" / "later");
    fs::remove(dir.Path() / "out" / "inner");
    QStringList rows;
    Use([&] {
        for (int row = 0; row < dialog.DirectoryListBox1->count(); ++row)
            rows << dialog.DirectoryListBox1->item(row)->text();
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    // Only the last two rows are compared: the shown folder "out" and its one subfolder "later".
    // inner is gone, so out, the folder above it, is shown and given by Ok.
    EXPECT_EQ(rows.mid(rows.size() - 2), (QStringList{"out", "later"}));
    EXPECT_EQ(dialog.XtractDir, (dir.Path() / "out").string());
    EXPECT_EQ(dialog.PathEdit1->text(), Native(dir.Path() / "out"));
}

// The dialog can be made larger, and the folder list takes the room.
TEST_F(ExtractDialog, ResizingTheDialogResizesTheList) {
    // The dialog is shown without exec so the test can resize it. EventuallyEqual waits for the
    // list to grow by the full 200 by 150, since the layout may apply the new size only after
    // later events.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QSize before = dialog.DirectoryListBox1->size();
    dialog.resize(dialog.size() + QSize(200, 150));
    EXPECT_TRUE(EventuallyEqual([&] { return dialog.DirectoryListBox1->size(); },
                                before + QSize(200, 150)));
    EXPECT_TRUE(dialog.isSizeGripEnabled());
    dialog.hide();
}

// With no navigation, Ok gives the starting folder that ScopedCurrentFolder set.
TEST_F(ExtractDialog, OkWithoutNavigationGivesTheCurrentFolder) {
    EXPECT_EQ(Use([&] { QTest::mouseClick(dialog.Button1, Qt::LeftButton); }), QDialog::Accepted);
    EXPECT_EQ(dialog.XtractDir, dir.Path().string());
}

// Ok in the first use sets XtractDir to out.
TEST_F(ExtractDialog, OpenedFolderIsTheResultAndCancelKeepsTheLastOne) {
    Use([&] {
        dialog.DirectoryListBox1->SetDirectory(Native(dir.Path() / "out"));
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.XtractDir, (dir.Path() / "out").string());
    EXPECT_EQ(Use([&] {
                  dialog.DirectoryListBox1->SetDirectory(Native(dir.Path() / "out" / "inner"));
                  QTest::mouseClick(dialog.Button2, Qt::LeftButton);
              }),
              QDialog::Rejected);
    EXPECT_EQ(dialog.XtractDir, (dir.Path() / "out").string());
    // Cancel and closing the window both give Rejected and leave XtractDir at out, yet the list
    // keeps the folder the second use opened.
    EXPECT_EQ(Use([&] { dialog.close(); }), QDialog::Rejected);
    // The second use starts where the first ended.
    EXPECT_EQ(dialog.DirectoryListBox1->Directory(), Native(dir.Path() / "out" / "inner"));
}

// The drive list holds the test's folder and a second temporary folder, and starts at the first.
TEST_F(ExtractDialog, ChoosingAnotherDriveMovesTheList) {
    TempDir other;
    const QString start = QString::fromStdString(dir.Path().string());
    const QString there = QString::fromStdString(other.Path().string());
    dialog.DriveComboBox1->SetDrives({start, there});
    dialog.DriveComboBox1->SetDriveOf(start);
    Use([&] {
        // The key follows how the two paths compare as text, so one step reaches the other entry
        // when the combo lists the drives in that order. Ok then gives that folder.
        QTest::keyClick(dialog.DriveComboBox1, start < there ? Qt::Key_Down : Qt::Key_Up);
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.XtractDir, other.Path().string());
}

} // namespace
