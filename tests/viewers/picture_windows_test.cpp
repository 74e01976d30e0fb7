// The picture windows as a modder walks through textures: Page Down and Page
// Up step through the browser's pictures in the list's order, its current row
// going along; Fit scales the picture to the window and keeps it fitted; the
// picture's menu copies it to the clipboard or saves it as a PNG file.
#include "browser/form_pffbrowser.h"
#include "format_writers.h"
#include "picture_fixtures.h"
#include "platform/application.h"
#include "widgets/form_PCXPREVIEW.h"
#include "widgets/form_TGAPREVIEW.h"
#include "widgets/form_jpgpreview.h"
#include "widgets/picture_windows.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace shx {
namespace {

using fixtures::MakePicture;
using fixtures::Picture;
using fixtures::Rgb;
using testing::ModalAnswer;
using testing::ModalAnswers;

// Red grows from 0 at the left column to 255 at the right and green from 0 at the top row to 255
// at the bottom, with blue fixed at 70, so almost every pixel differs and a flipped or shifted
// copy fails the pixel checks. For width 16, x = 8 gives 8 * 255 / 15 = 136. The std::max(1, ...)
// keeps a one-pixel side from dividing by zero: the divisor becomes 1 and that coordinate is
// always 0.
Picture Shades(int width, int height) {
    return MakePicture(width, height, [=](int x, int y) {
        return Rgb{static_cast<uint8_t>(x * 255 / std::max(1, width - 1)),
                   static_cast<uint8_t>(y * 255 / std::max(1, height - 1)), 70};
    });
}

// A window's keys go where a user's go: to the window in front.
void PressIn(PicturePreviewWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    // The ASSERT_TRUE returns only from PressIn, so a window that never becomes active fails the
    // test without stopping the caller.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, key, modifiers);
}

// --- stepping through the browser's pictures ---

class PictureSteps : public ::testing::Test {
protected:
    // The stored order F.TGA, B.TXT, A.TGA, BAD.TGA, D.JPG, S.WAV, C.PCX, E.TXT is what the
    // unsorted list shows. The steps table in the first test is traced against it: each
    // non-picture and BAD.TGA sit between two pictures, and a non-picture ends the list.
    void SetUp() override {
        // Stored in this order; the list shows it so until it is sorted.
        fixtures::PffWriter main;
        // BAD.TGA has only a header that claims 40000 by 40000 pixels. The status bar test expects
        // exactly these numbers in the message about skipping it.
        main.Add("F.TGA", fixtures::TgaRaw(Shades(16, 8)))
            .Add("B.TXT", "notes")
            .Add("A.TGA", fixtures::TgaRaw(Shades(10, 10)))
            .Add("BAD.TGA", fixtures::TgaHeaderOnly(40000, 40000))
            .Add("D.JPG", fixtures::Jpeg(Shades(24, 16), false))
            .Add("S.WAV", fixtures::WaveTone(440, 0.05))
            .Add("C.PCX", fixtures::Pcx24(Shades(30, 20)))
            .Add("E.TXT", "more notes");
        // The archive is written to the test's folder first and then opened, so the browser reads
        // real stored entries rather than memory.
        main.WriteTo(dir_.File("SHvg.PFF"));
        archive_.Open(dir_.File("SHvg.PFF"));
        // Each window is cast to the base pointer so that the braced list has one element type.
        // Three different derived types could not form a std::initializer_list.
        for (PicturePreviewWindow* base :
             {static_cast<PicturePreviewWindow*>(&tga_), static_cast<PicturePreviewWindow*>(&pcx_),
              static_cast<PicturePreviewWindow*>(&jpg_)})
            pictures_.AddBase(*base);
        // The browser is given the archive before it is shown.
        browser_.MainArchive = &archive_;
        // A sound has a viewer too, but is no picture.
        browser_.RegisterViewer(EntryViewer::Sound, [this](const ViewedEntry& entry) {
            // Stepping must never call this viewer, so the tests check that played_ stays empty.
            played_.push_back(entry.Name);
        });
        // Each picture format gets its own viewer, bound to the same PictureWindows. Opening an
        // entry is therefore decided by its format, while stepping reuses whichever window is
        // already open.
        browser_.RegisterViewer(EntryViewer::TargaPicture,
                                PictureViewer(pictures_, PictureFormat::Targa));
        browser_.RegisterViewer(EntryViewer::PcxPicture,
                                PictureViewer(pictures_, PictureFormat::Pcx));
        browser_.RegisterViewer(EntryViewer::JpegPicture,
                                PictureViewer(pictures_, PictureFormat::Jpeg));
        browser_.show();
        // Key clicks sent to a window that is not yet exposed could be lost, so each test starts
        // only after this wait.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser_));
        // The lambda captures this, so TearDown restores the previous sink. Reports from later
        // tests then cannot reach the errors_ of a destroyed fixture.
        previousSink_ = SetErrorReportSink([this](const QString& m) { errors_ << m; });
    }
    void TearDown() override { SetErrorReportSink(previousSink_); }

