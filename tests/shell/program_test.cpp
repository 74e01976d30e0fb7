/*
 * Checks the program's start-up and shutdown as a whole. WindowSet builds thirteen top-level
 * windows in a fixed order, main window first, and links several of them into the main window's
 * fields. It then destroys them in reverse order. RunProgram returns once the main window closes.
 * Each test runs in an empty current folder with WINEPREFIX pointed at an empty folder, so no game
 * folder is found to open.
 */
#include "browser/form_about_pffbrowser.h"
#include "browser/form_pffbrowser.h"
#include "missions/form_MissionManager.h"
#include "missions/form_missionviewer.h"
#include "missions/form_shxgamebinedit.h"
#include "shell/form_main.h"
#include "shell/form_selshxdir.h"
#include "shell/program.h"
#include "sound/form_PWFedit.h"
#include "terrain/form_selterrain.h"
#include "widgets/form_PCXPREVIEW.h"
#include "widgets/form_SelectXtractdir.h"
#include "widgets/form_TGAPREVIEW.h"
#include "widgets/form_jpgpreview.h"
#include "window_test_support.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <typeindex>

using namespace shx;
using namespace shx::fixtures;
using namespace shx::testing;

namespace {

// Start-up in an empty folder with an empty Wine prefix: nothing to open.
class Program : public ::testing::Test {
protected:
    // Members initialise in declaration order, so both temporary folders exist before the current
    // folder and WINEPREFIX are pointed at them; in reverse, both guards are destroyed before the
    // folders.
    Program() : here(startFolder.Path()), prefix("WINEPREFIX", winePrefix.Path().string()) {}
    TempDir startFolder, winePrefix;
    ScopedCurrentFolder here;
    ScopedEnv prefix;
};

} // namespace

TEST_F(Program, CreatesTheThirteenWindowsInOrderMainWindowFirst) {
    WindowSet set;
    // The expected dynamic types by creation index; failure messages count from one, so "window 5"
    // is Tfrm_chooseterrain at index 4.
    const std::vector<std::type_index> expected{typeid(TForm1),
                                                typeid(TfrmSelectshxdir),
                                                typeid(Tfrm_pffbrowser),
                                                typeid(TForm2),
                                                typeid(Tfrm_chooseterrain),
                                                typeid(Tfrm_about_pffbrowser),
                                                typeid(Tfrm_selectXtractdir),
                                                typeid(Tfrm_pwfedit),
                                                typeid(Tfrm_missionmanager),
                                                typeid(Tfrm_shxgamebinedit),
                                                typeid(Tfrm_TGAPREVIEW),
                                                typeid(Tfrm_PCXPREVIEW),
                                                typeid(Tfrm_JPGPREVIEW)};
    const std::vector<QWidget*> windows = set.Windows();
    ASSERT_EQ(windows.size(), expected.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        const QWidget& window = *windows[i];
        // typeid on a reference to the polymorphic QWidget yields the dynamic type, so a swapped
        // or wrong subclass fails here even when the count matches.
        EXPECT_EQ(std::type_index(typeid(window)), expected[i]) << "window " << i + 1;
        EXPECT_TRUE(windows[i]->isWindow());
        EXPECT_FALSE(windows[i]->isVisible()) << "window " << i + 1; // hidden until asked for
    }
    // These check the cross links: the main window's fields, and the terrain chooser's own preview
    // field at index 10, must be the very objects in the list, compared by pointer.
    EXPECT_EQ(set.MainForm(), windows[0]);
    EXPECT_EQ(set.MainForm()->frmSelectshxdir, windows[1]);
    EXPECT_EQ(set.MainForm()->frm_pffbrowser, windows[2]);
    EXPECT_EQ(set.MainForm()->frm_chooseterrain, windows[4]);
    EXPECT_EQ(set.MainForm()->frm_chooseterrain->frm_TGAPREVIEW, windows[10]);
    EXPECT_EQ(set.MainForm()->frm_missionmanager, windows[8]);
}

TEST_F(Program, DestroysTheWindowsInReverseOrderMainWindowLast) {
    // Held in a unique_ptr so reset() destroys the whole set at a chosen point while the connected
    // lambdas are still listening.
    auto set = std::make_unique<WindowSet>();
    QStringList created;
    QStringList destroyed;
    for (QWidget* window : set->Windows()) {
        const QString name = window->objectName();
        created << name;
        // name is captured by value so each lambda records its own window; destroyed is captured
        // by reference and is still alive when reset() fires the signals.
        QObject::connect(window, &QObject::destroyed, [&destroyed, name] { destroyed << name; });
    }
    set.reset();
    // Thirteen names with Form1 first mean the expected destruction list ends with Form1, the main
    // window going last.
    QStringList reversed(created.rbegin(), created.rend());
    EXPECT_EQ(created.size(), 13);
    EXPECT_EQ(created.front(), "Form1");
    EXPECT_EQ(destroyed, reversed);
}

TEST_F(Program, TheRunEndsWhenTheMainWindowClosesEvenWithTheBrowserOpen) {
    bool browserWasOpen = false;
    // A zero-delay timer runs only inside the event loop that RunProgram starts, when the windows
    // already exist.
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* main = qobject_cast<TForm1*>(window)) {
                main->BrowsePFFcontents1->trigger();
                browserWasOpen = main->frm_pffbrowser->isVisible();
                main->close();
            }
    });
    QTimer watchdog;
    // If closing the main window did not end the run, the loop exits with 99 after ten seconds, so
    // the test fails on the return value instead of hanging.
    watchdog.callOnTimeout([] { QCoreApplication::exit(99); });
    watchdog.start(10000);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(browserWasOpen);
    // After the run, not even the browser that was still open may remain as a top-level widget.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()); // every window destroyed
}
