// The picture preview windows, driven as a user drives them: a picture is
// handed to ShowPicture, the window opens modally, the scale moves, Return closes.
#include "picture_fixtures.h"
#include "widgets/form_PCXPREVIEW.h"
#include "widgets/form_TGAPREVIEW.h"
#include "widgets/form_jpgpreview.h"
#include "window_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace shx {
namespace {

using fixtures::MakePicture;
using fixtures::Packing;
using fixtures::Picture;
using fixtures::Rgb;
using fixtures::RowOrder;
using shx::testing::Eventually;
using shx::testing::EventuallyEqual;
using testing::ModalAnswer;

// Red rises from 0 to 255 across the picture, green rises from 0 to 255 down it, and blue stays at
// 90. std::max keeps a one-pixel width or height from dividing by zero. For example, at width 200,
// x = 100 gives 25500 / 199 = 128.
Picture Gradient(int width, int height) {
    return MakePicture(width, height, [=](int x, int y) {
        return Rgb{static_cast<uint8_t>(x * 255 / std::max(1, width - 1)),
                   static_cast<uint8_t>(y * 255 / std::max(1, height - 1)), 90};
    });
}

// The stream is owned by the caller through unique_ptr, so it stays alive for the whole
// ShowPicture call.
std::unique_ptr<TMemoryStream> TgaStream(const Picture& picture) {
    return std::make_unique<TMemoryStream>(
        fixtures::TgaTrueColour(picture, Packing::Raw, RowOrder::TopFirst));
}

// Shows the picture and, while the window is open, runs look; then clicks Return.
void ShowAndLook(PicturePreviewWindow& window, TStream& stream,
                 const std::function<void(PicturePreviewWindow&)>& look) {
    bool looked = false;
    // ShowPicture blocks in the window's modal loop. The answer runs inside that loop, checks the
    // window, and clicks Button2 to accept it, which lets ShowPicture return.
    ModalAnswer answer([&](QDialog& dialog) {
        EXPECT_EQ(&dialog, &window);
        look(window);
        looked = true;
        QTest::mouseClick(window.Button2, Qt::LeftButton);
    });
    window.ShowPicture(stream);
    // If looked is still false, no modal loop ran, so the window never opened.
    EXPECT_TRUE(looked) << "the window did not open";
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());
}

// A 200 by 100 picture must appear at exactly 200 by 100 with the scale at 100%.
TEST(PicturePreview, ShowsThePictureAtItsNaturalSizeUntilReturn) {
    Tfrm_TGAPREVIEW window;
    auto stream = TgaStream(Gradient(200, 100));
    ShowAndLook(window, *stream, [](PicturePreviewWindow& w) {
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.isModal());
        EXPECT_EQ(w.Label2->text(), "100%");
        EXPECT_EQ(w.TrackBar1->value(), 100);
        EXPECT_EQ(w.Image->size(), QSize(200, 100));
        EXPECT_EQ(w.NaturalWidth, 200);
        EXPECT_EQ(w.NaturalHeight, 100);
        // The track bar already stood at 100: no rescale ran.
        EXPECT_FALSE(w.Image->Stretch());
        EXPECT_TRUE(w.Image->AutoSize());
    });
}

// These checks run on windows that were never shown, so they cover only the designed state: titles
// equal to the object names, a scale from 10 to 400 with ticks every 25, and every named child
// present.
TEST(PicturePreview, CaptionsAndControlsAsTheWindowsAreDesigned) {
    Tfrm_TGAPREVIEW tga;
    Tfrm_PCXPREVIEW pcx;
    Tfrm_JPGPREVIEW jpg;
    EXPECT_EQ(tga.windowTitle(), "frm_TGAPREVIEW");
    EXPECT_EQ(pcx.windowTitle(), "frm_PCXPREVIEW");
    EXPECT_EQ(jpg.windowTitle(), "frm_JPGPREVIEW");
    for (PicturePreviewWindow* w :
         {static_cast<PicturePreviewWindow*>(&tga), static_cast<PicturePreviewWindow*>(&pcx),
          static_cast<PicturePreviewWindow*>(&jpg)}) {
        EXPECT_EQ(w->findChild<QPushButton*>("Button2")->text(), "Return");
        EXPECT_EQ(w->findChild<QLabel*>("Label1")->text(), "SCALE");
        EXPECT_EQ(w->findChild<QLabel*>("Label2")->text(), "100%");
        auto* bar = w->findChild<QSlider*>("TrackBar1");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->minimum(), 10);
        EXPECT_EQ(bar->maximum(), 400);
        EXPECT_EQ(bar->tickInterval(), 25);
        EXPECT_NE(w->findChild<QScrollArea*>("ScrollBox1"), nullptr);
        EXPECT_NE(w->findChild<PictureView*>("Image"), nullptr);
        EXPECT_NE(w->findChild<QWidget*>("Panel1"), nullptr);
    }
}