    // Looks the name up in the visible rows, so it follows any sorting. An absent name records a
    // non-fatal failure and gives -1.
    int RowOf(const std::string& name) const {
        for (int row = 0; row < browser_.RowCount(); ++row)
            if (browser_.RowText(row, ColName) == name)
                return row;
        ADD_FAILURE() << "no row " << name;
        return -1;
    }
    std::string CurrentRowName() const {
        // An invalid current index is shown as "-", so a lost current row fails as a readable
        // mismatch.
        const QModelIndex current = browser_.ListView1->currentIndex();
        return current.isValid() ? browser_.RowText(current.row(), ColName) : std::string("-");
    }
    // Opens a row as Enter does; returns the window it shows in.
    PicturePreviewWindow* Open(const std::string& name) {
        // The row is made current and selected before Return is pressed, as a user would. The
        // EXPECT on the window count also proves that opening an entry already shown adds no
        // window.
        browser_.ListView1->selectionModel()->setCurrentIndex(
            browser_.ListView1->model()->index(RowOf(name), 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        browser_.ListView1->setFocus();
        QTest::keyClick(browser_.ListView1, Qt::Key_Return);
        const std::vector<PicturePreviewWindow*> open = pictures_.OpenWindows();
        EXPECT_EQ(open.size(), 1u);
        return open.empty() ? nullptr : open.front();
    }
    // What the window shows: the entry's name from its caption, and the
    // picture's size.
    static std::string Shown(const PicturePreviewWindow& window) {
        const QString caption = window.windowTitle();
        return caption.section(QStringLiteral(" \u2014 "), 0, 0).toStdString() + " " +
               std::to_string(window.NaturalWidth) + "x" + std::to_string(window.NaturalHeight);
    }

    // Members are destroyed in reverse order. So browser_, which was given &archive_, goes before
    // archive_, and pictures_ goes before the three windows passed to AddBase.
    fixtures::TempDir dir_;
    tPFFFile archive_;
    Tfrm_TGAPREVIEW tga_;
    Tfrm_PCXPREVIEW pcx_;
    Tfrm_JPGPREVIEW jpg_;
    PictureWindows pictures_;
    Tfrm_pffbrowser browser_;
    QStringList errors_;
    std::vector<std::string> played_;
    ErrorReportSink previousSink_;
};

// In the order stored: a text, a sound and a picture that cannot be shown are
// passed over; at either end the window stays.
TEST_F(PictureSteps, PageDownAndPageUpFollowTheListsOrderAndSkipWhatIsNoPicture) {
    PicturePreviewWindow* window = Open("F.TGA");
    ASSERT_NE(window, nullptr);
    // F.TGA is a Targa, so it opens in tga_. The same pointer then shows JPEG and PCX pictures as
    // it steps.
    ASSERT_EQ(window, &tga_);
    EXPECT_EQ(Shown(*window), "F.TGA 16x8");
    // Traced on the stored order: Page Down from F.TGA passes B.TXT to A.TGA, then passes BAD.TGA
    // to D.JPG, then passes S.WAV to C.PCX. After that only E.TXT follows, so C.PCX stays. Page Up
    // walks back the same way and stays at F.TGA, the first row.
    const struct {
        Qt::Key key;
        const char* shown;
    } steps[] = {{Qt::Key_PageDown, "A.TGA 10x10"}, {Qt::Key_PageDown, "D.JPG 24x16"},
                 {Qt::Key_PageDown, "C.PCX 30x20"}, {Qt::Key_PageDown, "C.PCX 30x20"},
                 {Qt::Key_PageUp, "D.JPG 24x16"},   {Qt::Key_PageUp, "A.TGA 10x10"},
                 {Qt::Key_PageUp, "F.TGA 16x8"},    {Qt::Key_PageUp, "F.TGA 16x8"}};
    for (const auto& step : steps) {
        PressIn(*window, step.key);
        const std::string shown = Shown(*window);
        EXPECT_EQ(shown, step.shown);
        // The list's current row is the picture shown.
        EXPECT_EQ(CurrentRowName() + shown.substr(shown.find(' ')), shown);
        // The image widget holds a picture of the new natural size, not the one shown before.
        EXPECT_EQ(window->Image->Picture().size(),
                  QSize(window->NaturalWidth, window->NaturalHeight));
    }
    // Still the one window; the browser said what it passed over.
    EXPECT_EQ(pictures_.OpenWindows().size(), 1u);
    // Stepping across three formats made no extra window.
    EXPECT_EQ(pictures_.ExtraWindows(), 0);
    EXPECT_TRUE(played_.empty());
    // The skipped BAD.TGA goes to the status bar, as the next test shows, not to the error sink.
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

TEST_F(PictureSteps, AnUndecodablePictureOnTheWayIsNamedInTheStatusBar) {
    PicturePreviewWindow* window = Open("A.TGA");
    ASSERT_NE(window, nullptr);
    PressIn(*window, Qt::Key_PageDown);
    EXPECT_EQ(Shown(*window), "D.JPG 24x16");
    // startsWith leaves room for more text after the decode error.
    EXPECT_TRUE(browser_.StatusBar1->currentMessage().startsWith(
        "Skipped BAD.TGA: Cannot show a TGA picture of 40000 by 40000 pixels"))
        << browser_.StatusBar1->currentMessage().toStdString();
}

// Sorted by name the order is another, and the steps take it.
TEST_F(PictureSteps, StepsTakeTheOrderTheListIsSortedIn) {
    // Sorted by name, the tests below rely on this order: A.TGA, then B.TXT and BAD.TGA, then
    // C.PCX, D.JPG, E.TXT and F.TGA.
    browser_.byName1Click();
    PicturePreviewWindow* window = Open("C.PCX");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window, &pcx_);
    PressIn(*window, Qt::Key_PageDown);
    EXPECT_EQ(Shown(*window), "D.JPG 24x16");
    PressIn(*window, Qt::Key_PageDown); // past E.TXT
    EXPECT_EQ(Shown(*window), "F.TGA 16x8");
    EXPECT_EQ(CurrentRowName(), "F.TGA");
    // The menu actions step like the keys. From F.TGA the first trigger passes E.TXT to D.JPG, the
    // second goes to C.PCX, and the third passes BAD.TGA and B.TXT to A.TGA.
    window->PreviousPicture1->trigger();
    window->PreviousPicture1->trigger();
    window->PreviousPicture1->trigger(); // past BAD.TGA and B.TXT
    EXPECT_EQ(Shown(*window), "A.TGA 10x10");
    EXPECT_EQ(CurrentRowName(), "A.TGA");
}

// A picture opened from the list is not opened twice: its window, which has
// stepped to it, comes to the front.
TEST_F(PictureSteps, AnEntryAWindowSteppedToIsNotOpenedAgain) {
    PicturePreviewWindow* window = Open("F.TGA");
    ASSERT_NE(window, nullptr);
    PressIn(*window, Qt::Key_PageDown);
    ASSERT_EQ(Shown(*window), "A.TGA 10x10");
    // Open also expects a single open window, so getting the same pointer back shows the window
    // was brought forward, not duplicated.
    EXPECT_EQ(Open("A.TGA"), window);
    EXPECT_EQ(pictures_.ExtraWindows(), 0);
    // F.TGA is shown nowhere now: it opens in a window of its own.
    browser_.ListView1->selectionModel()->setCurrentIndex(
        browser_.ListView1->model()->index(RowOf("F.TGA"), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The double-click path opens F.TGA while tga_ shows A.TGA, so a second window is made.
    // ExtraWindows counts it.
    browser_.ListView1DblClick();
    EXPECT_EQ(pictures_.OpenWindows().size(), 2u);
    EXPECT_EQ(pictures_.ExtraWindows(), 1);
}

// Fitted, the next picture is fitted too, in the window as it is.
TEST_F(PictureSteps, AFittedWindowFitsTheNextPicture) {
    PicturePreviewWindow* window = Open("F.TGA");
    ASSERT_NE(window, nullptr);
    // The window is sized before Ctrl+9, so the fit is computed for a known window size.
    window->resize(480, 360);
    PressIn(*window, Qt::Key_9, Qt::ControlModifier);
    // Stepping while fitted must refit the picture to the view without resizing the window.
    const QSize size = window->size();
    PressIn(*window, Qt::Key_PageDown);
    ASSERT_EQ(Shown(*window), "A.TGA 10x10");
    EXPECT_TRUE(window->Fitting());
    EXPECT_EQ(window->size(), size);
    // 10 by 10 pixels in a view of some 470 by 300: as far as 400 %.
    EXPECT_EQ(window->TrackBar1->value(), 400);
    EXPECT_EQ(window->Image->size(), QSize(40, 40));
}

// The terrain chooser's modal showing in the same window steps nowhere:
// it is no picture of the browser's list.
TEST_F(PictureSteps, AModalShowingAfterTheBrowsersDoesNotStepThroughItsList) {
    PicturePreviewWindow* window = Open("F.TGA");
    ASSERT_EQ(window, &tga_);
    // Button2 hides tga_, which is asserted next, leaving it free for the modal showing below.
    QTest::mouseClick(tga_.Button2, Qt::LeftButton);
    ASSERT_FALSE(tga_.isVisible());
    // It starts true, so the EXPECT_FALSE below passes only if the handler ran and found both step
    // actions disabled.
    bool enabled = true;
    QString caption;
    // The handler runs while the dialog is modal. It notes the actions, presses Page Down inside
    // the dialog, keeps the caption and then accepts.
    ModalAnswer answer([&](QDialog& dialog) {
        enabled = tga_.NextPicture1->isEnabled() || tga_.PreviousPicture1->isEnabled();
        QTest::keyClick(&dialog, Qt::Key_PageDown);
        caption = dialog.windowTitle();
        dialog.accept();
    });
    // MAP.TGA is not in the archive. ShowPicture shows it modally, as answer.Seen() confirms.
    TMemoryStream map(fixtures::TgaRaw(Shades(12, 12)));
    tga_.ShowPicture(map, "MAP.TGA");
    EXPECT_TRUE(answer.Seen());
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(caption.startsWith("MAP.TGA")) << caption.toStdString();
    // The browser's current row is untouched by the Page Down pressed in the modal.
    EXPECT_EQ(CurrentRowName(), "F.TGA");
}

TEST(PictureStepsAlone, AWindowWithoutAnOpenerDoesNotStep) {
    Tfrm_TGAPREVIEW window;
    TMemoryStream stream(fixtures::TgaRaw(Shades(8, 8)));
    // The window is loaded directly, not through a browser, so nothing gives it a list to step
    // through.
    window.LoadPicture(stream, "ALONE.TGA");
    window.ShowInFront();
    EXPECT_FALSE(window.NextPicture1->isEnabled());
    EXPECT_FALSE(window.PreviousPicture1->isEnabled());
    PressIn(window, Qt::Key_PageDown);
    // Page Down is ignored: the caption still names the picture loaded.
    EXPECT_TRUE(window.windowTitle().startsWith("ALONE.TGA"));
}

// --- fitting ---

class PictureFitting : public ::testing::Test {
protected:
    void Open(int width, int height, const char* name = "WIDE.TGA") {
        // picture_ keeps the pixels written, for the copy and save checks.
        picture_ = Shades(width, height);
        TMemoryStream stream(fixtures::TgaRaw(picture_));
        window_.LoadPicture(stream, name);
        window_.ShowInFront();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    // The picture fits the view at the track bar's scale, and one more
    // percent would not.
    void ExpectFitted() {
        // maximumViewportSize is the room the view has without scroll bars. The image must equal
        // the natural size at the track bar's scale, fit that room, and at one percent more
        // overflow it in width or height.
        const QSize room = window_.ScrollBox1->maximumViewportSize();
        const int scale = window_.TrackBar1->value();
        const QSize shown = window_.Image->size();
        EXPECT_EQ(shown, QSize(ScaledLength(window_.NaturalWidth, scale),
                               ScaledLength(window_.NaturalHeight, scale)));
        EXPECT_LE(shown.width(), room.width());
        EXPECT_LE(shown.height(), room.height());
        // At the track bar's maximum a small picture may still be smaller than the room, so the
        // one-more check is skipped.
        if (scale < window_.TrackBar1->maximum()) {
            EXPECT_TRUE(ScaledLength(window_.NaturalWidth, scale + 1) > room.width() ||
                        ScaledLength(window_.NaturalHeight, scale + 1) > room.height())
                << "room " << room.width() << "x" << room.height() << " at " << scale;
        }
        ExpectCentred();
    }
    void ExpectCentred() {
        // Centring is checked only on an axis where the image fits. The tolerance of one pixel
        // absorbs the rounding of QRect::center when the spare room is odd.
        const QRect view = window_.ScrollBox1->viewport()->rect();
        const QRect image = window_.Image->geometry();
        if (image.width() <= view.width()) {
            EXPECT_LE(std::abs(image.center().x() - view.center().x()), 1);
        }
        if (image.height() <= view.height()) {
            EXPECT_LE(std::abs(image.center().y() - view.center().y()), 1);
        }
    }

    Picture picture_;
    Tfrm_TGAPREVIEW window_;
};

TEST_F(PictureFitting, CtrlNineFitsThePictureAndResizingKeepsItFitted) {
    Open(300, 100);
    window_.resize(500, 400);
    PressIn(window_, Qt::Key_9, Qt::ControlModifier);
    EXPECT_TRUE(window_.Fitting());
    EXPECT_TRUE(window_.Fit1->isChecked());
    ExpectFitted();
    // Label2 shows the fitted scale as a number followed by "%".
    const int first = window_.TrackBar1->value();
    EXPECT_EQ(window_.Label2->text(), QString::number(first) + "%");

    window_.resize(900, 700);
    // qWaitFor is used because the refit after a resize happens in later events, not inside
    // resize.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_.TrackBar1->value() > first; }));
    ExpectFitted();
    window_.resize(300, 250);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_.TrackBar1->value() < first; }));
    ExpectFitted();
    // Maximized, it fits again.
    const int small = window_.TrackBar1->value();
    // Maximizing is one more resize that the fit must follow.
    window_.showMaximized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_.TrackBar1->value() > small; }));
    ExpectFitted();

