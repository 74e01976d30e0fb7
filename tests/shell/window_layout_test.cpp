// Every window at the desktop's font and at larger ones, on the demo game:
// no caption is cut by its own size or by a panel around it, no two captions
// lie over each other, a list's rows are as high as their text, and the
// text boxes show their whole text.
#include "browser/form_about_pffbrowser.h"
#include "browser/form_pffbrowser.h"
#include "missions/form_MissionManager.h"
#include "shell/form_main.h"
#include "shell/form_selshxdir.h"
#include "shell/program.h"
#include "sound/form_PWFedit.h"
#include "terrain/form_selterrain.h"
#include "widgets/form_SelectXtractdir.h"
#include "widgets/form_jpgpreview.h"
#include "window_test_support.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>

using namespace shx;
using namespace shx::fixtures;
using namespace shx::testing;

namespace fs = std::filesystem;

namespace {

// How a user opens the window, and what it then is.
using WindowOpener = std::function<QWidget*(WindowSet&, TForm1&)>;

// One window under test. name forms part of the test name, open shows the window the way the
// program does, and overlapping holds pairs of object names, matched in either order, that may lie
// over each other.
struct WindowCase {
    const char* name;
    WindowOpener open;
    // Captions that lie over each other on purpose (a title on its shadow).
    std::set<std::pair<QString, QString>> overlapping;
};

// A window together with the application font size, in points, used to lay it out.
struct LayoutCase {
    WindowCase window;
    int points;
};

// Lets gtest print the parameter as "Browser at 11 pt" in failure messages.
void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.window.name << " at " << c.points << " pt";
}

// Returns the first of the set's windows with the given class, and throws std::logic_error, which
// fails the test, when there is none.
template <typename Window> Window& ProgramWindow(const WindowSet& windows) {
    for (QWidget* window : windows.Windows())
        if (auto* found = qobject_cast<Window*>(window))
            return *found;
    throw std::logic_error("the program made no such window");
}

QWidget* OpenMainWindow(WindowSet&, TForm1& form) {
    return &form;
}

// Shown with show(), not run modally, so the test can go on to measure it.
QWidget* OpenGameFolderPicker(WindowSet&, TForm1& form) {
    form.frmSelectshxdir->show();
    return form.frmSelectshxdir;
}

QWidget* OpenBrowser(WindowSet&, TForm1& form) {
    form.BrowsePFFcontents1Click();
    return form.frm_pffbrowser;
}

QWidget* OpenAboutBox(WindowSet&, TForm1& form) {
    form.frm_pffbrowser->frm_about_pffbrowser->show();
    return form.frm_pffbrowser->frm_about_pffbrowser;
}

QWidget* OpenExtractionFolderDialog(WindowSet&, TForm1& form) {
    form.frm_pffbrowser->frm_selectXtractdir->show();
    return form.frm_pffbrowser->frm_selectXtractdir;
}

// The viewer is pointed at the main archive's VOICE01.PWF entry, which the demo game is expected
// to hold, before it is shown.
QWidget* OpenSoundCollectionViewer(WindowSet& windows, TForm1& form) {
    auto& viewer = ProgramWindow<Tfrm_pwfedit>(windows);
    viewer.Archive = form.MainArchive.get();
    viewer.PWFName = "VOICE01.PWF";
    viewer.PWFIndex = 0;
    viewer.show();
    return &viewer;
}

// Both archives are handed over before show, and the chooser is waited on until it has filled its
// rows.
QWidget* OpenTerrainChooser(WindowSet&, TForm1& form) {
    Tfrm_chooseterrain& chooser = *form.frm_chooseterrain;
    chooser.MainArchive = form.MainArchive.get();
    chooser.TerrainArchive = form.TerrainArchive.get();
    chooser.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chooser.Filling(); }, 20000));
    return &chooser;
}

QWidget* OpenMissionManager(WindowSet&, TForm1& form) {
    Tfrm_missionmanager& manager = *form.frm_missionmanager;
    manager.MainArchive = form.MainArchive.get();
    manager.TerrainArchive = form.TerrainArchive.get();
    manager.show();
    return &manager;
}

