// The picture windows fit their picture: the caption names the entry, its
// size and the scale; the window opens sized to the picture within 80 % of
// the screen; Ctrl + wheel and the zoom keys keep the point looked at in
// place; Escape closes.
#include "picture_fixtures.h"
#include "widgets/form_PCXPREVIEW.h"
#include "widgets/form_TGAPREVIEW.h"
#include "widgets/form_jpgpreview.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>

namespace shx {
namespace {

using fixtures::MakePicture;
using fixtures::Packing;
using fixtures::Picture;
using fixtures::Rgb;
using fixtures::RowOrder;
using testing::ModalAnswer;

const QString Dash = QString(QChar(0x2014));
const QString Times = QString(QChar(0x00d7));

// Channels are cast to uint8_t, so they wrap above 255. In a 420-wide picture, x = 420 gives 164.
Picture Plain(int width, int height) {
    return MakePicture(width, height, [](int x, int y) {
        return Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 40};
    });
}

std::string PlainTga(int width, int height) {
    return fixtures::TgaTrueColour(Plain(width, height), Packing::Raw, RowOrder::TopFirst);
}

// For example, Caption("ZOOM.TGA", 400, 300, 125) gives "ZOOM.TGA — 400 × 300 — 125 %", with em
// dashes and a multiplication sign.
QString Caption(const QString& name, int width, int height, int scale) {
    return name + " " + Dash + " " + QString::number(width) + " " + Times + " " +
           QString::number(height) + " " + Dash + " " + QString::number(scale) + " %";
}

// Shows the picture and, while the window is open, runs look; then closes it.
void ShowAndLook(PicturePreviewWindow& window, const std::string& bytes, const std::string& name,
                 const std::function<void(PicturePreviewWindow&)>& look) {
    TMemoryStream stream(bytes);
    bool looked = false;
    // ShowPicture runs the window modally, so the answer does the looking from inside that loop.
    // accept() ends the loop so ShowPicture returns. looked stays false if no loop ran.
    ModalAnswer answer([&](QDialog& dialog) {
        EXPECT_EQ(&dialog, &window);
        // The window must be exposed before look runs, so sizes and geometry are final when
        // measured.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        look(window);
        looked = true;
        window.accept();
    });
    window.ShowPicture(stream, name);
    EXPECT_TRUE(looked) << "the window did not open";
}

QRect FreeArea() {
    // availableGeometry excludes panels and task bars, so the 80 % limit applies to the usable
    // part of the primary screen.
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// --- the caption ---

struct CaptionCase {
    const char* label;
    std::function<std::unique_ptr<PicturePreviewWindow>()> window;
    std::function<std::string(const Picture&)> encode;
    std::string entry; // ANSI bytes
    QString shownName;
};

void PrintTo(const CaptionCase& c, std::ostream* os) {
    *os << c.label;
}

class CaptionNamesThePicture : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionNamesThePicture, ItsSizeAndTheScale) {
    const CaptionCase& c = GetParam();
    // Each case builds its own window, so a scale left by one case never carries into the next.
    auto window = c.window();
    ShowAndLook(*window, c.encode(Plain(64, 48)), c.entry, [&](PicturePreviewWindow& w) {
        EXPECT_EQ(w.windowTitle(), Caption(c.shownName, 64, 48, 100));
        // Moving TrackBar1 alone must update the caption, with no other event in between.
        w.TrackBar1->setValue(250);
        EXPECT_EQ(w.windowTitle(), Caption(c.shownName, 64, 48, 250));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CaptionNamesThePicture,
    ::testing::Values(CaptionCase{"Jpg", [] { return std::make_unique<Tfrm_JPGPREVIEW>(); },
                                  [](const Picture& p) { return fixtures::Jpeg(p, false); },
                                  "TITLE.JPG", "TITLE.JPG"},
                      CaptionCase{"Pcx", [] { return std::make_unique<Tfrm_PCXPREVIEW>(); },
                                  fixtures::Pcx24, "MAP.PCX", "MAP.PCX"},
                      CaptionCase{"AnsiName", [] { return std::make_unique<Tfrm_TGAPREVIEW>(); },
                                  fixtures::TgaRunLength, "caf\xE9.TGA",
                                  QString::fromUtf8("caf\u00e9.TGA")},
                      // Placeholders in a name stay as they are.
                      CaptionCase{"PercentInTheName",
                                  [] { return std::make_unique<Tfrm_TGAPREVIEW>(); },
                                  fixtures::TgaRunLength, "A%2B%1.TGA", "A%2B%1.TGA"},
                      // Without an entry name the window names itself.
                      CaptionCase{"NoName", [] { return std::make_unique<Tfrm_TGAPREVIEW>(); },
                                  fixtures::TgaRunLength, "", "frm_TGAPREVIEW"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PictureFit, TheWindowsKeepTheirObjectNames) {
    EXPECT_EQ(Tfrm_TGAPREVIEW().objectName(), "frm_TGAPREVIEW");
    EXPECT_EQ(Tfrm_PCXPREVIEW().objectName(), "frm_PCXPREVIEW");
    EXPECT_EQ(Tfrm_JPGPREVIEW().objectName(), "frm_JPGPREVIEW");
}

// --- the size it opens at ---

TEST(PictureFit, ASmallPictureOpensAtItsOwnSizeWithNothingToScroll) {
    Tfrm_TGAPREVIEW window;
    ShowAndLook(window, PlainTga(420, 260), "SMALL.TGA", [](PicturePreviewWindow& w) {
        EXPECT_EQ(w.TrackBar1->value(), 100);
        EXPECT_EQ(w.Image->size(), QSize(420, 260));
        // The viewport must be at least the picture's size and at most 20 pixels larger each way,
        // with both scroll maxima at zero.
        const QSize view = w.ScrollBox1->viewport()->size();
        EXPECT_GE(view.width(), 420);
        EXPECT_GE(view.height(), 260);
        // Sized to the picture, not to the screen.
        EXPECT_LE(view.width(), 440);
        EXPECT_LE(view.height(), 280);
        EXPECT_EQ(w.ScrollBox1->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(w.ScrollBox1->verticalScrollBar()->maximum(), 0);
    });
}

struct HugeCase {
    const char* label;
    double widthShare, heightShare; // of the screen's free area
};

void PrintTo(const HugeCase& c, std::ostream* os) {
    *os << c.label;
}

class HugePicture : public ::testing::TestWithParam<HugeCase> {};

TEST_P(HugePicture, OpensWithinEightyPercentOfTheScreenScaledToFit) {
    const QRect free = FreeArea();
    // The picture is sized as a share of the free area. With 1920 by 1040 free, Wide makes a 4800
    // by 520 picture.
    const int width = static_cast<int>(free.width() * GetParam().widthShare);
    const int height = static_cast<int>(free.height() * GetParam().heightShare);
    Tfrm_TGAPREVIEW window;
    ShowAndLook(window, PlainTga(width, height), "HUGE.TGA", [&](PicturePreviewWindow& w) {
        const QRect outer = w.frameGeometry();
        // The extra pixel allows for rounding 80 % of an odd length.
        EXPECT_LE(outer.width(), free.width() * 0.8 + 1);
        EXPECT_LE(outer.height(), free.height() * 0.8 + 1);
        EXPECT_TRUE(free.contains(outer)) << "placed off its screen";
        const int scale = w.TrackBar1->value();
        EXPECT_LT(scale, 100);
        EXPECT_EQ(w.windowTitle(), Caption("HUGE.TGA", width, height, scale));
        EXPECT_EQ(w.Label2->text(), QString::number(scale) + "%");
        EXPECT_EQ(w.Image->size(), QSize(ScaledLength(width, scale), ScaledLength(height, scale)));
        // Scaled down to fit: the whole picture is in view.
        EXPECT_LE(w.Image->width(), w.ScrollBox1->viewport()->width());
        EXPECT_LE(w.Image->height(), w.ScrollBox1->viewport()->height());
        // The largest whole percentage that fits: one more would not.
        const QSize view = w.ScrollBox1->viewport()->size();
        // The scale is the largest that fits: at scale + 1, at least one side is longer than the
        // viewport.
        EXPECT_TRUE(ScaledLength(width, scale + 1) > view.width() ||
                    ScaledLength(height, scale + 1) > view.height());
    });
}

INSTANTIATE_TEST_SUITE_P(PictureFit, HugePicture,
                         ::testing::Values(HugeCase{"Wide", 2.5, 0.5}, HugeCase{"Tall", 0.4, 2.0},
                                           HugeCase{"Both", 1.5, 1.5}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- zooming ---

// The picture's point (in its own pixels) under at, a point of the viewport.
QPointF PictureAt(const PicturePreviewWindow& w, QPointF at) {
    // The Image's offset is subtracted and the result divided by the scale. With Image at (-50,
    // -20) and scale 125, the point (150, 100) gives (160, 96).
    const double scale = w.TrackBar1->value() / 100.0;
    return (at - QPointF(w.Image->pos())) / scale;
}

void WheelOn(QWidget* target, QPointF at, int delta, Qt::KeyboardModifiers modifiers) {
    // angleDelta (0, delta) follows Qt's convention that 120 is one wheel notch. sendEvent
    // delivers the event at once, so the checks that follow see its effect.
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

void ExpectNear(QPointF got, QPointF want, const char* what) {
    // Within one picture pixel: the scroll bars move by whole screen pixels.
    EXPECT_NEAR(got.x(), want.x(), 1.0) << what;
    EXPECT_NEAR(got.y(), want.y(), 1.0) << what;
}

TEST(PictureFit, CtrlWheelZoomsAroundTheMousePointer) {
    Tfrm_TGAPREVIEW window;
    ShowAndLook(window, PlainTga(400, 300), "ZOOM.TGA", [](PicturePreviewWindow& w) {
        ASSERT_EQ(w.TrackBar1->value(), 100);
        QWidget* view = w.ScrollBox1->viewport();
        const QPointF first(150, 100);
        const QPointF looked = PictureAt(w, first);
        WheelOn(view, first, 120, Qt::ControlModifier);
        // Each notch scales by 1.25 and rounds: 100 becomes 125, and then 156.25 becomes 156. A
        // notch back from 156 returns to 125.
        EXPECT_EQ(w.TrackBar1->value(), 125);
        EXPECT_EQ(w.windowTitle(), Caption("ZOOM.TGA", 400, 300, 125));
        ExpectNear(PictureAt(w, first), looked, "after the first notch");

        WheelOn(view, first, 120, Qt::ControlModifier);
        EXPECT_EQ(w.TrackBar1->value(), 156);
        ExpectNear(PictureAt(w, first), looked, "after the second notch");

        // Back out around another point, over the picture itself this time:
        // the picture passes the wheel to the view.
        const QPointF second(260, 170);
        const QPointF other = PictureAt(w, second);
        // mapFrom turns the viewport point into the Image's own coordinates, so the event lands on
        // the picture at the same spot on the screen.
        WheelOn(w.Image, w.Image->mapFrom(view, second.toPoint()), -120, Qt::ControlModifier);
        EXPECT_EQ(w.TrackBar1->value(), 125);
        ExpectNear(PictureAt(w, second), other, "after zooming out");
    });
}

TEST(PictureFit, TheWheelWithoutCtrlScrollsAndKeepsTheScale) {
    Tfrm_TGAPREVIEW window;
    ShowAndLook(window, PlainTga(400, 300), "ZOOM.TGA", [](PicturePreviewWindow& w) {
        // At 300 % the picture overflows the view, so there is room to scroll down. The negative
        // delta must move the vertical bar while the scale stays unchanged.
        w.TrackBar1->setValue(300);
        QWidget* view = w.ScrollBox1->viewport();
        const int before = w.ScrollBox1->verticalScrollBar()->value();
        WheelOn(view, QPointF(50, 50), -120, Qt::NoModifier);
        EXPECT_EQ(w.TrackBar1->value(), 300);
        EXPECT_GT(w.ScrollBox1->verticalScrollBar()->value(), before);
    });
}

TEST(PictureFit, TheScaleStaysBetweenTenAndFourHundredPercent) {
    Tfrm_TGAPREVIEW window;
    ShowAndLook(window, PlainTga(40, 30), "", [](PicturePreviewWindow& w) {
        QWidget* view = w.ScrollBox1->viewport();
        // Twelve notches up from 100 would pass 400, since the seventh is already near 477, so the
        // scale must stop at 400. Twenty notches down pass below 10 and must stop at 10.
        for (int i = 0; i < 12; ++i)
            WheelOn(view, QPointF(10, 10), 120, Qt::ControlModifier);
        EXPECT_EQ(w.TrackBar1->value(), 400);
        for (int i = 0; i < 20; ++i)
            WheelOn(view, QPointF(10, 10), -120, Qt::ControlModifier);
        EXPECT_EQ(w.TrackBar1->value(), 10);
        // A touchpad's small steps still get somewhere.
        WheelOn(view, QPointF(10, 10), 15, Qt::ControlModifier);
        EXPECT_GT(w.TrackBar1->value(), 10);
    });
}

TEST(PictureFit, ZoomKeysKeepThePointInTheMiddleOfTheView) {
    Tfrm_TGAPREVIEW window;
    ShowAndLook(window, PlainTga(400, 300), "KEYS.TGA", [](PicturePreviewWindow& w) {
        // The picture is at 200 % and scrolled, so the middle of the view is not the picture's
        // origin, and a zoom around the wrong point would show.
        w.TrackBar1->setValue(200);
        w.ScrollBox1->horizontalScrollBar()->setValue(130);
        w.ScrollBox1->verticalScrollBar()->setValue(90);
        const QPointF middle = QRectF(w.ScrollBox1->viewport()->rect()).center();
        const QPointF looked = PictureAt(w, middle);
        w.TrackBar1->setFocus();
        QTest::keyClick(w.TrackBar1, Qt::Key_Plus, Qt::ControlModifier);
        EXPECT_EQ(w.TrackBar1->value(), 250);
        ExpectNear(PictureAt(w, middle), looked, "Ctrl++");
        // Ctrl+= zooms in like Ctrl++. 250 × 1.25 = 312.5 gives 313, and Ctrl+- then gives 250
        // again.
        QTest::keyClick(w.TrackBar1, Qt::Key_Equal, Qt::ControlModifier);
        EXPECT_EQ(w.TrackBar1->value(), 313);
        ExpectNear(PictureAt(w, middle), looked, "Ctrl+=");
        QTest::keyClick(w.TrackBar1, Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_EQ(w.TrackBar1->value(), 250);
        ExpectNear(PictureAt(w, middle), looked, "Ctrl+-");
        // Ctrl+0 returns to 100 %, and both the label and the caption follow.
        QTest::keyClick(w.TrackBar1, Qt::Key_0, Qt::ControlModifier);
        EXPECT_EQ(w.TrackBar1->value(), 100);
        EXPECT_EQ(w.Label2->text(), "100%");
        EXPECT_EQ(w.windowTitle(), Caption("KEYS.TGA", 400, 300, 100));
    });
}

// --- closing ---

TEST(PictureFit, EscapeClosesTheWindow) {
    Tfrm_TGAPREVIEW window;
    TMemoryStream stream(PlainTga(50, 40));
    bool pressed = false;
    ModalAnswer answer([&](QDialog& dialog) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        window.TrackBar1->setFocus();
        // Escape must close the window on its own. If it does not, accept() ends the modal loop so
        // ShowPicture returns and the test reports the failure instead of hanging.
        QTest::keyClick(window.TrackBar1, Qt::Key_Escape);
        pressed = true;
        if (window.isVisible()) {
            ADD_FAILURE() << "Escape left the window open";
            window.accept();
        }
    });
    window.ShowPicture(stream, "ESC.TGA");
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(window.isVisible());
    // Rejected shows that Escape closed the window, not the fallback accept().
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

} // namespace
} // namespace shx