    // Ctrl+0 is 100 % again, and fitting ends.
    PressIn(window_, Qt::Key_0, Qt::ControlModifier);
    EXPECT_FALSE(window_.Fitting());
    EXPECT_FALSE(window_.Fit1->isChecked());
    // Ctrl+0 gives 100 %, so the 300 by 100 picture is shown at its natural size.
    EXPECT_EQ(window_.TrackBar1->value(), 100);
    EXPECT_EQ(window_.Image->size(), QSize(300, 100));
}

TEST_F(PictureFitting, TheFitButtonFitsAndMovingTheScaleEndsFitting) {
    Open(40, 20);
    window_.resize(420, 300);
    // Clicking the tool button triggers its default action, the checkable Fit1, so the button and
    // the menu item share one state.
    ASSERT_EQ(window_.FitButton1->defaultAction(), window_.Fit1);
    EXPECT_EQ(window_.FitButton1->text(), "Fit");
    QTest::mouseClick(window_.FitButton1, Qt::LeftButton);
    EXPECT_TRUE(window_.Fitting());
    ExpectFitted();
    // A small picture is enlarged to fit, as far as 400 %.
    EXPECT_GT(window_.TrackBar1->value(), 100);

    // Setting the track bar's value is enough to end fitting.
    window_.TrackBar1->setValue(150);
    EXPECT_FALSE(window_.Fitting());
    const QSize before = window_.Image->size();
    window_.resize(600, 500);
    // The wait lets any pending resize handling run, so a refit that should not happen would show
    // in the checks below.
    QTest::qWait(20);
    EXPECT_EQ(window_.Image->size(), before);
    EXPECT_EQ(window_.TrackBar1->value(), 150);
}