// position is the track bar value. shown and label are the image size and scale text expected
// after the track bar is moved.
struct ScaleCase {
    const char* name;
    int width, height, position;
    QSize shown;
    const char* label;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.name;
}

class ScalesWithTheTrackBar : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScalesWithTheTrackBar, SizeAndLabel) {
    const ScaleCase& c = GetParam();
    Tfrm_TGAPREVIEW window;
    auto stream = TgaStream(Gradient(c.width, c.height));
    ShowAndLook(window, *stream, [&](PicturePreviewWindow& w) {
        w.TrackBar1->setValue(c.position);
        EXPECT_EQ(w.Image->size(), c.shown);
        EXPECT_EQ(w.Label2->text(), c.label);
        EXPECT_TRUE(w.Image->Stretch());
        EXPECT_FALSE(w.Image->AutoSize());
    });
}

// Each expected size is the natural size times position / 100, with halves rounded to even. For
// example, 5 × 0.5 = 2.5 gives 2, 7 × 0.5 = 3.5 gives 4, 1 × 0.5 = 0.5 gives 0, and 3 × 0.33 =
// 0.99 gives 1.
INSTANTIATE_TEST_SUITE_P(
    Positions, ScalesWithTheTrackBar,
    ::testing::Values(ScaleCase{"Enlarged250", 200, 100, 250, {500, 250}, "250%"},
                      ScaleCase{"Shrunk10", 200, 100, 10, {20, 10}, "10%"},
                      ScaleCase{"Largest400", 200, 100, 400, {800, 400}, "400%"},
                      ScaleCase{"HalfOfFiveRoundsToEvenTwo", 5, 5, 50, {2, 2}, "50%"},
                      ScaleCase{"HalfOfSevenRoundsToEvenFour", 7, 3, 50, {4, 2}, "50%"},
                      ScaleCase{"HalfOfOneIsZero", 1, 1, 50, {0, 0}, "50%"},
                      ScaleCase{"ThirtyThreeOfThree", 3, 300, 33, {1, 99}, "33%"}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

// The picture is 40 by 20. End takes the slider to its maximum of 400, giving 160 by 80; Home
// takes it to its minimum of 10, giving 4 by 2.
TEST(PicturePreview, KeyboardMovesTheScale) {
    Tfrm_TGAPREVIEW window;
    auto stream = TgaStream(Gradient(40, 20));
    ShowAndLook(window, *stream, [](PicturePreviewWindow& w) {
        w.TrackBar1->setFocus();
        QTest::keyClick(w.TrackBar1, Qt::Key_End);
        EXPECT_EQ(w.Label2->text(), "400%");
        EXPECT_EQ(w.Image->size(), QSize(160, 80));
        QTest::keyClick(w.TrackBar1, Qt::Key_Home);
        EXPECT_EQ(w.Label2->text(), "10%");
        EXPECT_EQ(w.Image->size(), QSize(4, 2));
    });
}

// The scale left at 300% survives hiding the window, but the next ShowPicture must reset it to
// 100% and use the new picture's own size.
TEST(PicturePreview, SecondPictureAfterThreeHundredPercentOpensAtItsNaturalSize) {
    Tfrm_TGAPREVIEW window;
    auto first = TgaStream(Gradient(200, 100));
    ShowAndLook(window, *first, [](PicturePreviewWindow& w) { w.TrackBar1->setValue(300); });
    EXPECT_EQ(window.Label2->text(), "300%"); // kept while hidden
    auto second = TgaStream(Gradient(30, 70));
    ShowAndLook(window, *second, [](PicturePreviewWindow& w) {
        EXPECT_EQ(w.Label2->text(), "100%");
        EXPECT_EQ(w.TrackBar1->value(), 100);
        EXPECT_EQ(w.Image->size(), QSize(30, 70));
        EXPECT_EQ(w.NaturalWidth, 30);
        EXPECT_EQ(w.NaturalHeight, 70);
    });
}

// The window reads from the stream's position and leaves the stream to its owner.
TEST(PicturePreview, ReadsFromTheStreamsPosition) {
    Tfrm_TGAPREVIEW window;
    // The four-byte "HEAD" prefix comes before the picture, and position 4 skips exactly that
    // prefix. The bottom-first row order also checks that the window honours the descriptor bit.
    TMemoryStream stream(
        "HEAD" + fixtures::TgaTrueColour(Gradient(12, 8), Packing::Raw, RowOrder::BottomFirst));
    stream.SetPosition(4);
    ShowAndLook(window, stream,
                [](PicturePreviewWindow& w) { EXPECT_EQ(w.Image->size(), QSize(12, 8)); });
}

std::string UnknownTgaType() {
    std::string bytes = fixtures::TgaTrueColour(Gradient(4, 4), Packing::Raw, RowOrder::TopFirst);
    // Byte 2 is the TGA image type. Value 42 is not one of the types the fixtures write.
    bytes[2] = 42;
    return bytes;
}

// messageStart is a prefix of the expected error message. rfind with position 0 returns 0 only
// when the message starts with it.
struct BadPictureCase {
    const char* name;
    std::string bytes;
    const char* messageStart;
};

void PrintTo(const BadPictureCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusesBadPictures : public ::testing::TestWithParam<BadPictureCase> {};

TEST_P(RefusesBadPictures, WithTheErrorAndWithoutOpening) {
    Tfrm_TGAPREVIEW window;
    auto good = TgaStream(Gradient(50, 40));
    // A good picture is first left at 250%, so the later check shows that the refused picture
    // still put the label back to 100%.
    ShowAndLook(window, *good, [](PicturePreviewWindow& w) { w.TrackBar1->setValue(250); });

    TMemoryStream bad(GetParam().bytes);
    // Any window that opens by mistake is rejected at once, so the test reports a failure instead
    // of blocking in a modal loop.
    ModalAnswer unexpected([](QDialog& dialog) { dialog.reject(); });
    try {
        window.ShowPicture(bad);
        ADD_FAILURE() << "a bad picture was shown";
    } catch (const EInvalidGraphic& error) {
        EXPECT_EQ(error.Message().rfind(GetParam().messageStart, 0), 0u) << error.Message();
    }
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.Label2->text(), "100%");
    // A window that had opened would have run its modal loop, and been answered, by now.
    EXPECT_FALSE(unexpected.Seen());
}

// The oversized case holds only a header declaring 20000 by 20000 pixels, so it is refused by its
// size and not by its data.
INSTANTIATE_TEST_SUITE_P(
    Pictures, RefusesBadPictures,
    ::testing::Values(BadPictureCase{"Undecodable", UnknownTgaType(),
                                     "Cannot decode the TGA picture: "},
                      BadPictureCase{"OversizedHeader", fixtures::TgaHeaderOnly(20000, 20000),
                                     "Cannot show a TGA picture of 20000 by 20000 pixels"}),
    [](const ::testing::TestParamInfo<BadPictureCase>& info) {
        return std::string(info.param.name);
    });

// Each window reads its own format.
struct FormatCase {
    const char* name;
    std::function<std::unique_ptr<PicturePreviewWindow>()> window;
    std::function<std::string(const Picture&)> encode;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class OpensItsFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(OpensItsFormat, AtNaturalSize) {
    auto window = GetParam().window();
    TMemoryStream stream(GetParam().encode(Gradient(48, 32)));
    ShowAndLook(*window, stream, [](PicturePreviewWindow& w) {
        EXPECT_EQ(w.Image->size(), QSize(48, 32));
        // Both the shown widget and the picture it holds must have the natural 48 by 32 size.
        EXPECT_EQ(w.Image->Picture().size(), QSize(48, 32));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Windows, OpensItsFormat,
    ::testing::Values(FormatCase{"Tga", [] { return std::make_unique<Tfrm_TGAPREVIEW>(); },
                                 fixtures::TgaRunLength},
                      FormatCase{"Pcx", [] { return std::make_unique<Tfrm_PCXPREVIEW>(); },
                                 fixtures::Pcx24},
                      FormatCase{"Jpg", [] { return std::make_unique<Tfrm_JPGPREVIEW>(); },
                                 [](const Picture& p) { return fixtures::Jpeg(p, false); }}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// The terrain chooser shows a colour map modally in the program's TGA window.
// While that window shows a picture from the browser (without blocking), the
// map opens in another window of its class, and the browser's picture stays.
TEST(PicturePreview, AModalShowingLeavesAnOpenWindowsPictureAsItIs) {
    // The window is first shown without blocking, through LoadPicture and ShowInFront. The later
    // modal ShowPicture must then be handled by a different dialog of the same class and object
    // name, holding the 30 by 70 map. The open window must keep its 40 by 20 picture, its
    // non-modal state and a title that starts with OPEN.TGA.
    Tfrm_TGAPREVIEW window;
    auto open = TgaStream(Gradient(40, 20));
    window.LoadPicture(*open, "OPEN.TGA");
    window.ShowInFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QDialog* shown = nullptr;
    QSize size;
    ModalAnswer answer([&](QDialog& dialog) {
        shown = &dialog;
        EXPECT_NE(qobject_cast<Tfrm_TGAPREVIEW*>(&dialog), nullptr);
        EXPECT_EQ(dialog.objectName(), "frm_TGAPREVIEW");
        if (auto* preview = qobject_cast<PicturePreviewWindow*>(&dialog))
            size = preview->Image->size();
        dialog.accept();
    });
    auto map = TgaStream(Gradient(30, 70));
    window.ShowPicture(*map, "MAP.TGA");
    EXPECT_TRUE(answer.Seen());
    EXPECT_NE(shown, &window);
    EXPECT_EQ(size, QSize(30, 70));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isModal());
    EXPECT_EQ(window.Image->size(), QSize(40, 20));
    EXPECT_TRUE(window.windowTitle().startsWith("OPEN.TGA")) << window.windowTitle().toStdString();
}

// The JPEG bytes must make the PCX window throw before it opens.
TEST(PicturePreview, PcxWindowRefusesAJpeg) {
    Tfrm_PCXPREVIEW window;
    TMemoryStream stream(fixtures::Jpeg(Gradient(48, 32), false));
    EXPECT_THROW(window.ShowPicture(stream), EInvalidGraphic);
    EXPECT_FALSE(window.isVisible());
}

// Four colours in a 2 by 2 picture, each a 4 by 4 square at 400 %.
TEST(PicturePreview, PaintsTheEnlargedPictureFromTheOnePictureInMemory) {
    const Picture picture = MakePicture(2, 2, [](int x, int y) {
        // The colour index is y * 2 + x, so red is top left, green top right, blue bottom left and
        // yellow bottom right.
        static const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
        return colours[y * 2 + x];
    });
    Tfrm_TGAPREVIEW window;
    auto stream = TgaStream(picture);
    ShowAndLook(window, *stream, [&](PicturePreviewWindow& w) {
        // The address of the decoded pixels is taken before scaling, so the comparison after
        // scaling proves that the same buffer is painted.
        const uchar* pixels = w.Image->Picture().constBits();
        w.TrackBar1->setValue(400);
        ASSERT_EQ(w.Image->size(), QSize(8, 8));
        // Still the decoded picture, not an enlarged copy.
        EXPECT_EQ(w.Image->Picture().constBits(), pixels);
        EXPECT_EQ(w.Image->Picture().size(), QSize(2, 2));
        const QImage shown = w.Image->grab().toImage();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // At 400% each source pixel covers a 4 by 4 block, so dividing by 4 finds the
                // source pixel behind any shown one. For example, shown pixel (5, 2) comes from
                // source (1, 0).
                const Rgb want = picture.At(x / 4, y / 4);
                EXPECT_EQ(shown.pixelColor(x, y), QColor(want.r, want.g, want.b))
                    << "at " << x << "," << y;
            }
    });
}

TEST(PicturePreview, LargePictureScrollsAndThePanelStaysAtTheBottom) {
    Tfrm_TGAPREVIEW window;
    auto stream = TgaStream(Gradient(300, 200));
    ShowAndLook(window, *stream, [](PicturePreviewWindow& w) {
        // At 400% the 300 by 200 picture becomes 1200 by 800. That is larger than the scroll box,
        // so both scroll bars must gain a range, which is polled because the layout updates
        // through the event loop.
        w.TrackBar1->setValue(400);
        EXPECT_TRUE(Eventually([&] { return w.ScrollBox1->horizontalScrollBar()->maximum() > 0; }));
        EXPECT_TRUE(Eventually([&] { return w.ScrollBox1->verticalScrollBar()->maximum() > 0; }));
        w.resize(700, 500);
        // geometry().bottom() is inclusive, so a panel flush with the bottom edge ends at height -
        // 1.
        EXPECT_TRUE(EventuallyEqual([&] { return w.Panel1->geometry().bottom(); }, w.height() - 1));
        EXPECT_EQ(w.Panel1->width(), w.width());
        EXPECT_GT(w.ScrollBox1->height(), 400);
    });
}

} // namespace
} // namespace shx