// If title.jpg cannot be opened, the failure is recorded and the viewer is still shown without a
// picture.
QWidget* OpenPictureViewer(WindowSet& windows, TForm1& form) {
    auto& viewer = ProgramWindow<Tfrm_JPGPREVIEW>(windows);
    const std::unique_ptr<tFilePartStream> stream =
        tFilePartStream::CreateForEntry(form.MainArchive.get(), "title.jpg", 0);
    EXPECT_TRUE(stream);
    if (stream)
        viewer.LoadPicture(*stream, "title.jpg");
    viewer.show();
    return &viewer;
}

// The rectangle of widget in its window's coordinates.
QRect InWindow(const QWidget* widget) {
    // Maps the widget's own origin to window coordinates. For example, a widget at (5, 5) inside a
    // box at (10, 20) yields (15, 25) with its own size.
    return {widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()};
}

// Whether every widget around widget, up to its window, holds it whole; a
// scrolled area shows its contents in part by its nature.
bool HeldWhole(const QWidget* widget) {
    // Each ancestor below the window must contain the widget's rectangle, and so must the window
    // itself. An ancestor whose parent is a scroll area is that area's viewport, so the widget
    // counts as held from there on.
    const QRect place = InWindow(widget);
    for (const QWidget* around = widget->parentWidget(); around && around != widget->window();
         around = around->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(around->parentWidget()))
            return true;
        if (!InWindow(around).contains(place))
            return false;
    }
    return widget->window()->rect().contains(place);
}

// The captions a user reads: labels with a text, and buttons and check boxes.
std::vector<QWidget*> Captions(QWidget* window) {
    // Labels count only when they have text. Push buttons and check boxes always count, since they
    // carry their own captions. Hidden widgets are left out.
    std::vector<QWidget*> captions;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(window))
            continue;
        if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty())
            captions.push_back(child);
        else if (qobject_cast<QPushButton*>(child) || qobject_cast<QCheckBox*>(child))
            captions.push_back(child);
    }
    return captions;
}

// The size a caption needs at its width: a wrapped label grows in height.
QSize Needed(const QWidget* caption) {
    // For a widget whose height depends on width, such as a wrapped label, the width is capped at
    // its actual width and the height is taken at that width. For example, a hint 300 wide on a
    // label 200 wide needs 200 wide and heightForWidth(200) high.
    const QSize hint = caption->sizeHint();
    if (caption->hasHeightForWidth())
        return {hint.width() > caption->width() ? caption->width() : hint.width(),
                caption->heightForWidth(caption->width())};
    return hint;
}

// Gives the object name with the label text in quotes; any widget other than a label gets "".
QString NameOf(const QWidget* widget) {
    const auto* label = qobject_cast<const QLabel*>(widget);
    const QString text = label ? label->text() : QString();
    return widget->objectName() + QStringLiteral(" \"") + text + QLatin1Char('"');
}

class Layout : public ::testing::TestWithParam<LayoutCase> {
protected:
    // The demo game is generated once for the whole suite into a shared folder, and the generator
    // must exit with code 0.
    static void SetUpTestSuite() {
        folder = new TempDir;
        ASSERT_EQ(QProcess::execute(QStringLiteral(SHX_MAKE_DEMO),
                                    {QString::fromStdString((folder->Path() / "game").string())}),
                  0);
    }
    static void TearDownTestSuite() { delete folder; }

    // The desktop font is saved first, then the application font is set to the case's point size;
    // the destructor puts the saved font back.
    Layout() : here(start.Path()), font(QApplication::font()) {
        QFont larger = font;
        larger.setPointSize(GetParam().points);
        QApplication::setFont(larger);
    }
    ~Layout() override { QApplication::setFont(font); }

    static TempDir* folder;
    TempDir start;
    ScopedCurrentFolder here;
    QFont font;
};

TempDir* Layout::folder = nullptr;