TEST_F(PictureFitting, ASmallPictureStandsInTheMiddleOfTheView) {
    Open(20, 10);
    window_.resize(400, 300);
    // Waiting for a viewport wider than 300 makes sure the layout has settled before centring is
    // measured.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_.ScrollBox1->viewport()->width() > 300; }));
    // A picture that fits at 100 % is not enlarged until fitting is asked for.
    EXPECT_EQ(window_.TrackBar1->value(), 100);
    EXPECT_EQ(window_.Image->size(), QSize(20, 10));
    ExpectCentred();
    // Centred in a viewport over 300 wide, a 20-pixel image starts at x = (300 - 20) / 2 = 140 or
    // more.
    EXPECT_GT(window_.Image->x(), 100);
}

// --- the picture's menu ---

TEST_F(PictureFitting, TheContextMenuHoldsCopySaveAndTheScales) {
    Open(30, 20);
    QStringList names;
    for (const QAction* action : window_.PictureMenu1->actions())
        names << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
    EXPECT_EQ(names, QStringList({"CopyPicture1", "SavePng1", "|", "ZoomIn1", "ZoomOut1",
                                  "ActualSize1", "Fit1", "|", "NextPicture1", "PreviousPicture1"}));
    EXPECT_EQ(window_.CopyPicture1->text(), "&Copy picture");
    EXPECT_EQ(window_.SavePng1->text(), "&Save as PNG...");
    // A right click on the picture opens it.
    const QPoint at = window_.Image->rect().center();
    // The context menu event is sent straight to the image, at its centre, with the matching
    // global position, as a right click would send it.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, window_.Image->mapToGlobal(at));
    QApplication::sendEvent(window_.Image, &click);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_.PictureMenu1->isVisible(); }));
    // Closing the menu keeps it from lingering into later tests.
    window_.PictureMenu1->close();
}

