// The browser's double click and Enter on a row, as a user gives them: sounds
// play, pictures open in their preview window (beside the browser, which
// they do not block), collections in their viewer.
#include "browser/form_about_pffbrowser.h"
#include "browser/form_pffbrowser.h"
#include "core/entry_listing.h"
#include "format_writers.h"
#include "picture_fixtures.h"
#include "platform/application.h"
#include "shell/program.h"
#include "sound/form_PWFedit.h"
#include "sound_test_support.h"
#include "widgets/form_PCXPREVIEW.h"
#include "widgets/form_TGAPREVIEW.h"
#include "widgets/form_jpgpreview.h"
#include "widgets/picture_windows.h"
#include "window_test_support.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace shx {
namespace {

using fixtures::MakePicture;
using fixtures::Picture;
using fixtures::Rgb;
using testing::ModalAnswer;

// Each channel is cast to uint8_t, so it wraps above 255. In the 1024-wide picture, x = 60 gives
// 300, which is stored as 44, so large pictures repeat the gradient.
Picture Steps(int width, int height) {
    return MakePicture(width, height, [](int x, int y) {
        return Rgb{static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 5), 128};
    });
}

class ViewerDispatch : public ::testing::Test {
protected:
    // The same bytes for every test, made once: the pictures take a while to
    // make in the sanitized build.
    static const std::string& MainArchiveBytes() {
        // A function-local static is built on the first call only. Every later test gets the same
        // archive bytes without encoding the pictures again.
        static const std::string bytes = [] {
            fixtures::PffWriter main;
            main.Add("TONE.WAV", fixtures::WaveTone(440, 0.1))
                .Add("PIC.TGA", fixtures::TgaRunLength(Steps(40, 30)))
                .Add("PIC.PCX", fixtures::Pcx24(Steps(30, 20)))
                .Add("PIC.JPG", fixtures::Jpeg(Steps(24, 16), false))
                .Add("SFX.PWF", fixtures::PwfFile({{"ONE.WAV", fixtures::WaveTone(300, 0.05)},
                                                   {"TWO.WAV", fixtures::WaveTone(500, 0.05)}}))
                .Add("TEXT.DBF", "sound texts")
                .Add("SCAN.TIF", "II*\0")
                .Add("README", "plain file")
                .Add("GAP.TGA", std::string(64, '\0'), 1) // empty space: not a picture
                .Add("SAME.TGA", fixtures::TgaRaw(Steps(10, 10)))
                .Add("BROKEN.TGA", fixtures::TgaHeaderOnly(40000, 40000))
                // Two entries of each name: each row opens its own.
                .Add("TWIN.TGA", fixtures::TgaRaw(Steps(12, 6)))
                .Add("TWIN.TGA", fixtures::TgaRaw(Steps(7, 9)))
                .Add("TWIN.WAV", "not a sound")
                .Add("TWIN.WAV", fixtures::WaveTone(600, 0.05))
                .Add("TWIN.PWF", fixtures::PwfFile({{"ONE.WAV", fixtures::WaveTone(300, 0.05)}}))
                .Add("TWIN.PWF", fixtures::PwfFile({{"A.WAV", fixtures::WaveTone(300, 0.05)},
                                                    {"B.WAV", fixtures::WaveTone(400, 0.05)},
                                                    {"C.WAV", fixtures::WaveTone(500, 0.05)}}))
                // A header claiming 1024 by 1024 pixels with 3 KB of them.
                .Add("CUT.TGA", fixtures::TgaRaw(Steps(1024, 1024)).substr(0, 3000));
            // Build returns the whole archive as bytes. SetUp writes them to a file, because the
            // browser reads archives from disk.
            return main.Build();
        }();
        return bytes;
    }

