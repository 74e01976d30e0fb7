// The program's windows as a new user meets them: every tool window is
// reachable from the menus, follows the archives of the main window, and
// every menu can be worked from the keyboard.
#include "browser/form_pffbrowser.h"
#include "format_writers.h"
#include "media_writers.h"
#include "missions/form_MissionManager.h"
#include "platform/application.h"
#include "shell/form_main.h"
#include "shell/form_selshxdir.h"
#include "shell/program.h"
#include "sound/form_PWFedit.h"
#include "terrain/form_selterrain.h"
#include "widgets/form_TGAPREVIEW.h"
#include "widgets/picture_windows.h"
#include "window_test_support.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace shx;
using namespace shx::fixtures;
using namespace shx::testing;

namespace fs = std::filesystem;

namespace {

std::string Mission(const std::string& marker, const std::string& name) {
    BmsMission mission;
    mission.marker = marker;
    mission.missionName = name;
    mission.gameTypes = GameTypeDM;
    return BmsFile(mission);
}

// A game folder whose archives hold a mission, a sound collection and a
// terrain with its colour map, each named after the folder's tag.
void WriteGame(const fs::path& folder, const std::string& tag) {
    // The folder may not exist yet, and both archives are written straight into it.
    fs::create_directories(folder);
    // The main archive's entries are added in the order the browser later lists them, followed by
    // the terrain archive's two entries. So row 2 of the browser is always the tag's .PWF
    // collection, which the tests open by index.
    PffWriter main;
    // Two tones, HELLO and BYE, make the collection show exactly two rows in the sound viewer.
    main.Add(tag + ".BMS", Mission("BMS", "Mission " + tag))
        .Add(tag + "OFF.BMS", Mission("FwO", "Resting " + tag))
        .Add(tag + ".PWF", PwfFile({{"HELLO", WaveTone(440, 0.05)}, {"BYE", WaveTone(330, 0.05)}}))
        .Add(tag + ".TXT", "readme " + tag);
    main.WriteTo(folder / "SHvg.PFF");
    // The terrain's color_map names "map", and MAP.TGA is a 16 by 16 picture. The picture viewer
    // test expects that size back, and the terrain chooser expects one image for its one terrain
    // row.
    PffWriter terrains;
    terrains.Add(tag + ".TRN", TrnText({{"terrain_name", "Land " + tag}, {"color_map", "map"}}))
        .Add("MAP.TGA", TgaRaw(MakePicture(16, 16, [](int, int) {
                 return Rgb{30, 90, 30};
             })));
    terrains.WriteTo(folder / "TERRAINS.PFF");
}

// The whole program's windows, started on game folder A.
class ToolWindows : public ::testing::Test {
protected:
    // Members are built in declaration order. So the temporary folders exist before here and
    // prefix use their paths, and windows exists before form reads its main window from it.
    ToolWindows() : here(startFolder.Path()), prefix("WINEPREFIX", winePrefix.Path().string()) {
        // Every message the program reports while a test runs is kept in errors. Each test ends by
        // expecting that list to be empty.
        previousSink = SetErrorReportSink([this](const QString& m) { errors << m; });
        WriteGame(gameA, "ALPHA");
        WriteGame(gameB, "BRAVO");
        // StartFolder is set before show. The tests then find game A's archives open with no
        // further step, as the browser test's first listing of ALPHA entries shows.
        form->StartFolder = gameA.string();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    // The sink's lambda captures this, so the previous sink must be put back before the fixture
    // and its errors list are destroyed.
    ~ToolWindows() override { SetErrorReportSink(previousSink); }

    Tfrm_pffbrowser& Browser() { return *form->frm_pffbrowser; }
    // The program's one window of that class, such as the sound collection
    // viewer that the browser's collection rows open.
    template <typename Window> Window& ProgramWindow() const {
        for (QWidget* window : windows.Windows())
            if (auto* found = qobject_cast<Window*>(window))
                return *found;
        throw std::logic_error("the program made no such window");
    }
    Tfrm_pwfedit& CollectionViewer() const { return ProgramWindow<Tfrm_pwfedit>(); }
    // Collects the column 0 text of each browser row, in row order, so a whole listing can be
    // compared at once.
    std::vector<std::string> BrowserNames() {
        std::vector<std::string> names;
        for (int row = 0; row < Browser().RowCount(); ++row)
            names.push_back(Browser().RowText(row, 0));
        return names;
    }
    // Counts the rows at the top level of the view's model.
    static int Rows(QTreeView* view) { return view->model()->rowCount(); }
    // The game folder dialog is modal, so its answer is set up before the action is triggered.
    // Callers must close the files first, because FindSHXDirectory1 is disabled while archives are
    // open. The ASSERT inside the lambda only leaves the lambda, which is why callers wrap this
    // call in ASSERT_NO_FATAL_FAILURE.
    void OpenGameB() {
        ModalAnswer pick([&](QDialog& dialog) {
            ASSERT_EQ(&dialog, form->frmSelectshxdir);
            // The path is typed in native form, as a user would enter it.
            form->frmSelectshxdir->PathEdit1->setText(Native(gameB));
            QTest::mouseClick(form->frmSelectshxdir->Button1, Qt::LeftButton);
        });
        form->FindSHXDirectory1->trigger();
        EXPECT_TRUE(pick.Seen());
    }

    TempDir startFolder, winePrefix, games;
    ScopedCurrentFolder here;
    ScopedEnv prefix;
    const fs::path gameA = games.Path() / "A";
    const fs::path gameB = games.Path() / "B";
    // Owns the program's windows. form is the main one, and ProgramWindow looks up the others
    // among them.
    WindowSet windows;
    TForm1* form = windows.MainForm();
    QStringList errors;
    ErrorReportSink previousSink;
};

} // namespace

// --- the terrain chooser is reachable -----------------------------------------

TEST_F(ToolWindows, TheTerrainChooserOpensFromTheInformationMenuAndWithCtrlT) {
    // The item must be visible, enabled, captioned with T as its accelerator, bound to Ctrl+T and
    // placed in the Information menu.
    QAction* item = form->Browselandscapes1;
    EXPECT_TRUE(item->isVisible());
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->text(), "Browse &Terrains (landscapes)");
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_TRUE(form->Information1->actions().contains(item));