TEST_F(PictureFitting, CopyPicturePutsThePictureOnTheClipboard) {
    Open(30, 20);
    // At 300 % the image on screen would be 90 by 60, yet the copy must be the 30 by 20 picture
    // itself.
    window_.TrackBar1->setValue(300); // the picture itself, whatever the scale
    // Clearing first keeps an image left by an earlier test from passing the check.
    QApplication::clipboard()->clear();
    window_.CopyPicture1->trigger();
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(30, 20));
    // Every pixel is compared with the gradient written, so a scaled or shifted copy fails at its
    // first differing pixel.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const Rgb want = picture_.At(x, y);
            ASSERT_EQ(copied.pixelColor(x, y), QColor(want.r, want.g, want.b))
                << "at " << x << "," << y;
        }
}

using Answer = std::function<void(QDialog&)>;

class SavePng : public PictureFitting {
protected:
    // Answers the file dialog with a name in the test's folder.
    Answer PickFile(const QString& name) {
        // Checks that the dialog is the window's QFileDialog and keeps the name it offered. Then
        // it points the dialog at the test's folder, types the given name and accepts.
        return [this, name](QDialog& shown) {
            auto* dialog = qobject_cast<QFileDialog*>(&shown);
            ASSERT_NE(dialog, nullptr) << shown.objectName().toStdString();
            EXPECT_EQ(dialog->objectName(), "SavePngDialog1");
            offered_ = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            dialog->setDirectory(QString::fromStdString(dir_.Path().string()));
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
            shown.accept();
        };
    }
    static Answer Press(const char* button) {
        // Expects the replace prompt and clicks the named button, either Skip1 or Replace1.
        return [button](QDialog& shown) {
            EXPECT_EQ(shown.objectName(), "ExistingFile1");
            auto* pressed = shown.findChild<QPushButton*>(QString::fromLatin1(button));
            ASSERT_NE(pressed, nullptr) << button;
            QTest::mouseClick(pressed, Qt::LeftButton);
        };
    }
    void ExpectThePictureIn(const std::string& path) {
        QImage saved;
        // The PNG is decoded and compared pixel by pixel with the picture, whatever scale the
        // window showed.
        ASSERT_TRUE(saved.load(QString::fromStdString(path), "PNG")) << path;
        ASSERT_EQ(saved.size(), QSize(picture_.width, picture_.height));
        for (int y = 0; y < saved.height(); ++y)
            for (int x = 0; x < saved.width(); ++x) {
                const Rgb want = picture_.At(x, y);
                ASSERT_EQ(saved.pixelColor(x, y), QColor(want.r, want.g, want.b))
                    << "at " << x << "," << y;
            }
    }
    // The folder holds only these names: nothing half-written is left.
    void ExpectOnly(const std::vector<std::string>& names) {
        std::vector<std::string> there;
        // The listing is sorted and compared as a whole, so a temporary file left beside the saved
        // one would fail.
        for (const auto& file : std::filesystem::directory_iterator(dir_.Path()))
            there.push_back(file.path().filename().string());
        std::sort(there.begin(), there.end());
        EXPECT_EQ(there, names);
    }