    void SetUp() override {
        // Each test writes its own copy into its own temporary directory. A test that closes or
        // alters an archive therefore leaves the others untouched.
        fixtures::WriteFileBytes(dir_.File("SHvg.PFF"), MainArchiveBytes());
        fixtures::PffWriter terrain;
        terrain.Add("SAME.TGA", fixtures::TgaRaw(Steps(20, 5)));
        terrain.WriteTo(dir_.File("TERRAINS.PFF"));
        mainArchive_.Open(dir_.File("SHvg.PFF"));
        terrainArchive_.Open(dir_.File("TERRAINS.PFF"));
        // A FatCount above zero shows that both archives opened and have entries before the
        // browser is pointed at them.
        ASSERT_GT(mainArchive_.FatCount, 0u);
        ASSERT_GT(terrainArchive_.FatCount, 0u);

        browser_.MainArchive = &mainArchive_;
        browser_.TerrainArchive = &terrainArchive_;
        browser_.RegisterViewer(EntryViewer::Sound, SoundPlayer());
        // The three fixed preview windows become the bases of the PictureWindows. When a base is
        // already showing a picture, another picture of that kind goes to an extra window; the
        // side-by-side test below relies on this.
        for (PicturePreviewWindow* base :
             {static_cast<PicturePreviewWindow*>(&tga_), static_cast<PicturePreviewWindow*>(&pcx_),
              static_cast<PicturePreviewWindow*>(&jpg_)})
            pictures_.AddBase(*base);
        browser_.RegisterViewer(EntryViewer::TargaPicture,
                                PictureViewer(pictures_, PictureFormat::Targa));
        browser_.RegisterViewer(EntryViewer::PcxPicture,
                                PictureViewer(pictures_, PictureFormat::Pcx));
        browser_.RegisterViewer(EntryViewer::JpegPicture,
                                PictureViewer(pictures_, PictureFormat::Jpeg));
        browser_.RegisterViewer(EntryViewer::SoundCollection, SoundCollectionViewer(pwfedit_));
        // The about box must be attached for the Help menu test, which expects it to run as a
        // modal dialog.
        browser_.frm_about_pffbrowser = &about_;
        browser_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser_));
        // The main archive adds 18 entries, counting both TWIN entries of each kind and the empty
        // space. The terrain archive adds one SAME.TGA, which makes 19 rows.
        ASSERT_EQ(browser_.RowCount(), 19);
        // Reported errors are collected in errors_ rather than shown, so tests can assert on them.
        // The sink's lambda captures this.
        previousSink_ = SetErrorReportSink([this](const QString& m) { errors_ << m; });
    }

    // The previous sink is restored here. Otherwise a later report would write into the errors_ of
    // a fixture that has already been destroyed.
    void TearDown() override { SetErrorReportSink(previousSink_); }

    // The nth (from 0) row of that name and source, in list order.
    int RowOf(const std::string& name, const std::string& source = "SHVG", int nth = 0) {
        // nth is decremented only for rows that match both name and source, because &&
        // short-circuits. With nth = 1, the first match tests 1 == 0 and fails, and the second
        // tests 0 == 0 and returns.
        for (int row = 0; row < browser_.RowCount(); ++row)
            if (browser_.RowText(row, ColName) == name && browser_.RowText(row, ColPFF) == source &&
                nth-- == 0)
                return row;
        ADD_FAILURE() << "no row " << name << " from " << source;
        return -1;
    }

    void Select(std::initializer_list<int> rows) {
        QItemSelectionModel* selection = browser_.ListView1->selectionModel();
        // The selection is cleared first, so only the given rows end up selected. The Rows flag
        // selects whole rows, as a click does.
        selection->clearSelection();
        for (int row : rows)
            selection->select(browser_.ListView1->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    void DoubleClickRow(int row) {
        const QModelIndex index = browser_.ListView1->model()->index(row, 0);
        // scrollTo must come before visualRect. For a row that is scrolled out of view, visualRect
        // would give a rectangle outside the viewport, and the clicks would miss the row.
        browser_.ListView1->scrollTo(index);
        const QPoint at = browser_.ListView1->visualRect(index).center();
        // The single click first makes the row current and selected, as the first press of a
        // user's double click would. The double click then comes at the same point.
        QTest::mouseClick(browser_.ListView1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(browser_.ListView1->viewport(), Qt::LeftButton, {}, at);
    }

    void PressEnter() {
        // Focus is set first so the key reaches the list as it would from a user working in it.
        browser_.ListView1->setFocus();
        QTest::keyClick(browser_.ListView1, Qt::Key_Return);
    }

    // The one picture window open; null (and a failure) for none or several.
    PicturePreviewWindow* OnlyPictureWindow() {
        const std::vector<PicturePreviewWindow*> open = pictures_.OpenWindows();
        // EXPECT rather than ASSERT, so the helper can still return. Callers ASSERT that the
        // result is not null.
        EXPECT_EQ(open.size(), 1u);
        return open.size() == 1 ? open.front() : nullptr;
    }

    // Closes every picture window, as its Return button does, and lets the
    // windows made for the occasion go.
    void CloseThePictureWindows() {
        for (PicturePreviewWindow* window : pictures_.OpenWindows())
            QTest::mouseClick(window->Button2, Qt::LeftButton);
        // Extra windows go away through event processing after their Return button is clicked, so
        // the count is polled until it reaches zero.
        EXPECT_TRUE(QTest::qWaitFor([this] { return pictures_.ExtraWindows() == 0; }));
    }

    fixtures::TempDir dir_;
    tPFFFile mainArchive_;
    tPFFFile terrainArchive_;
    Tfrm_TGAPREVIEW tga_;
    Tfrm_PCXPREVIEW pcx_;
    Tfrm_JPGPREVIEW jpg_;
    PictureWindows pictures_;
    Tfrm_pwfedit pwfedit_;
    Tfrm_about_pffbrowser about_;
    // browser_ is declared after the archives and windows it points to. Members are destroyed in
    // reverse order, so the browser goes first, while everything it refers to still exists.
    Tfrm_pffbrowser browser_;
    QStringList errors_;
    ErrorReportSink previousSink_;
};

// --- pictures ---

struct PictureCase {
    const char* name;
    const char* entry;
    const char* source;
    int nth;            // which row of that name
    const char* window; // the preview window's object name
    QSize size;
};

// PrintTo lets gtest name a case by its label in failure messages instead of dumping the struct's
// bytes.
void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

class OpensPictures : public ViewerDispatch, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(OpensPictures, InTheirPreviewWindowOnDoubleClickAndEnter) {
    const PictureCase& c = GetParam();
    // Each case runs twice on one fixture, first by double click and then by Enter. The windows
    // are closed between the passes, so OnlyPictureWindow finds exactly one window each time.
    for (bool enter : {false, true}) {
        SCOPED_TRACE(enter ? "Enter" : "double click");
        // Any modal dialog that appears is rejected at once, so the test cannot hang in its loop.
        // Seen then shows that one appeared.
        ModalAnswer unexpected([](QDialog& dialog) { dialog.reject(); });
        const int row = RowOf(c.entry, c.source, c.nth);
        if (enter) {
            Select({row});
            PressEnter();
        } else {
            DoubleClickRow(row);
        }
        PicturePreviewWindow* window = OnlyPictureWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isModal());
        // The preview windows are modeless, so no widget may be the active modal one while a
        // picture is shown.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(window->objectName(), c.window);
        // Image is shown at 100 %, so its size equals the picture's own size from the case.
        EXPECT_EQ(window->Image->size(), c.size);
        // The caption names the row's entry: "PIC.TGA — 40 × 30 — 100 %".
        const QString caption = window->windowTitle();
        EXPECT_TRUE(caption.startsWith(QString::fromLatin1(c.entry) + QStringLiteral(" \u2014 ")))
            << caption.toStdString();
        CloseThePictureWindows();
        EXPECT_FALSE(unexpected.Seen());
    }
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// The SAME.TGA cases tell the two archives apart by the source column. The TWIN.TGA cases tell two
// rows of one name apart by nth. The sizes differ in each pair, so a wrong entry shows up as a
// wrong size.
INSTANTIATE_TEST_SUITE_P(
    Rows, OpensPictures,
    ::testing::Values(
        PictureCase{"Targa", "PIC.TGA", "SHVG", 0, "frm_TGAPREVIEW", {40, 30}},
        PictureCase{"Pcx", "PIC.PCX", "SHVG", 0, "frm_PCXPREVIEW", {30, 20}},
        PictureCase{"Jpg", "PIC.JPG", "SHVG", 0, "frm_JPGPREVIEW", {24, 16}},
        PictureCase{
            "MainArchivesOfTwoSameNames", "SAME.TGA", "SHVG", 0, "frm_TGAPREVIEW", {10, 10}},
        PictureCase{
            "TerrainArchivesOfTwoSameNames", "SAME.TGA", "TERRAINS", 0, "frm_TGAPREVIEW", {20, 5}},
        PictureCase{"FirstOfTwoRowsOfOneName", "TWIN.TGA", "SHVG", 0, "frm_TGAPREVIEW", {12, 6}},
        PictureCase{"SecondOfTwoRowsOfOneName", "TWIN.TGA", "SHVG", 1, "frm_TGAPREVIEW", {7, 9}}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// --- rows that open nothing ---

// Each says so in the status bar: a kind the desktop may take is offered to it.
struct NothingCase {
    const char* entry;
    const char* said;
};

void PrintTo(const NothingCase& c, std::ostream* os) {
    *os << c.entry;
}

class OpensNothing : public ViewerDispatch, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(OpensNothing, ForItsTypeAndSaysSo) {
    ModalAnswer unexpected([](QDialog& dialog) { dialog.reject(); });
    for (bool enter : {false, true}) {
        SCOPED_TRACE(enter ? "Enter" : "double click");
        // The message is cleared before each pass, so the text checked below must come from this
        // pass.
        browser_.StatusBar1->clearMessage();
        if (enter) {
            Select({RowOf(GetParam().entry)});
            PressEnter();
        } else {
            DoubleClickRow(RowOf(GetParam().entry));
        }
        EXPECT_EQ(browser_.StatusBar1->currentMessage(), GetParam().said);
    }
    // A window that had opened would have run its modal loop, and been answered, by now.
    EXPECT_FALSE(unexpected.Seen());
    EXPECT_TRUE(pictures_.OpenWindows().empty());
    EXPECT_TRUE(errors_.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Types, OpensNothing,
    ::testing::Values(
        NothingCase{"TEXT.DBF", "TEXT.DBF has no viewer here: Open with... (Shift+Enter) opens a "
                                "copy with the desktop's program for its type"},
        NothingCase{"SCAN.TIF", "SCAN.TIF has no viewer here: Open with... (Shift+Enter) opens a "
                                "copy with the desktop's program for its type"},
        NothingCase{"README", "README has no viewer here. Only pictures, sounds, text and the "
                              "game's data files are handed to other programs"},
        NothingCase{"<Empty space>", "Empty space is not an entry"}),
    [](const ::testing::TestParamInfo<NothingCase>& info) {
        // Only letters and digits are kept, because gtest names allow no dots, spaces or brackets.
        // "<Empty space>" becomes "Emptyspace", and "TEXT.DBF" becomes "TEXTDBF".
        std::string name;
        // The char is cast to unsigned char because passing a negative char to std::isalnum is
        // undefined behaviour.
        for (char ch : std::string(info.param.entry))
            if (std::isalnum(static_cast<unsigned char>(ch)))
                name += ch;
        return name;
    });

TEST_F(ViewerDispatch, NoSelectedAndNoCurrentRowOpensNothing) {
    // clear() drops both the selection and the current index, so the handler has no row to fall
    // back on.
    browser_.ListView1->selectionModel()->clear();
    ModalAnswer unexpected([](QDialog& dialog) { dialog.reject(); });
    // The handler is called directly. Any click on the viewport would make a row current and
    // defeat the point of the test.
    browser_.ListView1DblClick();
    EXPECT_FALSE(unexpected.Seen());
    EXPECT_TRUE(pictures_.OpenWindows().empty());
    // Opening nothing leaves the status bar empty as well; only rows that cannot be viewed leave a
    // message.
    EXPECT_TRUE(browser_.StatusBar1->currentMessage().isEmpty());
    EXPECT_TRUE(errors_.isEmpty());
}

// A row can be current without being selected (after Ctrl+Space, or a click
// that unselected it): Enter opens it all the same.
TEST_F(ViewerDispatch, EnterOpensTheCurrentRowWhenNoneIsSelected) {
    // Passing the Clear flag to setCurrentIndex moves the current index to PIC.PCX and empties the
    // selection. That is the state the ASSERT below confirms.
    browser_.ListView1->selectionModel()->setCurrentIndex(
        browser_.ListView1->model()->index(RowOf("PIC.PCX"), 0), QItemSelectionModel::Clear);
    ASSERT_TRUE(browser_.SelectedRows().empty());
    PressEnter();
    PicturePreviewWindow* window = OnlyPictureWindow();
    ASSERT_NE(window, nullptr);
    // pcx_ is the PCX base window, so this also shows that no extra window was made when the base
    // was free.
    EXPECT_EQ(window, &pcx_);
}

// As a user finds a picture: Ctrl+F, a pattern, Return to go to the list,
// Return to open what the filter found first.
TEST_F(ViewerDispatch, AfterAFilterEnterOpensTheFirstMatch) {
    // The lower-case pattern still matches the TWIN.TGA rows, and "twin.t" rules out TWIN.WAV and
    // TWIN.PWF. Return in the find box must move focus to the list.
    QTest::keyClick(&browser_, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(browser_.FindEdit1, "twin.t");
    QTest::keyClick(browser_.FindEdit1, Qt::Key_Return);
    ASSERT_TRUE(browser_.ListView1->hasFocus());
    QTest::keyClick(browser_.ListView1, Qt::Key_Return);
    PicturePreviewWindow* window = OnlyPictureWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window, &tga_);
    EXPECT_EQ(window->Image->size(), QSize(12, 6)); // the first of the two TWIN.TGA
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// A picture whose data ends early shows what was decoded, and says so.
TEST_F(ViewerDispatch, APictureWhoseDataEndsEarlyShowsAndSaysItIsIncomplete) {
    DoubleClickRow(RowOf("CUT.TGA"));
    PicturePreviewWindow* cut = OnlyPictureWindow();
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(cut->Incomplete1->isVisible());
    // NaturalWidth and NaturalHeight keep the 1024 by 1024 size from the header, even though the
    // entry stops after 3000 bytes.
    EXPECT_EQ(QSize(cut->NaturalWidth, cut->NaturalHeight), QSize(1024, 1024));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
    CloseThePictureWindows();

    // tga_ is reused after CloseThePictureWindows hid it. A whole picture must therefore hide the
    // incomplete mark that the cut picture left.
    DoubleClickRow(RowOf("PIC.TGA"));
    PicturePreviewWindow* whole = OnlyPictureWindow();
    ASSERT_NE(whole, nullptr);
    EXPECT_FALSE(whole->Incomplete1->isVisible());
}

TEST_F(ViewerDispatch, SeveralSelectedRowsViewTheFirstInListOrder) {
    const int pcx = RowOf("PIC.PCX");
    const int jpg = RowOf("PIC.JPG");
    // The rows are selected in reverse list order, so the opened window shows that list order
    // decides, not selection order.
    Select({std::max(pcx, jpg), std::min(pcx, jpg)});
    PressEnter();
    PicturePreviewWindow* window = OnlyPictureWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), pcx < jpg ? "frm_PCXPREVIEW" : "frm_JPGPREVIEW");
}

TEST_F(ViewerDispatch, EntryGoneSinceTheListingReportsAndOpensNothing) {
    const int row = RowOf("PIC.TGA");
    // The row was listed before the archive was closed. The browser still shows it, but the entry
    // can no longer be read from the archive.
    mainArchive_.Close();
    ModalAnswer unexpected([](QDialog& dialog) { dialog.reject(); });
    Select({row});
    PressEnter();
    EXPECT_FALSE(unexpected.Seen());
    EXPECT_TRUE(pictures_.OpenWindows().empty());
    // Exactly one error is reported, with this text.
    EXPECT_EQ(errors_, QStringList{"Did not find sourcefile in base PFF file"});
}

TEST_F(ViewerDispatch, OversizedPictureReportsAndOpensNothing) {
    ModalAnswer unexpected([](QDialog& dialog) { dialog.reject(); });
    Select({RowOf("BROKEN.TGA")});
    PressEnter();
    EXPECT_FALSE(unexpected.Seen());
    ASSERT_EQ(errors_.size(), 1);
    // The header claims 40000 by 40000 pixels. The viewer reports this and refuses before showing
    // anything, so tga_ stays hidden.
    EXPECT_TRUE(errors_[0].startsWith("Cannot show a TGA picture of 40000 by 40000 pixels"))
        << errors_[0].toStdString();
    EXPECT_FALSE(tga_.isVisible());
    EXPECT_TRUE(pictures_.OpenWindows().empty());
}

// Two pictures open two windows, both beside the browser, which takes its
// commands meanwhile; the same entry again comes to the front instead of a
// third window, and a window closed goes.
TEST_F(ViewerDispatch, PicturesOpenSideBySideWithoutBlockingTheBrowser) {
    ModalAnswer unexpected([](QDialog& dialog) { dialog.reject(); });
    DoubleClickRow(RowOf("PIC.TGA"));
    // SAME.TGA comes from SHVG here, the default source. tga_ already shows PIC.TGA, so this
    // picture must go to an extra window.
    DoubleClickRow(RowOf("SAME.TGA"));
    std::vector<PicturePreviewWindow*> open = pictures_.OpenWindows();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0], &tga_);
    PicturePreviewWindow* second = open[1];
    // dynamic_cast shows that the extra window has the same class as the TGA base, not just the
    // same object name.
    EXPECT_NE(dynamic_cast<Tfrm_TGAPREVIEW*>(second), nullptr);
    EXPECT_EQ(second->objectName(), "frm_TGAPREVIEW");
    EXPECT_EQ(tga_.Image->size(), QSize(40, 30));
    EXPECT_EQ(second->Image->size(), QSize(10, 10));
    for (PicturePreviewWindow* window : open) {
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isModal());
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(pictures_.ExtraWindows(), 1);

    // The browser still works: a third kind opens in its own window.
    Select({RowOf("PIC.JPG")});
    PressEnter();
    EXPECT_TRUE(jpg_.isVisible());
    // The first picture again: its window, not a new one.
    DoubleClickRow(RowOf("PIC.TGA"));
    // Opening PIC.TGA again brings tga_ forward, so the open windows stay at tga_, the extra one
    // and jpg_: three in all, with one extra.
    EXPECT_EQ(pictures_.OpenWindows().size(), 3u);
    EXPECT_EQ(pictures_.ExtraWindows(), 1);

    // The QPointer becomes null when the window is deleted, which shows the extra window is
    // destroyed on close and not merely hidden.
    QPointer<PicturePreviewWindow> made(second);
    second->activateWindow();
    // The window must be active before Escape is sent, so the key reaches it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(second));
    QTest::keyClick(second, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return made.isNull(); }));
    EXPECT_EQ(pictures_.ExtraWindows(), 0);
    // The program's own window stays, hidden when closed, for the next picture.
    QTest::mouseClick(tga_.Button2, Qt::LeftButton);
    EXPECT_FALSE(tga_.isVisible());
    // With tga_ free again, the next Targa picture reuses it, so no extra window is made.
    Select({RowOf("SAME.TGA")});
    PressEnter();
    EXPECT_TRUE(tga_.isVisible());
    EXPECT_EQ(tga_.Image->size(), QSize(10, 10));
    EXPECT_EQ(pictures_.ExtraWindows(), 0);
    EXPECT_FALSE(unexpected.Seen());
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// --- sounds ---

TEST_F(ViewerDispatch, WaveRowPlaysItsSound) {
    // The recorder is created before the click, so the events caused by the play are recorded.
    testing::OutputEvents sounds;
    DoubleClickRow(RowOf("TONE.WAV"));
    EXPECT_TRUE(sounds.WaitFor(SoundOutputEvent::Finished));
    EXPECT_EQ(sounds.Count(SoundOutputEvent::NotPlayed), 0);
    EXPECT_TRUE(errors_.isEmpty());
}

// A WAVE entry that the output resamples plays to its last sample. The disk
// audio driver writes what the device takes; the output is the process's own,
// so the play runs in a process of its own.
TEST_F(ViewerDispatch, AWaveRowPlaysToItsLastSample) {
    // The threadsafe style re-executes the test binary for the child. The child starts without the
    // parent's threads and runs SetUp again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr uint32_t rate = 11025;
    // Integer division gives 5512 frames, half a second at 11025 per second.
    constexpr uint32_t frames = rate / 2;
    fixtures::PffWriter writer;
    writer.Add("LEVEL.WAV", testing::LevelWave(8, rate, frames, 0x3000));
    writer.WriteTo(dir_.File("SOUNDS.PFF"));
    const std::string captured = dir_.File("device.raw");
    EXPECT_EXIT(
        {
            ::setenv("SDL_AUDIODRIVER", "disk", 1);
            ::setenv("SDL_DISKAUDIOFILE", captured.c_str(), 1);
            tPFFFile sounds;
            sounds.Open(dir_.File("SOUNDS.PFF"));
            browser_.hide();
            browser_.MainArchive = &sounds;
            browser_.show();
            if (!QTest::qWaitForWindowExposed(&browser_) ||
                browser_.RowText(0, ColName) != "LEVEL.WAV")
                testing::EndChild(3, {&dir_});
            testing::OutputEvents events;
            DoubleClickRow(0);
            const bool finished = events.WaitFor(SoundOutputEvent::Finished);
            ShutdownSoundOutput();
            const uint64_t heard = testing::HeardFrames(fixtures::ReadFileBytes(captured));
            const uint64_t expected = testing::DeviceFrames(frames, rate);
            std::fprintf(stderr, "heard %llu of %llu frames\n",
                         static_cast<unsigned long long>(heard),
                         static_cast<unsigned long long>(expected));
            testing::EndChild(
                finished && heard <= expected && heard + testing::FadedFrames(rate) >= expected ? 0
                                                                                                : 1,
                {&dir_});
        },
        ::testing::ExitedWithCode(0), "heard");
}

// Of two WAVE rows of one name, the first holds no sound and the second a tone.
struct TwinSoundCase {
    const char* name;
    int nth;
    SoundOutputEvent ends;
    SoundOutputEvent never;
    const char* status; // what the browser's status line says then
};

void PrintTo(const TwinSoundCase& c, std::ostream* os) {
    *os << c.name;
}

class PlaysItsOwnSound : public ViewerDispatch,
                         public ::testing::WithParamInterface<TwinSoundCase> {};

TEST_P(PlaysItsOwnSound, OfTwoRowsOfOneName) {
    testing::OutputEvents sounds;
    // The first TWIN.WAV must end NotPlayed, with no first samples and the status text below. The
    // second must finish and leave the status empty.
    DoubleClickRow(RowOf("TWIN.WAV", "SHVG", GetParam().nth));
    EXPECT_TRUE(sounds.WaitFor(GetParam().ends));
    EXPECT_EQ(sounds.Count(GetParam().never), 0);
    EXPECT_TRUE(errors_.isEmpty());
    EXPECT_EQ(browser_.StatusBar1->currentMessage().toStdString(), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PlaysItsOwnSound,
    ::testing::Values(TwinSoundCase{"FirstHoldsNoSound", 0, SoundOutputEvent::NotPlayed,
                                    SoundOutputEvent::FirstSamples,
                                    "Cannot play TWIN.WAV: it is not a complete WAVE sound (its "
                                    "header or chunks are damaged, or it is cut short)"},
                      TwinSoundCase{"SecondHoldsATone", 1, SoundOutputEvent::Finished,
                                    SoundOutputEvent::NotPlayed, ""}),
    [](const ::testing::TestParamInfo<TwinSoundCase>& info) {
        return std::string(info.param.name);
    });

// Of two collections of one name, the first holds one sound and the second three.
struct TwinCollectionCase {
    const char* name;
    int nth;
    int sounds;
};

void PrintTo(const TwinCollectionCase& c, std::ostream* os) {
    *os << c.name;
}

class OpensItsOwnCollection : public ViewerDispatch,
                              public ::testing::WithParamInterface<TwinCollectionCase> {};

TEST_P(OpensItsOwnCollection, OfTwoRowsOfOneName) {
    const int row = RowOf("TWIN.PWF", "SHVG", GetParam().nth);
    QString name;
    int rows = -1;
    // The collection viewer runs as a modal dialog. The answer reads its label and list while the
    // dialog is open, then closes it so the double click returns.
    ModalAnswer answer([&](QDialog& dialog) {
        name = pwfedit_.Label3->text();
        rows = pwfedit_.ListView1->model()->rowCount();
        dialog.close();
    });
    DoubleClickRow(row);
    EXPECT_TRUE(answer.Seen());
    EXPECT_EQ(name, "TWIN.PWF");
    EXPECT_EQ(rows, GetParam().sounds);
    // PWFIndex must equal the Index of the row's own record. This shows that the second TWIN.PWF
    // is not looked up by name, which would find the first.
    EXPECT_EQ(pwfedit_.PWFIndex, browser_.Record(row).Index);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, OpensItsOwnCollection,
                         ::testing::Values(TwinCollectionCase{"First", 0, 1},
                                           TwinCollectionCase{"Second", 1, 3}),
                         [](const ::testing::TestParamInfo<TwinCollectionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ViewerDispatch, SoundCollectionOpensInItsViewer) {
    QString title;
    QString name;
    int rows = -1;
    ModalAnswer answer([&](QDialog& dialog) {
        title = dialog.windowTitle();
        name = pwfedit_.Label3->text();
        rows = pwfedit_.ListView1->model()->rowCount();
        dialog.close();
    });
    DoubleClickRow(RowOf("SFX.PWF"));
    EXPECT_TRUE(answer.Seen());
    EXPECT_EQ(title, "PWF VIEWER");
    EXPECT_EQ(name, "SFX.PWF");
    EXPECT_EQ(rows, 2);
    // The viewer is given the archive the row came from, not a copy or the terrain archive.
    EXPECT_EQ(pwfedit_.Archive, &mainArchive_);
}

TEST_F(ViewerDispatch, HelpMenuShowsTheAboutBox) {
    QString title;
    ModalAnswer answer([&](QDialog& dialog) {
        title = dialog.windowTitle();
        QTest::mouseClick(about_.Button1, Qt::LeftButton);
    });
    // Triggering the action runs about_ as a modal dialog. The answer reads the title and ends the
    // dialog through Button1.
    browser_.Aboutcontentbrowser1->trigger();
    EXPECT_TRUE(answer.Seen());
    EXPECT_EQ(title, "ABOUT: PFFBROWSER");
}

} // namespace
} // namespace shx