    Tfrm_chooseterrain& chooser = *form->frm_chooseterrain;
    QStringList terrains;
    // The chooser is modal, so this answer runs while it is open. It waits up to 20 seconds for
    // the chooser to finish filling, reads column 1 of each row, and then cancels so the key press
    // returns.
    ModalAnswer fromKeyboard([&](QDialog& dialog) {
        EXPECT_EQ(&dialog, &chooser);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !chooser.Filling(); }, 20000));
        for (int row = 0; row < chooser.Rows->rowCount(); ++row)
            terrains << chooser.Rows->index(row, 1).data().toString();
        chooser.Cancel1->trigger();
    });
    // A window shortcut is only matched while its window is active, so the main window is
    // activated before Ctrl+T is sent.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    QTest::keyClick(form, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(fromKeyboard.Seen());
    // Game A holds one terrain, whose terrain_name gives this single row.
    EXPECT_EQ(terrains, QStringList{"Land ALPHA"});
    EXPECT_EQ(chooser.ImageList1.Count(), 1);

    // A second opening, this time from the menu item, reaches the same chooser object.
    ModalAnswer fromMenu([&](QDialog& dialog) {
        EXPECT_EQ(&dialog, &chooser);
        chooser.Cancel1->trigger();
    });
    item->trigger();
    EXPECT_TRUE(fromMenu.Seen());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// --- the tool windows follow the archives ------------------------------------