    fixtures::TempDir dir_;
    QString offered_;
};

TEST_F(SavePng, WritesAPngThatDecodesToThePicturesPixels) {
    Open(33, 17, "ROCK.TGA");
    // At 50 % the saved file must still hold the full 33 by 17 picture.
    window_.TrackBar1->setValue(50);
    // The handlers answer the modal dialogs in the order listed. Seen counts the dialogs answered,
    // and Unexpected names any dialog that had no handler.
    ModalAnswers answers({PickFile("rock.png")});
    window_.SavePng1->trigger();
    EXPECT_EQ(answers.Seen(), 1u);
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(',').toStdString();
    // The name offered keeps the entry's base name ROCK and replaces its extension with .png.
    EXPECT_EQ(offered_, "ROCK.png");
    ExpectThePictureIn(dir_.File("rock.png"));
    ExpectOnly({"rock.png"});
}

TEST_F(SavePng, AsksBeforeReplacingAFile) {
    Open(12, 9, "ROCK.TGA");
    fixtures::WriteFileBytes(dir_.File("ROCK.png"), "older");
    {
        // Choosing the existing name brings a second dialog. Skip1 leaves the file with its old
        // bytes, as checked after the block.
        ModalAnswers answers({PickFile("ROCK.png"), Press("Skip1")});
        window_.SavePng1->trigger();
        EXPECT_EQ(answers.Seen(), 2u);
        EXPECT_TRUE(answers.Unexpected().isEmpty());
    }
    EXPECT_EQ(fixtures::ReadFileBytes(dir_.File("ROCK.png")), "older");
    {
        // With Replace1 the same choice overwrites the file with the picture.
        ModalAnswers answers({PickFile("ROCK.png"), Press("Replace1")});
        window_.SavePng1->trigger();
        EXPECT_EQ(answers.Seen(), 2u);
        EXPECT_TRUE(answers.Unexpected().isEmpty());
    }
    ExpectThePictureIn(dir_.File("ROCK.png"));
    ExpectOnly({"ROCK.png"});
}

