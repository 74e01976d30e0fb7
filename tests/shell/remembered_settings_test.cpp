// What the windows remember between runs, in a store of the test's own, and
// the game folders that reach the main window from its recent list or a drop.
#include "browser/form_pffbrowser.h"
#include "core/entry_listing.h"
#include "missions/form_MissionManager.h"
#include "platform/remembered_settings.h"
#include "shell/form_main.h"
#include "shell/form_selshxdir.h"
#include "shell/program.h"
#include "terrain/form_selterrain.h"
#include "widgets/folder_widgets.h"
#include "widgets/form_SelectXtractdir.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

using namespace shx;
using namespace shx::fixtures;
using namespace shx::testing;

namespace fs = std::filesystem;

namespace {

// Every test starts from an empty store of its own, and leaves none behind.
class Remembering : public ::testing::Test {
protected:
    // HOME points at an empty folder, and the store becomes an INI file inside storeFolder whose
    // QSettings is handed over by unique_ptr.
    Remembering() : here(startFolder.Path()), home("HOME", homeFolder.Path().string()) {
        SetRememberedSettings(std::make_unique<QSettings>(
            QString::fromStdString(storeFolder.File("shxtools.conf")), QSettings::IniFormat));
    }
    // The destructor body runs before any member is destroyed, so the store is dropped while
    // storeFolder still exists.
    ~Remembering() override { SetRememberedSettings(nullptr); }

    // A game folder with both archives, main holding mainCount entries.
    fs::path GameFolder(const std::string& name, int mainCount = 3) {
        // Tests tell folders apart by the main archive's entry count, e.g. a folder made with 5
        // against one made with 3.
        const fs::path folder = games.Path() / name;
        fs::create_directories(folder);
        WriteArchive(folder / "SHvg.PFF", mainCount);
        WriteArchive(folder / "TERRAINS.PFF", 2);
        return folder;
    }

    TempDir storeFolder, startFolder, homeFolder, games;
    ScopedCurrentFolder here;
    ScopedEnv home;
};

class MainWindowRemembering : public Remembering {
protected:
    // The four dialogs are fixture members only lent to the form by pointer; form is declared
    // last, so it is destroyed before them. Start may be called again after form.reset() to stand
    // for the next run on the same store.
    void Start() {
        form = std::make_unique<TForm1>();
        form->frmSelectshxdir = &picker;
        form->frm_pffbrowser = &browser;
        form->frm_chooseterrain = &chooser;
        form->frm_missionmanager = &manager;
        form->show();
    }
    // The recent folders' items as the menu shows them: "text|enabled" for
    // each visible one.
    QStringList RecentItems() const {
        // aboutToShow is emitted so the entries are read as they stand when the File menu opens.
        emit form->File1->aboutToShow();
        QStringList items;
        for (const QAction* item : form->RecentFolders1)
            if (item->isVisible())
                items << item->text() + (item->isEnabled() ? "" : "|off");
        return items;
    }
    static QString Item(int number, const fs::path& folder) {
        // The &N prefix numbers items from 1, the most recent one being &1.
        return QStringLiteral("&%1 %2").arg(number).arg(Native(folder));
    }

    TfrmSelectshxdir picker;
    Tfrm_pffbrowser browser;
    Tfrm_chooseterrain chooser;
    Tfrm_missionmanager manager;
    std::unique_ptr<TForm1> form;
};

} // namespace

// --- recent game folders ---

TEST_F(MainWindowRemembering, OpenedFoldersAreListedMostRecentFirstAndReopen) {
    const fs::path first = GameFolder("First", 3), second = GameFolder("Second", 5);
    Start();
    EXPECT_TRUE(RecentItems().isEmpty());
    form->OpenGameFolder(first.string());
    form->OpenGameFolder(second.string());
    // second was opened last, so it is item 1.
    EXPECT_EQ(RecentItems(), QStringList({Item(1, second), Item(2, first)}));

    // A recent folder opens while another one is open: that one closes first.
    form->RecentFolders1[1]->trigger();
    EXPECT_EQ(form->MainArchive->FatCount, 3u);
    EXPECT_EQ(form->Label4->text(), "OPEN");
    EXPECT_EQ(form->Label6->text(), Native(first));
    EXPECT_EQ(RecentItems(), QStringList({Item(1, first), Item(2, second)}));

    // The next run finds them in the store.
    form.reset();
    Start();
    EXPECT_EQ(RecentItems().size(), 2);
}

TEST_F(MainWindowRemembering, AFolderWithoutArchivesIsNotListed) {
    const fs::path empty = games.Path() / "Empty";
    fs::create_directories(empty);
    Start();
    // A folder with neither archive leaves the main archive closed and stays off the list.
    form->OpenGameFolder(empty.string());
    EXPECT_EQ(form->Label4->text(), "CLOSED");
    EXPECT_TRUE(RecentItems().isEmpty());
}