TEST_P(Layout, NoCaptionIsCutOrCoveredAndEveryTextShowsWhole) {
    const WindowCase& c = GetParam().window;
    WindowSet windows;
    TForm1& form = *windows.MainForm();
    form.StartFolder = (folder->Path() / "game").string();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The demo game's archives must have opened, or the windows would be measured empty.
    ASSERT_TRUE(form.ArchivesOpen());
    QWidget* window = c.open(windows, form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Layout requests queued by the font change and by showing the window are handled before
    // anything is measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();

    const std::vector<QWidget*> captions = Captions(window);
    ASSERT_FALSE(captions.empty());
    for (const QWidget* caption : captions) {
        const QSize needed = Needed(caption);
        EXPECT_GE(caption->width(), needed.width()) << NameOf(caption).toStdString();
        EXPECT_GE(caption->height(), needed.height()) << NameOf(caption).toStdString();
        EXPECT_TRUE(HeldWhole(caption)) << NameOf(caption).toStdString() << " is cut off";
    }
    // Each pair of captions is compared once. Pairs listed in overlapping are skipped in either
    // order.
    for (size_t i = 0; i < captions.size(); ++i)
        for (size_t j = i + 1; j < captions.size(); ++j) {
            const std::pair<QString, QString> pair(captions[i]->objectName(),
                                                   captions[j]->objectName());
            if (c.overlapping.count(pair) || c.overlapping.count({pair.second, pair.first}))
                continue;
            EXPECT_FALSE(InWindow(captions[i]).intersects(InWindow(captions[j])))
                << NameOf(captions[i]).toStdString() << " lies over "
                << NameOf(captions[j]).toStdString();
        }
    // A list's rows are as high as their text, so that none covers the next;
    // no caption outside a list lies over it.
    for (QAbstractItemView* list : window->findChildren<QAbstractItemView*>()) {
        if (!list->isVisibleTo(window) || qobject_cast<QHeaderView*>(list))
            continue;
        for (const QWidget* caption : captions)
            if (!list->isAncestorOf(caption)) {
                EXPECT_FALSE(InWindow(caption).intersects(InWindow(list)))
                    << NameOf(caption).toStdString() << " lies over "
                    << list->objectName().toStdString();
            }
        // An empty list has no row to measure. Otherwise the first row must be at least one line
        // of the list's font high.
        if (!list->model() || list->model()->rowCount() == 0)
            continue;
        const QModelIndex first = list->model()->index(0, 0, list->rootIndex());
        EXPECT_GE(list->visualRect(first).height(), list->fontMetrics().height())
            << list->objectName().toStdString();
    }
    for (QPlainTextEdit* text : window->findChildren<QPlainTextEdit*>()) {
        QScrollBar* lines = text->verticalScrollBar();
        // Layout may take a while to settle, so it is waited on for up to 5 seconds until the text
        // needs no vertical scrolling.
        EXPECT_TRUE(QTest::qWaitFor([&] { return lines->maximum() == 0; }, 5000))
            << NameOf(text).toStdString() << " scrolls by " << lines->maximum();
        EXPECT_EQ(text->horizontalScrollBar()->maximum(), 0) << NameOf(text).toStdString();
    }
    window->close();
}

// The about box's two labels are allowed to overlap, as the title on its shadow.
const WindowCase Windows[] = {
    {"MainWindow", OpenMainWindow, {}},
    {"GameFolderPicker", OpenGameFolderPicker, {}},
    {"Browser", OpenBrowser, {}},
    {"AboutBox", OpenAboutBox, {{"Label1", "Label2"}}},
    {"ExtractionFolderDialog", OpenExtractionFolderDialog, {}},
    {"SoundCollectionViewer", OpenSoundCollectionViewer, {}},
    {"TerrainChooser", OpenTerrainChooser, {}},
    {"MissionManager", OpenMissionManager, {}},
    {"PictureViewer", OpenPictureViewer, {}},
};

// Each of the nine windows is tried at 9, 11 and 14 points, which gives 27 cases.
std::vector<LayoutCase> Cases() {
    std::vector<LayoutCase> cases;
    for (const WindowCase& window : Windows)
        for (const int points : {9, 11, 14})
            cases.push_back({window, points});
    return cases;
}

// Test names take the form "BrowserAt11Points".
INSTANTIATE_TEST_SUITE_P(Windows, Layout, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.window.name) + "At" +
                                    std::to_string(info.param.points) + "Points";
                         });

} // namespace