// An archive this program holds open is never written over: the window says
// why and leaves it as it was.
TEST_F(SavePng, AFileThatCannotBeReplacedIsToldWithItsReason) {
    Open(12, 9, "ROCK.TGA");
    fixtures::PffWriter held;
    held.Add("ONE.TXT", "one").WriteTo(dir_.File("HELD.png"));
    const std::string before = fixtures::ReadFileBytes(dir_.File("HELD.png"));
    tPFFFile reader;
    // The reader opens HELD.png as a PFF archive, so the file is held open by this program when
    // the save tries to replace it.
    reader.Open(dir_.File("HELD.png"));
    QString told;
    // The third dialog is the message box. Its text is read from the label named qt_msgbox_label
    // before the box is dismissed.
    ModalAnswers answers({PickFile("HELD.png"), Press("Replace1"), [&](QDialog& box) {
                              if (auto* label =
                                      box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                                  told = label->text();
                              box.reject();
                          }});
    window_.SavePng1->trigger();
    EXPECT_EQ(answers.Seen(), 3u);
    EXPECT_TRUE(told.startsWith("Cannot save ")) << told.toStdString();
    // The held archive keeps its exact bytes, and no other file is left in the folder.
    EXPECT_EQ(fixtures::ReadFileBytes(dir_.File("HELD.png")), before);
    ExpectOnly({"HELD.png"});
}

} // namespace
} // namespace shx