TEST_F(MainWindowRemembering, AtMostEightAreKeptTheOldestGoing) {
    Start();
    std::vector<fs::path> folders;
    // Ten folders are opened against a cap of MaxRecentFolders (eight here). Game10 at index 9 is
    // item 1 and Game3 at index 2 is item 8, so Game1 and Game2 have dropped off.
    for (int i = 1; i <= 10; ++i) {
        folders.push_back(GameFolder("Game" + std::to_string(i)));
        form->OpenGameFolder(folders.back().string());
    }
    const QStringList items = RecentItems();
    ASSERT_EQ(items.size(), MaxRecentFolders);
    EXPECT_EQ(items.front(), Item(1, folders[9]));
    EXPECT_EQ(items.back(), Item(8, folders[2]));
}

TEST_F(MainWindowRemembering, AFolderThatIsGoneIsShownDisabled) {
    const fs::path kept = GameFolder("Kept"), gone = GameFolder("Gone");
    Start();
    form->OpenGameFolder(kept.string());
    form->OpenGameFolder(gone.string());
    // Closing first means the deleted folder is not the one open; its entry stays, marked gone,
    // disabled and with a tooltip.
    form->Closefiles1->trigger();
    fs::remove_all(gone);
    EXPECT_EQ(RecentItems(), QStringList({Item(1, gone) + " (gone)|off", Item(2, kept)}));
    EXPECT_FALSE(form->RecentFolders1[0]->toolTip().isEmpty());
}

TEST_F(MainWindowRemembering, AnAmpersandInAFolderNameIsShownAsItIs) {
    const fs::path folder = GameFolder("Rock & Roll");
    Start();
    form->OpenGameFolder(folder.string());
    // In menu text a lone & marks an accelerator, so each & in the path must appear doubled.
    EXPECT_EQ(RecentItems().front(),
              QStringLiteral("&1 %1").arg(Native(folder).replace("&", "&&")));
}

// --- a game folder dropped on the main window ---

struct DropCase {
    const char* Label;
    // Each entry becomes one URL; an empty one becomes a remote https URL, which is not a local
    // file.
    std::vector<std::string> Dropped; // under the games folder; "" for a remote URL
    bool Opens;
};
// Lets gtest print a case by its label instead of its raw bytes.
void PrintTo(const DropCase& c, std::ostream* out) {
    *out << c.Label;
}

class DroppedOnTheMainWindow : public MainWindowRemembering,
                               public ::testing::WithParamInterface<DropCase> {};

TEST_P(DroppedOnTheMainWindow, OpensTheGameFolderOrRefuses) {
    const fs::path folder = GameFolder("Dropped", 4);
    // A file that is neither archive sits in the folder so dropping it can be shown as refused.
    WriteFileBytes(folder / "readme.txt", "text");
    Start();
    QList<QUrl> urls;
    for (const std::string& path : GetParam().Dropped)
        urls << (path.empty()
                     ? QUrl(QStringLiteral("https://example.org/SHvg.PFF"))
                     : QUrl::fromLocalFile(QString::fromStdString((games.Path() / path).string())));
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    // The events are sent directly, and the enter and drop must agree. Only a single local URL
    // naming the folder or one of its two archives is taken.
    QApplication::sendEvent(form.get(), &enter);
    EXPECT_EQ(enter.isAccepted(), GetParam().Opens);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    EXPECT_EQ(drop.isAccepted(), GetParam().Opens);
    // The opening comes after the drop is taken.
    QCoreApplication::processEvents();
    // Nothing was open before, so a refused drop leaves the label CLOSED.
    EXPECT_EQ(form->Label4->text(), GetParam().Opens ? "OPEN" : "CLOSED");
    if (GetParam().Opens) {
        // A count of 4 shows the Dropped folder's own main archive opened, whichever of its items
        // was dropped.
        EXPECT_EQ(form->MainArchive->FatCount, 4u);
        EXPECT_EQ(form->Label6->text(), Native(folder));
    }
}

// Each case's Label names its test, so a failure reads like
// Drops/DroppedOnTheMainWindow.OpensTheGameFolderOrRefuses/TwoThings.
INSTANTIATE_TEST_SUITE_P(
    Drops, DroppedOnTheMainWindow,
    ::testing::Values(DropCase{"TheFolder", {"Dropped"}, true},
                      DropCase{"ItsMainArchive", {"Dropped/SHvg.PFF"}, true},
                      DropCase{"ItsTerrainArchive", {"Dropped/TERRAINS.PFF"}, true},
                      DropCase{"AnotherFile", {"Dropped/readme.txt"}, false},
                      DropCase{"AFileThatIsNotThere", {"Dropped/NONE.PFF"}, false},
                      DropCase{"TwoThings", {"Dropped", "Dropped/SHvg.PFF"}, false},
                      DropCase{"ARemotePlace", {""}, false}),
    [](const auto& info) { return std::string(info.param.Label); });

// --- the browser's view ---