TEST_F(ToolWindows, TheBrowserEmptiesWhenTheFilesCloseAndListsTheNextGameFolder) {
    // The browser is not modal: it is already visible when the trigger returns, and it lists the
    // main archive's four entries and then the terrain archive's two.
    form->BrowsePFFcontents1->trigger();
    ASSERT_TRUE(Browser().isVisible());
    EXPECT_EQ(BrowserNames(), (std::vector<std::string>{"ALPHA.BMS", "ALPHAOFF.BMS", "ALPHA.PWF",
                                                        "ALPHA.TXT", "ALPHA.TRN", "MAP.TGA"}));
    // A filter typed for this game does not hide the next game's rows.
    Browser().Findentries1->trigger();
    QTest::keyClicks(Browser().FindEdit1, "alpha.t");

    // Closing the files must leave the browser with no rows before the next game opens.
    form->Closefiles1->trigger();
    EXPECT_EQ(Browser().RowCount(), 0);
    ASSERT_NO_FATAL_FAILURE(OpenGameB());
    EXPECT_EQ(BrowserNames(), (std::vector<std::string>{"BRAVO.BMS", "BRAVOOFF.BMS", "BRAVO.PWF",
                                                        "BRAVO.TXT", "BRAVO.TRN", "MAP.TGA"}));
    EXPECT_TRUE(Browser().FindEdit1->text().isEmpty());

    // Every row opens its own entry of the new game.
    Tfrm_pwfedit& viewer = CollectionViewer();
    int sounds = -1;
    // Records the viewer's sound count and then closes the dialog, so the double click returns.
    ModalAnswer collection([&](QDialog& dialog) {
        EXPECT_EQ(&dialog, &viewer);
        sounds = viewer.ListView1->model()->rowCount();
        dialog.close();
    });
    // Row 2 is BRAVO.PWF under the entry order that WriteGame uses.
    Browser().ListView1->selectionModel()->setCurrentIndex(
        Browser().ListView1->model()->index(2, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Browser().ListView1DblClick();
    EXPECT_TRUE(collection.Seen());
    // The two sounds are HELLO and BYE from the BRAVO collection.
    EXPECT_EQ(sounds, 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The browser opens its rows in the program's own viewer windows: a picture
// in the picture viewer of its format (beside the browser), a collection in
// the sound viewer; a row of a kind without a viewer (text) is offered to the
// desktop only.
TEST_F(ToolWindows, TheBrowsersRowsOpenInTheProgramsViewers) {
    form->BrowsePFFcontents1->trigger();
    ASSERT_TRUE(Browser().isVisible());
    // Finds the row by name; a missing name leaves row equal to the row count and fails the check.
    // It then double clicks the row. A modal viewer is answered and closed. If no modal viewer
    // appeared, the one non-modal picture window, if any, is taken and closed, so each call starts
    // with none open. It returns null when nothing opened.
    const auto openRow = [&](const std::string& name) -> QDialog* {
        int row = 0;
        while (row < Browser().RowCount() && Browser().RowText(row, 0) != name)
            ++row;
        EXPECT_LT(row, Browser().RowCount()) << name;
        Browser().ListView1->selectionModel()->setCurrentIndex(
            Browser().ListView1->model()->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QDialog* shown = nullptr;
        ModalAnswer answer([&](QDialog& dialog) {
            shown = &dialog;
            dialog.close();
        });
        Browser().ListView1DblClick();
        if (!shown) {
            const std::vector<PicturePreviewWindow*> pictures = windows.Pictures().OpenWindows();
            EXPECT_LE(pictures.size(), 1u);
            if (!pictures.empty()) {
                shown = pictures.front();
                EXPECT_FALSE(shown->isModal());
                shown->close();
            }
        }
        return shown;
    };
    // The TGA picture opens in the TGA preview window, not in a modal dialog.
    EXPECT_EQ(openRow("MAP.TGA"), &ProgramWindow<Tfrm_TGAPREVIEW>());
    EXPECT_EQ(openRow("ALPHA.PWF"), &CollectionViewer());
    // A text row opens none of the program's windows, so the lambda returns null.
    EXPECT_EQ(openRow("ALPHA.TXT"), nullptr);
    EXPECT_FALSE(Browser().Open1->statusTip().contains("here"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A picture window keeps its picture when the archives close or change, but
// no longer stands for the entry: opened again, the entry shows anew.
TEST_F(ToolWindows, APictureWindowLetsGoOfItsEntryWhenTheArchivesChange) {
    form->BrowsePFFcontents1->trigger();
    // The ASSERT_LT here only leaves the lambda, so a missing row just makes the later checks
    // fail.
    const auto openMap = [&] {
        int row = 0;
        while (row < Browser().RowCount() && Browser().RowText(row, 0) != "MAP.TGA")
            ++row;
        ASSERT_LT(row, Browser().RowCount());
        Browser().ListView1->selectionModel()->setCurrentIndex(
            Browser().ListView1->model()->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Browser().ListView1DblClick();
    };
    openMap();
    // The preview is not modal, so it is already visible here and can be checked after the main
    // window's commands.
    Tfrm_TGAPREVIEW& viewer = ProgramWindow<Tfrm_TGAPREVIEW>();
    ASSERT_TRUE(viewer.isVisible());
    ASSERT_TRUE(viewer.ShownEntry().has_value());
    // After the files close, the window stays open and keeps its 16 by 16 image, but it no longer
    // names an entry.
    form->Closefiles1->trigger();
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_FALSE(viewer.ShownEntry().has_value());
    EXPECT_EQ(viewer.Image->size(), QSize(16, 16));
    // The files are already closed at this point, which is the state in which the game folder
    // command is enabled.
    OpenGameB();
    openMap();
    // A second window, not the old one raised.
    EXPECT_EQ(windows.Pictures().OpenWindows().size(), 2u);
    EXPECT_EQ(windows.Pictures().ExtraWindows(), 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The modal windows cannot be left for the main window's menu; these run its
// commands from inside them to show that they would follow all the same.
TEST_F(ToolWindows, TheMissionManagerFollowsTheArchives) {
    Tfrm_missionmanager& manager = *form->frm_missionmanager;
    int before = -1, closed = -1, reopened = -1;
    // The main window's actions are triggered from inside the manager's modal run, because nothing
    // after DeActivatemissions1's trigger runs until the manager closes.
    ModalAnswer answer([&](QDialog&) {
        // Game A holds two missions over the manager's two lists. After reopening, only BRAVO.BMS
        // is expected in the first list.
        before = Rows(manager.ListView1) + Rows(manager.ListView2);
        form->Closefiles1->trigger();
        closed = Rows(manager.ListView1) + Rows(manager.ListView2);
        ASSERT_NO_FATAL_FAILURE(OpenGameB());
        reopened = Rows(manager.ListView1);
        EXPECT_EQ(manager.ListView1->model()->index(0, 0).data().toString(), "BRAVO.BMS");
        // Clicking Button2 ends the manager's run, so the trigger below returns.
        QTest::mouseClick(manager.Button2, Qt::LeftButton);
    });
    form->DeActivatemissions1->trigger();
    EXPECT_TRUE(answer.Seen());
    EXPECT_EQ(before, 2);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(reopened, 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ToolWindows, TheTerrainChooserFollowsTheArchives) {
    Tfrm_chooseterrain& chooser = *form->frm_chooseterrain;
    int closed = -1;
    QString reopened;
    ModalAnswer answer([&](QDialog&) {
        // Game A has one terrain. After game B opens, the chooser fills again, and it is waited
        // for before its row is read.
        EXPECT_EQ(chooser.Rows->rowCount(), 1);
        form->Closefiles1->trigger();
        closed = chooser.Rows->rowCount();
        ASSERT_NO_FATAL_FAILURE(OpenGameB());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !chooser.Filling(); }, 20000));
        reopened = chooser.Rows->index(0, 1).data().toString();
        chooser.Cancel1->trigger();
    });
    form->Browselandscapes1->trigger();
    EXPECT_TRUE(answer.Seen());
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(reopened, "Land BRAVO");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ToolWindows, TheSoundCollectionViewerLetsGoWhenTheFilesClose) {
    form->BrowsePFFcontents1->trigger();
    Tfrm_pwfedit& viewer = CollectionViewer();
    int before = -1, after = -1;
    // While the viewer is open, closing the files must empty its list and drop its PWFFile
    // pointer.
    ModalAnswer answer([&](QDialog&) {
        before = viewer.ListView1->model()->rowCount();
        form->Closefiles1->trigger();
        after = viewer.ListView1->model()->rowCount();
        EXPECT_EQ(viewer.PWFFile, nullptr);
        viewer.close();
    });
    // Row 2 is ALPHA.PWF.
    Browser().ListView1->selectionModel()->select(Browser().ListView1->model()->index(2, 0),
                                                  QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
    Browser().ListView1DblClick();
    EXPECT_TRUE(answer.Seen());
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 0);
    // The same Closefiles command emptied the browser as well.
    EXPECT_EQ(Browser().RowCount(), 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// --- commands that would do nothing say so -------------------------------------

TEST_F(ToolWindows, FindDirectoryIsDisabledWhileArchivesAreOpenAndSaysWhy) {
    // Game A is open from the start, so the command is disabled and its tooltip gives the reason.
    EXPECT_FALSE(form->FindSHXDirectory1->isEnabled());
    EXPECT_TRUE(form->FindSHXDirectory1->toolTip().startsWith("Close the files first"))
        << form->FindSHXDirectory1->toolTip().toStdString();
    // Qt menus do not show action tooltips unless toolTipsVisible is set, so without it the reason
    // would never appear.
    EXPECT_TRUE(form->File1->toolTipsVisible());
    form->Closefiles1->trigger();
    EXPECT_TRUE(form->FindSHXDirectory1->isEnabled());
    ASSERT_NO_FATAL_FAILURE(OpenGameB());
    // Opening game B disables the command again.
    EXPECT_FALSE(form->FindSHXDirectory1->isEnabled());
}

TEST_F(ToolWindows, TheEmptyEditMenuIsDisabled) {
    // The Edit menu holds no items, so its menu action is disabled while its title stays.
    EXPECT_FALSE(form->Edit1->menuAction()->isEnabled());
    EXPECT_EQ(form->Edit1->title(), "&Edit");
}

// --- the keyboard reaches every command ----------------------------------------

namespace {

// The accelerator of a caption: the character after a single "&", lower case.
QChar Accelerator(const QString& text) {
    // The loop stops one character before the end, so text[i + 1] always exists. "&&" is a literal
    // ampersand and is skipped whole. For example, "Browse &Terrains (landscapes)" gives 't', and
    // "A && B" gives a null QChar.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

// Accelerators shared by visible items of one menu.
QStringList SharedAccelerators(const QList<QAction*>& actions) {
    // Groups the captions of visible, non-separator items by accelerator, ignoring items that have
    // none. Each key held by two or more items yields one entry such as "&Open / &Options"; an
    // empty result means every accelerator is unique.
    std::map<QChar, QStringList> byKey;
    for (QAction* action : actions)
        if (action->isVisible() && !action->isSeparator() && !Accelerator(action->text()).isNull())
            byKey[Accelerator(action->text())] << action->text();
    QStringList shared;
    for (const auto& [key, captions] : byKey)
        if (captions.size() > 1)
            shared << captions.join(" / ");
    return shared;
}

} // namespace

TEST_F(ToolWindows, EveryMenuOfEveryWindowHasUniqueAcceleratorsAndNamedItems) {
    // Checks menu bars and every menu found under each window, at any depth.
    for (QWidget* window : windows.Windows()) {
        SCOPED_TRACE(window->objectName().toStdString());
        for (QMenuBar* bar : window->findChildren<QMenuBar*>())
            EXPECT_EQ(SharedAccelerators(bar->actions()), QStringList());
        for (QMenu* menu : window->findChildren<QMenu*>()) {
            // The menu bar's own overflow menu, which Qt fills from the bar.
            auto* bar = qobject_cast<QMenuBar*>(menu->parent());
            if (bar && !bar->actions().contains(menu->menuAction()) && menu->title().isEmpty())
                continue;
            SCOPED_TRACE(menu->objectName().toStdString());
            // The failure message names the menu's title and its parent's class and name, since
            // the menu itself has no name to show.
            EXPECT_FALSE(menu->objectName().isEmpty())
                << menu->title().toStdString() << " in "
                << menu->parent()->metaObject()->className() << " "
                << menu->parent()->objectName().toStdString();
            EXPECT_EQ(SharedAccelerators(menu->actions()), QStringList());
            for (QAction* action : menu->actions()) {
                // Separators and submenu entries are skipped here; a submenu's own items are
                // checked when findChildren reaches that menu.
                if (action->isSeparator() || action->menu())
                    continue;
                EXPECT_FALSE(action->objectName().isEmpty()) << action->text().toStdString();
                // Reached by its accelerator or a shortcut of its own.
                EXPECT_TRUE(!Accelerator(action->text()).isNull() || !action->shortcut().isEmpty())
                    << action->text().toStdString();
            }
        }
    }
}

TEST_F(ToolWindows, EveryControlOfEveryWindowHasAName) {
    for (QWidget* window : windows.Windows()) {
        SCOPED_TRACE(window->objectName().toStdString());
        for (QWidget* control : window->findChildren<QWidget*>()) {
            // Only buttons, line edits, combo boxes, sliders and item views count as controls, and
            // header views are left out.
            const bool isControl =
                qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
                qobject_cast<QComboBox*>(control) || qobject_cast<QSlider*>(control) ||
                (qobject_cast<QAbstractItemView*>(control) && !qobject_cast<QHeaderView*>(control));
            // Qt's own parts of a control (a combo box's list, a line edit's
            // clear button, a table's corner button) are the control's; a tool bar's button is its
            // action's, which carries the name.
            QWidget* parent = control->parentWidget();
            const bool partOfAnother =
                control->objectName().startsWith("qt_") || qobject_cast<QComboBox*>(parent) ||
                qobject_cast<QLineEdit*>(parent) || parent->inherits("QComboBoxPrivateContainer") ||
                control->inherits("QTableCornerButton");
            // A tool button that carries a default action is judged by the action's name rather
            // than its own.
            const auto* toolButton = qobject_cast<QToolButton*>(control);
            const QString name = toolButton && toolButton->defaultAction()
                                     ? toolButton->defaultAction()->objectName()
                                     : control->objectName();
            if (isControl && !partOfAnother) {
                EXPECT_FALSE(name.isEmpty()) << control->metaObject()->className() << " in "
                                             << parent->objectName().toStdString();
            }
        }
    }
}

// --- the command line ---------------------------------------------------------

TEST(CommandLine, HelpAndVersionAreAnsweredWithoutAWindow) {
    // InformationRequested returns text only when help or version was asked for. rfind with
    // position 0 tests that the text starts with the usage line.
    const auto help = InformationRequested({"--help"});
    ASSERT_TRUE(help);
    EXPECT_EQ(help->rfind("Usage: shxtools [PATH]...\n", 0), 0u) << *help;
    EXPECT_NE(help->find("--version"), std::string::npos);
    // "-h" gives the same text as "--help", and so does "--help" placed after a path.
    EXPECT_EQ(InformationRequested({"-h"}), help);
    EXPECT_EQ(InformationRequested({"/games/shvg", "--help"}), help);
    const auto version = InformationRequested({"--version"});
    ASSERT_TRUE(version);
    EXPECT_EQ(version->rfind("shxtools ", 0), 0u) << *version;
    EXPECT_EQ(version->back(), '\n');
    // The version number must start right after "shxtools ".
    EXPECT_EQ(version->find_first_of("0123456789"), std::string("shxtools ").size());
}

TEST(CommandLine, EverythingElseOpensTheWindows) {
    // With no arguments, a folder or a file path, no text is returned, which means the windows
    // open.
    EXPECT_FALSE(InformationRequested({}));
    EXPECT_FALSE(InformationRequested({"/games/shvg"}));
    EXPECT_FALSE(InformationRequested({"/games/shvg/SHvg.PFF"}));
    // After "--" a folder may be named like an option.
    EXPECT_FALSE(InformationRequested({"--", "--help"}));
}

// The program itself answers before it looks for a display.
TEST(CommandLine, TheProgramPrintsAndEndsWithoutADisplay) {
    // The program is looked for in the folder of the demo generator, and the test is skipped if it
    // is not there.
    const QString program =
        QString::fromUtf8((fs::path(SHX_MAKE_DEMO).parent_path() / "shxtools").string());
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "shxtools is not built beside the demo generator";
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With no display variables set, the program must still print and exit with code 0 within
        // 20 seconds. Its output must equal what InformationRequested returns for the same option.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        run.setProcessEnvironment(environment);
        run.start(program, {QString::fromLatin1(option)});
        ASSERT_TRUE(run.waitForFinished(20000));
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0);
        const QString out = QString::fromUtf8(run.readAllStandardOutput());
        EXPECT_EQ(out.toStdString(), *InformationRequested({option}));
    }
}
