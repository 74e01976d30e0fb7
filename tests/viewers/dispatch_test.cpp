// The browser's double click and Enter on a row, as a user gives them: sounds
// play, pictures open in their preview window, collections in their viewer.
#include "browser/form_about_pffbrowser.h"
#include "browser/form_pffbrowser.h"
#include "core/entry_listing.h"
#include "format_writers.h"
#include "picture_fixtures.h"
#include "platform/application.h"
#include "sound/form_PWFedit.h"
#include "sound_test_support.h"
#include "widgets/form_PCXPREVIEW.h"
#include "widgets/form_TGAPREVIEW.h"
#include "widgets/form_jpgpreview.h"
#include "window_test_support.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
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
            return main.Build();
        }();
        return bytes;
    }

    void SetUp() override {
        fixtures::WriteFileBytes(dir_.File("SHvg.PFF"), MainArchiveBytes());
        fixtures::PffWriter terrain;
        terrain.Add("SAME.TGA", fixtures::TgaRaw(Steps(20, 5)));
        terrain.WriteTo(dir_.File("TERRAINS.PFF"));
        mainArchive_.Open(dir_.File("SHvg.PFF"));
        terrainArchive_.Open(dir_.File("TERRAINS.PFF"));
        ASSERT_GT(mainArchive_.FatCount, 0u);
        ASSERT_GT(terrainArchive_.FatCount, 0u);

        browser_.MainArchive = &mainArchive_;
        browser_.TerrainArchive = &terrainArchive_;
        browser_.RegisterViewer(EntryViewer::Sound, SoundPlayer());
        browser_.RegisterViewer(EntryViewer::TargaPicture, PictureViewer(tga_));
        browser_.RegisterViewer(EntryViewer::PcxPicture, PictureViewer(pcx_));
        browser_.RegisterViewer(EntryViewer::JpegPicture, PictureViewer(jpg_));
        browser_.RegisterViewer(EntryViewer::SoundCollection, SoundCollectionViewer(pwfedit_));
        browser_.frm_about_pffbrowser = &about_;
        browser_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser_));
        ASSERT_EQ(browser_.RowCount(), 19);
        previousSink_ = SetErrorReportSink([this](const QString& m) { errors_ << m; });
    }

    void TearDown() override { SetErrorReportSink(previousSink_); }

    // The nth (from 0) row of that name and source, in list order.
    int RowOf(const std::string& name, const std::string& source = "SHVG", int nth = 0) {
        for (int row = 0; row < browser_.RowCount(); ++row)
            if (browser_.RowText(row, ColName) == name && browser_.RowText(row, ColPFF) == source &&
                nth-- == 0)
                return row;
        ADD_FAILURE() << "no row " << name << " from " << source;
        return -1;
    }

    void Select(std::initializer_list<int> rows) {
        QItemSelectionModel* selection = browser_.ListView1->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(browser_.ListView1->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    void DoubleClickRow(int row) {
        const QModelIndex index = browser_.ListView1->model()->index(row, 0);
        browser_.ListView1->scrollTo(index);
        const QPoint at = browser_.ListView1->visualRect(index).center();
        QTest::mouseClick(browser_.ListView1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(browser_.ListView1->viewport(), Qt::LeftButton, {}, at);
    }

    void PressEnter() {
        browser_.ListView1->setFocus();
        QTest::keyClick(browser_.ListView1, Qt::Key_Return);
    }

    fixtures::TempDir dir_;
    tPFFFile mainArchive_;
    tPFFFile terrainArchive_;
    Tfrm_TGAPREVIEW tga_;
    Tfrm_PCXPREVIEW pcx_;
    Tfrm_JPGPREVIEW jpg_;
    Tfrm_pwfedit pwfedit_;
    Tfrm_about_pffbrowser about_;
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

void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

class OpensPictures : public ViewerDispatch, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(OpensPictures, InTheirPreviewWindowOnDoubleClickAndEnter) {
    const PictureCase& c = GetParam();
    for (bool enter : {false, true}) {
        SCOPED_TRACE(enter ? "Enter" : "double click");
        QString opened, caption;
        QSize shown;
        ModalAnswer answer([&](QDialog& dialog) {
            opened = dialog.objectName();
            caption = dialog.windowTitle();
            if (auto* preview = qobject_cast<TPicturePreview*>(&dialog)) {
                shown = preview->Image->size();
                QTest::mouseClick(preview->Button2, Qt::LeftButton);
            } else {
                dialog.reject();
            }
        });
        const int row = RowOf(c.entry, c.source, c.nth);
        if (enter) {
            Select({row});
            PressEnter();
        } else {
            DoubleClickRow(row);
        }
        EXPECT_TRUE(answer.Seen());
        EXPECT_EQ(opened, c.window);
        EXPECT_EQ(shown, c.size);
        // The caption names the row's entry: "PIC.TGA — 40 × 30 — 100 %".
        EXPECT_TRUE(caption.startsWith(QString::fromLatin1(c.entry) + QStringLiteral(" \u2014 ")))
            << caption.toStdString();
    }
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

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

class OpensNothing : public ViewerDispatch, public ::testing::WithParamInterface<const char*> {};

TEST_P(OpensNothing, ForItsType) {
    ModalAnswer unexpected([](QDialog& dialog) { dialog.reject(); });
    DoubleClickRow(RowOf(GetParam()));
    Select({RowOf(GetParam())});
    PressEnter();
    // A window that had opened would have run its modal loop, and been answered, by now.
    EXPECT_FALSE(unexpected.Seen());
    EXPECT_TRUE(errors_.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Types, OpensNothing,
                         ::testing::Values("TEXT.DBF", "SCAN.TIF", "README", "<Empty space>"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (char ch : std::string(info.param))
                                 if (std::isalnum(static_cast<unsigned char>(ch)))
                                     name += ch;
                             return name;
                         });

TEST_F(ViewerDispatch, NoSelectedAndNoCurrentRowOpensNothing) {
    browser_.ListView1->selectionModel()->clear();
    ModalAnswer unexpected([](QDialog& dialog) { dialog.reject(); });
    browser_.ListView1DblClick();
    EXPECT_FALSE(unexpected.Seen());
    EXPECT_TRUE(errors_.isEmpty());
}

// A row can be current without being selected (after Ctrl+Space, or a click
// that unselected it): Enter opens it all the same.
TEST_F(ViewerDispatch, EnterOpensTheCurrentRowWhenNoneIsSelected) {
    browser_.ListView1->selectionModel()->setCurrentIndex(
        browser_.ListView1->model()->index(RowOf("PIC.PCX"), 0), QItemSelectionModel::Clear);
    ASSERT_TRUE(browser_.SelectedRows().empty());
    QString opened;
    ModalAnswer answer([&](QDialog& dialog) {
        opened = dialog.objectName();
        dialog.accept();
    });
    PressEnter();
    EXPECT_TRUE(answer.Seen());
    EXPECT_EQ(opened, "frm_PCXPREVIEW");
}

// As a user finds a picture: Ctrl+F, a pattern, Return to go to the list,
// Return to open what the filter found first.
TEST_F(ViewerDispatch, AfterAFilterEnterOpensTheFirstMatch) {
    QString opened;
    QSize shown;
    ModalAnswer answer([&](QDialog& dialog) {
        opened = dialog.objectName();
        if (auto* preview = qobject_cast<TPicturePreview*>(&dialog))
            shown = preview->Image->size();
        dialog.accept();
    });
    QTest::keyClick(&browser_, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(browser_.FindEdit1, "twin.t");
    QTest::keyClick(browser_.FindEdit1, Qt::Key_Return);
    ASSERT_TRUE(browser_.ListView1->hasFocus());
    QTest::keyClick(browser_.ListView1, Qt::Key_Return);
    EXPECT_TRUE(answer.Seen());
    EXPECT_EQ(opened, "frm_TGAPREVIEW");
    EXPECT_EQ(shown, QSize(12, 6)); // the first of the two TWIN.TGA
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// A picture whose data ends early shows what was decoded, and says so.
TEST_F(ViewerDispatch, APictureWhoseDataEndsEarlyShowsAndSaysItIsIncomplete) {
    bool said = false;
    QSize shown;
    ModalAnswer answer([&](QDialog& dialog) {
        auto& preview = dynamic_cast<TPicturePreview&>(dialog);
        said = preview.Incomplete1->isVisible();
        shown = QSize(preview.NaturalWidth, preview.NaturalHeight);
        dialog.accept();
    });
    DoubleClickRow(RowOf("CUT.TGA"));
    EXPECT_TRUE(answer.Seen());
    EXPECT_TRUE(said);
    EXPECT_EQ(shown, QSize(1024, 1024));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();

    ModalAnswer whole([&](QDialog& dialog) {
        said = static_cast<TPicturePreview&>(dialog).Incomplete1->isVisible();
        dialog.accept();
    });
    DoubleClickRow(RowOf("PIC.TGA"));
    EXPECT_TRUE(whole.Seen());
    EXPECT_FALSE(said);
}

TEST_F(ViewerDispatch, SeveralSelectedRowsViewTheFirstInListOrder) {
    const int pcx = RowOf("PIC.PCX");
    const int jpg = RowOf("PIC.JPG");
    QString opened;
    ModalAnswer answer([&](QDialog& dialog) {
        opened = dialog.objectName();
        dialog.accept();
    });
    Select({std::max(pcx, jpg), std::min(pcx, jpg)});
    PressEnter();
    EXPECT_TRUE(answer.Seen());
    EXPECT_EQ(opened, pcx < jpg ? "frm_PCXPREVIEW" : "frm_JPGPREVIEW");
}

TEST_F(ViewerDispatch, EntryGoneSinceTheListingReportsAndOpensNothing) {
    const int row = RowOf("PIC.TGA");
    mainArchive_.Close();
    ModalAnswer unexpected([](QDialog& dialog) { dialog.reject(); });
    Select({row});
    PressEnter();
    EXPECT_FALSE(unexpected.Seen());
    EXPECT_EQ(errors_, QStringList{"Did not find sourcefile in base PFF file"});
}

TEST_F(ViewerDispatch, OversizedPictureReportsAndOpensNothing) {
    ModalAnswer unexpected([](QDialog& dialog) { dialog.reject(); });
    Select({RowOf("BROKEN.TGA")});
    PressEnter();
    EXPECT_FALSE(unexpected.Seen());
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].startsWith("Cannot show a TGA picture of 40000 by 40000 pixels"))
        << errors_[0].toStdString();
    EXPECT_FALSE(tga_.isVisible());
}

// --- sounds ---

TEST_F(ViewerDispatch, WaveRowPlaysItsSound) {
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
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr uint32_t rate = 11025;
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
    ModalAnswer answer([&](QDialog& dialog) {
        name = pwfedit_.Label3->text();
        rows = pwfedit_.ListView1->model()->rowCount();
        dialog.close();
    });
    DoubleClickRow(row);
    EXPECT_TRUE(answer.Seen());
    EXPECT_EQ(name, "TWIN.PWF");
    EXPECT_EQ(rows, GetParam().sounds);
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
    EXPECT_EQ(pwfedit_.Archive, &mainArchive_);
}

TEST_F(ViewerDispatch, HelpMenuShowsTheAboutBox) {
    QString title;
    ModalAnswer answer([&](QDialog& dialog) {
        title = dialog.windowTitle();
        QTest::mouseClick(about_.Button1, Qt::LeftButton);
    });
    browser_.Aboutcontentbrowser1->trigger();
    EXPECT_TRUE(answer.Seen());
    EXPECT_EQ(title, "ABOUT: PFFBROWSER");
}

} // namespace
} // namespace shx