class BrowserRemembering : public Remembering {
protected:
    // SetUp runs after the fixture constructor has installed the store and entered startFolder, so
    // the five-entry archive is written and opened there.
    void SetUp() override {
        WriteArchive(startFolder.Path() / "SHvg.PFF", 5);
        main.Open(startFolder.File("SHvg.PFF"));
    }
    // A browser as the main window shows it; the next one stands for the
    // browser of the next run.
    std::unique_ptr<Tfrm_pffbrowser> Show() {
        auto browser = std::make_unique<Tfrm_pffbrowser>();
        // The archive is lent by pointer; main is a fixture member and outlives each browser.
        browser->MainArchive = &main;
        browser->show();
        return browser;
    }
    static QWidget* ShownView(const Tfrm_pffbrowser& browser) {
        // The browser's views share one QStackedWidget; its current page is the view in use,
        // ListView1 for the report or ListView1Icons for icons.
        return browser.findChild<QStackedWidget*>()->currentWidget();
    }
    tPFFFile main;
};

TEST_F(BrowserRemembering, ItComesBackInItsViewSortAndColumnWidths) {
    std::unique_ptr<Tfrm_pffbrowser> browser = Show();
    browser->bySize1Click();
    // A second click on the same key turns the order to descending, which the next browser reports
    // as SortKey "eziS".
    browser->bySize1Click(); // descending
    browser->ListView1->header()->resizeSection(ColName, 321);
    browser->Largeicons1Click();
    // Closing ends this browser's run; the next Show stands for the next run and must read all
    // four settings back.
    browser->close();

    browser = Show();
    EXPECT_EQ(browser->SortKey, "eziS");
    EXPECT_TRUE(browser->SortsByData());
    // The width of 321 set on the report header returns even though the icon view was the one left
    // shown.
    EXPECT_EQ(browser->ListView1->header()->sectionSize(ColName), 321);
    EXPECT_EQ(ShownView(*browser), browser->ListView1Icons);
    EXPECT_EQ(browser->ListView1Icons->viewMode(), QListView::IconMode);

    // Unsorted and in the report view, it comes back so.
    browser->unsorted1Click();
    browser->Detailview1Click();
    browser->close();
    browser = Show();
    EXPECT_EQ(browser->SortKey, "None");
    EXPECT_EQ(ShownView(*browser), browser->ListView1);
}

TEST_F(BrowserRemembering, WithoutAStoreItStartsAsItWasMade) {
    std::unique_ptr<Tfrm_pffbrowser> browser = Show();
    browser->bySize1Click();
    browser->Listview2Click();
    browser->close();
    // With no store, the next browser has nothing to read and starts unsorted in the report view,
    // whatever the first one chose.
    SetRememberedSettings(nullptr);
    browser = Show();
    EXPECT_EQ(browser->SortKey, "None");
    EXPECT_EQ(ShownView(*browser), browser->ListView1);
}

// --- the extraction folder ---

TEST_F(Remembering, TheExtractionDialogStartsInTheFolderOkTookLast) {
    const fs::path chosen = games.Path() / "Out";
    fs::create_directories(chosen);
    {
        // The dialog lives in its own block, so it is gone before next is built, as between two
        // runs.
        Tfrm_selectXtractdir dialog;
        EXPECT_NE(dialog.DirectoryListBox1->Directory(), Native(chosen));
        dialog.DirectoryListBox1->SetDirectory(Native(chosen));
        // The click runs once exec() is inside its modal loop; an Accepted result shows Button1 is
        // the button whose folder is kept.
        ModalAnswer ok([&](QDialog&) { QTest::mouseClick(dialog.Button1, Qt::LeftButton); });
        ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    }
    Tfrm_selectXtractdir next;
    EXPECT_EQ(next.DirectoryListBox1->Directory(), Native(chosen));

    // A folder that is gone is not where the dialog starts.
    fs::remove_all(chosen);
    Tfrm_selectXtractdir after;
    // With the folder removed, a new dialog must start somewhere else.
    EXPECT_NE(after.DirectoryListBox1->Directory(), Native(chosen));
}

// --- window places ---

TEST_F(Remembering, TheWindowsComeBackInTheirSizes) {
    {
        WindowSet windows;
        // The first set is destroyed at the closing brace, which stands for the end of a run, and
        // the size must be kept by then.
        windows.MainForm()->frm_pffbrowser->resize(777, 555);
    }
    WindowSet windows;
    EXPECT_EQ(windows.MainForm()->frm_pffbrowser->size(), QSize(777, 555));
}

// A place kept on a larger screen, or at a smaller scale, comes back whole on
// today's screen: moved in, and as wide as the screen at most.
TEST_F(Remembering, AWindowLeftPartlyOffTheScreenComesBackInside) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The saved frame starts 100 by 80 pixels inside the bottom-right corner and is 200 wider than
    // the screen, so it overhangs both right and bottom.
    const QRect place(screen.right() - 100, screen.bottom() - 80, screen.width() + 200, 300);
    {
        QWidget window;
        window.setObjectName(QStringLiteral("Placed"));
        window.setGeometry(place);
        // The second widget gets the place back because it carries the same objectName, Placed.
        RememberPlace(window);
    }
    QWidget window;
    window.setObjectName(QStringLiteral("Placed"));
    RestorePlace(window);
    EXPECT_TRUE(screen.contains(window.frameGeometry()));
    // The width is cut to the screen's and the height of 300 kept, with the frame moved up and
    // left until it lies wholly inside.
    EXPECT_EQ(window.frameGeometry().size(), QSize(screen.width(), 300));
}
