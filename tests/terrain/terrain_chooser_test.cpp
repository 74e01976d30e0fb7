#include "archive/unit_tPFFFile.h"
#include "format_writers.h"
#include "media_writers.h"
#include "platform/application.h"
#include "terrain/form_selterrain.h"
#include "widgets/form_TGAPREVIEW.h"
#include "window_test_support.h"

#include <QLabel>
#include <QListView>
#include <QSlider>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

using namespace shx;
using namespace shx::fixtures;
using namespace shx::testing;

namespace {

constexpr int WaitMs = 20000;
const QString NotFound = QStringLiteral("Did not find sourcefile in base PFF file");

struct TerrainText {
    std::string file;
    std::string name;
    std::string designer;
    std::optional<std::string> colourMap; // no "color_map" line when absent
};

std::string Descriptor(const TerrainText& terrain) {
    std::vector<std::pair<std::string, std::string>> lines{{"terrain_name", terrain.name},
                                                           {"terrain_creator", terrain.designer}};
    if (terrain.colourMap)
        lines.emplace_back("color_map", *terrain.colourMap);
    lines.emplace_back("elev_map", "elev1");
    return TrnText(lines);
}

// Each sampled pixel (both coordinates multiples of 16) has its own colour,
// never black; a neighbour of one has a different blue, so a sample taken
// one pixel off shows.
Rgb SampleColour(int x, int y) {
    return Rgb{static_cast<uint8_t>(3 + (x / 16) * 4), static_cast<uint8_t>(3 + (y / 16) * 4),
               static_cast<uint8_t>((x % 16) * 16 + y % 16)};
}

Picture ColourMap(int width, int height) {
    return MakePicture(width, height, SampleColour);
}

// A colour map of 1024 by 1024 pixels, which takes a while to decode: made
// once, as it takes a while to make too in the sanitized build.
const std::string& LargeMap() {
    static const std::string bytes = TgaRaw(ColourMap(1024, 1024));
    return bytes;
}

// A plain colour map that decodes fine.
std::string PlainMap(int size = 32, Rgb colour = {10, 200, 30}) {
    return TgaRaw(MakePicture(size, size, [&](int, int) { return colour; }));
}

QRgb ToQRgb(Rgb colour) {
    return qRgb(colour.r, colour.g, colour.b);
}

// The chooser with its TGA preview window, and the two archives it borrows.
class TerrainChooser : public ::testing::Test {
protected:
    TerrainChooser() {
        chooser.frm_TGAPREVIEW = &preview;
        previousSink = SetErrorReportSink([this](const QString& message) {
            errors << message;
            picturesAtError.push_back(chooser.ImageList1.Count());
        });
    }
    ~TerrainChooser() override { SetErrorReportSink(previousSink); }

    void OpenArchives(const PffWriter& terrains, PffWriter main = PffWriter{}) {
        terrains.WriteTo(folder.Path() / "TERRAINS.PFF");
        main.Add("README.TXT", "main archive").WriteTo(folder.Path() / "SHvg.PFF");
        terrainArchive.Open(folder.File("TERRAINS.PFF"));
        mainArchive.Open(folder.File("SHvg.PFF"));
        ASSERT_GT(terrainArchive.FatCount, 0u);
    }
    static PffWriter Terrains(const std::vector<TerrainText>& terrains) {
        PffWriter writer;
        for (const TerrainText& terrain : terrains)
            writer.Add(terrain.file, Descriptor(terrain));
        return writer;
    }

    bool WaitUntilFilled() {
        return QTest::qWaitFor([this] { return !chooser.Filling(); }, WaitMs);
    }

    // Shows the chooser modally, as the main window does. act runs once the
    // list is filled; it should close the window.
    int Show(const std::function<void()>& act) {
        chooser.MainArchive = &mainArchive;
        chooser.TerrainArchive = &terrainArchive;
        ModalAnswer modal([&](QDialog& dialog) {
            EXPECT_EQ(&dialog, &chooser);
            EXPECT_TRUE(WaitUntilFilled());
            act();
            if (chooser.isVisible()) {
                ADD_FAILURE() << "the chooser was left open";
                chooser.reject();
            }
        });
        const int result = chooser.exec();
        EXPECT_TRUE(modal.Seen());
        return result;
    }
    void ShowAndLook() {
        Show([this] { chooser.Cancel1->trigger(); });
    }

    QString Text(int row, int column) const {
        return chooser.Rows->index(row, column).data(Qt::DisplayRole).toString();
    }
    int RowCount() const { return chooser.Rows->rowCount(); }
    void Select(int row) {
        chooser.ListView1->Report->setCurrentIndex(chooser.Rows->index(row, 0));
    }
    QImage PictureOf(int row) const {
        const int index = chooser.Rows->Row(row).ImageIndex;
        return index < 0 ? QImage() : chooser.ImageList1.Picture(index).toImage();
    }

    TempDir folder;
    tPFFFile terrainArchive;
    tPFFFile mainArchive;
    Tfrm_TGAPREVIEW preview;
    Tfrm_chooseterrain chooser;
    QStringList errors;
    std::vector<int> picturesAtError;
    ErrorReportSink previousSink;
};

// --- rows -------------------------------------------------------------------

TEST_F(TerrainChooser, ListsEveryTerrainWithFileNameDesignerAndColourMap) {
    PffWriter terrains = Terrains({{"BLACKRCK.TRN", "Black Rock Pass ", "Map Maker One", "rock01"},
                                   {"notes.txt", "", "", std::nullopt},
                                   {"valley.trn", "Long Valley", "M\xe4ker Two", "VALMAP"}});
    terrains.Add("rock01.tga", PlainMap()).Add("VALMAP.TGA", PlainMap());
    ASSERT_NO_FATAL_FAILURE(OpenArchives(terrains));
    ShowAndLook();

    ASSERT_EQ(RowCount(), 2);
    const QStringList first{"BLACKRCK.TRN", "Black Rock Pass ", "Map Maker One", "rock01.tga"};
    const QStringList second{"valley.trn", "Long Valley", QString::fromUtf8("M\u00e4ker Two"),
                             "VALMAP.tga"};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(Text(0, column), first[column]);
        EXPECT_EQ(Text(1, column), second[column]);
    }
    const QStringList titles{"terrain file", "Terrainname", "Designer", "Colormap"};
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(chooser.Rows->headerData(column, Qt::Horizontal, Qt::DisplayRole),
                  titles[column]);
    EXPECT_EQ(chooser.ImageList1.Count(), 2);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(TerrainChooser, TakesTheColourMapFromTheTerrainArchiveOnly) {
    const Rgb terrainColour{200, 10, 10};
    PffWriter terrains = Terrains({{"A.TRN", "A", "D", "rock01"}});
    terrains.Add("rock01.tga", PlainMap(16, terrainColour));
    PffWriter main;
    main.Add("rock01.tga", PlainMap(16, Rgb{1, 2, 250})).Add("OTHER.TRN", Descriptor({}));
    ASSERT_NO_FATAL_FAILURE(OpenArchives(terrains, main));
    ShowAndLook();

    ASSERT_EQ(RowCount(), 1);
    EXPECT_EQ(PictureOf(0).pixel(0, 0), ToQRgb(terrainColour));
}

TEST_F(TerrainChooser, ShowingTwiceListsEachTerrainOnceWithOnePictureEach) {
    PffWriter terrains = Terrains(
        {{"A.TRN", "A", "D", "amap"}, {"B.TRN", "B", "D", "bmap"}, {"C.TRN", "C", "D", "amap"}});
    terrains.Add("amap.tga", PlainMap(64)).Add("bmap.tga", PlainMap(1024));
    ASSERT_NO_FATAL_FAILURE(OpenArchives(terrains));
    ShowAndLook();
    ShowAndLook();

    ASSERT_EQ(RowCount(), 3);
    EXPECT_EQ(chooser.ImageList1.Count(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(chooser.Rows->Row(row).ImageIndex, row);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(TerrainChooser, ClosedTerrainArchiveGivesAnEmptyListAndAcceptDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenArchives(Terrains({{"A.TRN", "A", "D", "amap"}})));
    terrainArchive.Close();
    const int result = Show([this] {
        EXPECT_EQ(RowCount(), 0);
        EXPECT_EQ(chooser.ImageList1.Count(), 0);
        chooser.Accept1->trigger();
        EXPECT_TRUE(chooser.isVisible());
        chooser.Cancel1->trigger();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(errors.isEmpty());
}

// --- previews ---------------------------------------------------------------

struct PreviewCase {
    const char* label;
    int width;
    int height;
    bool runLength;
};

void PrintTo(const PreviewCase& c, std::ostream* out) {
    *out << c.label;
}

class PreviewPixels : public TerrainChooser, public ::testing::WithParamInterface<PreviewCase> {};

// Preview pixel (x, y) is the colour map's (16x, 16y), black where that lies
// outside the map, and fills its cell as a block of two by two.
TEST_P(PreviewPixels, SampleOnePixelInSixteenFromTheTopLeftCorner) {
    const PreviewCase& c = GetParam();
    const Picture map = ColourMap(c.width, c.height);
    PffWriter terrains = Terrains({{"MAP.TRN", "Map", "D", "cmap"}});
    terrains.Add("CMAP.TGA", c.runLength ? TgaRunLength(map) : TgaRaw(map));
    ASSERT_NO_FATAL_FAILURE(OpenArchives(terrains));
    ShowAndLook();

    ASSERT_EQ(RowCount(), 1);
    const QImage cell = PictureOf(0);
    ASSERT_EQ(cell.size(), QSize(128, 128));
    int mismatches = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool inside = 16 * x < c.width && 16 * y < c.height;
            const QRgb expected = inside ? ToQRgb(map.At(16 * x, 16 * y)) : qRgb(0, 0, 0);
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    if (cell.pixel(2 * x + dx, 2 * y + dy) != expected && ++mismatches <= 5)
                        ADD_FAILURE() << "preview (" << x << "," << y << ") cell pixel ("
                                      << 2 * x + dx << "," << 2 * y + dy << ")";
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    TerrainChooser, PreviewPixels,
    ::testing::Values(PreviewCase{"Map1024By1024", 1024, 1024, false},
                      PreviewCase{"Map1024RunLength", 1024, 1024, true},
                      PreviewCase{"Map1009HoldsTheLastSample", 1009, 1009, false},
                      PreviewCase{"Map1008MissesTheLastSample", 1008, 1008, false},
                      PreviewCase{"SmallMapIsBlackOutside", 40, 20, false},
                      PreviewCase{"OnePixel", 1, 1, true},
                      PreviewCase{"WiderThan1024UsesTheTopLeft", 1500, 300, false}),
    [](const auto& info) { return std::string(info.param.label); });

// --- accept and cancel ------------------------------------------------------

enum class AcceptBy { ReportDoubleClick, IconDoubleClick, EnterKey, AcceptMenu, PopupMenu };

struct AcceptCase {
    const char* label;
    AcceptBy how;
};

void PrintTo(const AcceptCase& c, std::ostream* out) {
    *out << c.label;
}

// Three terrains that share one colour map.
class ThreeTerrains : public TerrainChooser {
protected:
    void SetUp() override {
        PffWriter terrains = Terrains({{"FIRST.TRN", "First", "D", "amap"},
                                       {"SECOND.TRN", "Second", "D", "amap"},
                                       {"THIRD.TRN", "Third", "D", "amap"}});
        terrains.Add("amap.tga", PlainMap());
        ASSERT_NO_FATAL_FAILURE(OpenArchives(terrains));
    }
};

class Accepting : public ThreeTerrains, public ::testing::WithParamInterface<AcceptCase> {
protected:
    void DoubleClick(QAbstractItemView* view, int row) {
        const QPoint at = view->visualRect(chooser.Rows->index(row, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }
};

TEST_P(Accepting, ClosesWithOkAndTheRowsTerrainFile) {
    const int result = Show([this] {
        switch (GetParam().how) {
        case AcceptBy::ReportDoubleClick:
            DoubleClick(chooser.ListView1->Report, 1);
            break;
        case AcceptBy::IconDoubleClick:
            chooser.Preview1->trigger();
            DoubleClick(chooser.ListView1->Icons, 1);
            break;
        case AcceptBy::EnterKey:
            chooser.ListView1->Report->setFocus();
            Select(0);
            QTest::keyClick(chooser.ListView1->Report, Qt::Key_Down);
            QTest::keyClick(chooser.ListView1->Report, Qt::Key_Return);
            break;
        case AcceptBy::AcceptMenu:
            Select(1);
            chooser.Accept1->trigger();
            break;
        case AcceptBy::PopupMenu:
            Select(1);
            chooser.Acceptthisoneandexit1->trigger();
            break;
        }
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(chooser.ChosenTerrain, "SECOND.TRN");
}

INSTANTIATE_TEST_SUITE_P(
    TerrainChooser, Accepting,
    ::testing::Values(AcceptCase{"DoubleClickInReport", AcceptBy::ReportDoubleClick},
                      AcceptCase{"DoubleClickOnIcon", AcceptBy::IconDoubleClick},
                      AcceptCase{"EnterKey", AcceptBy::EnterKey},
                      AcceptCase{"AcceptMenu", AcceptBy::AcceptMenu},
                      AcceptCase{"PopupMenu", AcceptBy::PopupMenu}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ThreeTerrains, AcceptWithNoRowSelectedDoesNothing) {
    const int result = Show([this] {
        chooser.ListView1->Report->clearSelection();
        chooser.Accept1->trigger();
        chooser.Acceptthisoneandexit1->trigger();
        EXPECT_TRUE(chooser.isVisible());
        EXPECT_EQ(chooser.ChosenTerrain, "");
        chooser.Cancel1->trigger();
    });
    EXPECT_EQ(result, QDialog::Rejected);
}

enum class CancelBy { CancelMenu, CloseButton, EscapeKey };

struct CancelCase {
    const char* label;
    CancelBy how;
};

void PrintTo(const CancelCase& c, std::ostream* out) {
    *out << c.label;
}

class Cancelling : public ThreeTerrains, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Cancelling, ClosesWithCancelAndLeavesTheChosenTerrain) {
    Show([this] {
        Select(2);
        chooser.Accept1->trigger();
    });
    ASSERT_EQ(chooser.ChosenTerrain, "THIRD.TRN");
    const int result = Show([this] {
        EXPECT_EQ(chooser.ChosenTerrain, ""); // every filling empties it
        Select(1);
        switch (GetParam().how) {
        case CancelBy::CancelMenu:
            chooser.Cancel1->trigger();
            break;
        case CancelBy::CloseButton:
            chooser.close();
            break;
        case CancelBy::EscapeKey:
            QTest::keyClick(chooser.ListView1->Report, Qt::Key_Escape);
            break;
        }
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(chooser.ChosenTerrain, "");
}

INSTANTIATE_TEST_SUITE_P(TerrainChooser, Cancelling,
                         ::testing::Values(CancelCase{"CancelMenu", CancelBy::CancelMenu},
                                           CancelCase{"CloseButton", CancelBy::CloseButton},
                                           CancelCase{"EscapeKey", CancelBy::EscapeKey}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- colour maps that are missing or do not decode --------------------------

struct PlaceholderCase {
    const char* label;
    // colour map entry of each terrain: "" names no map, "-" leaves color_map out
    std::vector<std::string> maps;
    std::vector<std::string> problems; // the window's lines, in row order
};

void PrintTo(const PlaceholderCase& c, std::ostream* out) {
    *out << c.label;
}

class Placeholders : public TerrainChooser,
                     public ::testing::WithParamInterface<PlaceholderCase> {};

// Every terrain is listed with a picture; one whose colour map is missing or
// does not decode gets the placeholder, and the window names the terrain,
// its map and why, in row order and without an error box.
TEST_P(Placeholders, EveryTerrainIsListedAndEachFailingMapIsNamed) {
    const PlaceholderCase& c = GetParam();
    std::vector<TerrainText> texts;
    for (size_t i = 0; i < c.maps.size(); ++i) {
        TerrainText text{"T" + std::to_string(i) + ".TRN", "Terrain", "D", c.maps[i]};
        if (c.maps[i] == "-")
            text.colourMap.reset();
        texts.push_back(text);
    }
    PffWriter terrains = Terrains(texts);
    terrains.Add("good.tga", PlainMap())
        .Add("big.tga", LargeMap())
        .Add("bad.tga", "not a picture")
        // A header claiming 1024 by 1024 pixels with 3 KB of them.
        .Add("cut.tga", LargeMap().substr(0, 3000));
    ASSERT_NO_FATAL_FAILURE(OpenArchives(terrains));
    QString shown;
    bool labelVisible = false;
    Show([&] {
        shown = chooser.StatusLabel1->text();
        labelVisible = chooser.StatusLabel1->isVisible();
        chooser.Cancel1->trigger();
    });

    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    ASSERT_EQ(RowCount(), static_cast<int>(c.maps.size()));
    EXPECT_EQ(chooser.ImageList1.Count(), RowCount());
    const QImage good = PictureOf(0);
    std::vector<std::string> problems;
    for (int row = 0; row < RowCount(); ++row) {
        EXPECT_EQ(chooser.Rows->Row(row).ImageIndex, row) << row;
        const QString tip = chooser.Rows->index(row, 1).data(Qt::ToolTipRole).toString();
        if (!tip.isEmpty())
            problems.push_back(tip.toStdString());
        // The placeholder is one picture, unlike any colour map's preview.
        if (c.maps[row] == "good") {
            EXPECT_EQ(PictureOf(row),
                      PictureOf(static_cast<int>(std::find(c.maps.begin(), c.maps.end(), "good") -
                                                 c.maps.begin())))
                << row;
        }
    }
    EXPECT_EQ(problems, c.problems);
    EXPECT_EQ(labelVisible, !c.problems.empty());
    if (!c.problems.empty()) {
        QStringList lines = shown.split(QLatin1Char('\n'));
        lines.removeFirst();
        std::vector<std::string> said;
        for (const QString& line : lines)
            said.push_back(line.toStdString());
        EXPECT_EQ(said, c.problems);
        EXPECT_EQ(shown.section(QLatin1Char('\n'), 0, 0).toStdString(),
                  c.problems.size() == 1
                      ? "1 terrain shows no colour map:"
                      : std::to_string(c.problems.size()) + " terrains show no colour map:");
    }
}

const std::string CutMap = "does not decode (Cannot decode the TGA picture: its data ends before "
                           "its last pixel)";

INSTANTIATE_TEST_SUITE_P(
    TerrainChooser, Placeholders,
    ::testing::Values(
        PlaceholderCase{"AllGood", {"good", "big", "good"}, {}},
        PlaceholderCase{"MissingMap",
                        {"good", "missing", "good", "good"},
                        {"T1.TRN: its colour map missing.tga is not in the terrain archive"}},
        PlaceholderCase{"NoColorMapLine",
                        {"good", "good", "-", "good"},
                        {"T2.TRN: its colour map .tga is not in the terrain archive"}},
        PlaceholderCase{"FirstAndLastMissing",
                        {"missing", "good", "big", "gone"},
                        {"T0.TRN: its colour map missing.tga is not in the terrain archive",
                         "T3.TRN: its colour map gone.tga is not in the terrain archive"}},
        PlaceholderCase{
            "UndecodableAndIncompleteBelowASlowOne",
            {"big", "bad", "good", "cut"},
            {"T1.TRN: its colour map bad.tga does not decode (Cannot decode the TGA picture: Error "
             "reading TGA data)",
             "T3.TRN: its colour map cut.tga " + CutMap}}),
    [](const auto& info) { return std::string(info.param.label); });

// The main window opened or closed the archives while the chooser shows:
// it lists them anew, and nothing when they are closed.
TEST_F(TerrainChooser, FollowsTheArchivesWhileShown) {
    ASSERT_NO_FATAL_FAILURE(OpenArchives(
        Terrains({{"HILLS.TRN", "Hills", "D", "good"}, {"SEA.TRN", "Sea", "D", "good"}})
            .Add("good.tga", PlainMap())));
    int whileClosed = -1, picturesWhileClosed = -1, afterReopening = -1;
    Show([&] {
        EXPECT_EQ(RowCount(), 2);
        terrainArchive.Close();
        mainArchive.Close();
        chooser.FollowArchives();
        whileClosed = RowCount();
        picturesWhileClosed = chooser.ImageList1.Count();
        terrainArchive.Open(folder.File("TERRAINS.PFF"));
        chooser.FollowArchives();
        EXPECT_TRUE(WaitUntilFilled());
        afterReopening = chooser.ImageList1.Count();
        chooser.Cancel1->trigger();
    });
    EXPECT_EQ(whileClosed, 0);
    EXPECT_EQ(picturesWhileClosed, 0);
    EXPECT_EQ(afterReopening, 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Hidden, it waits for its next showing.
    terrainArchive.Close();
    chooser.FollowArchives();
    EXPECT_EQ(RowCount(), 2);
}

TEST_F(TerrainChooser, ClosingWhileFillingStopsTheWorkAndTheNextShowingStartsAfresh) {
    std::vector<TerrainText> texts;
    for (int i = 0; i < 24; ++i)
        texts.push_back({"T" + std::to_string(i) + ".TRN", "Terrain", "D", "big"});
    PffWriter terrains = Terrains(texts);
    terrains.Add("big.tga", LargeMap());
    ASSERT_NO_FATAL_FAILURE(OpenArchives(terrains));

    chooser.MainArchive = &mainArchive;
    chooser.TerrainArchive = &terrainArchive;
    ModalAnswer modal([this](QDialog&) {
        EXPECT_EQ(RowCount(), 24); // the rows come first
        chooser.reject();
    });
    EXPECT_EQ(chooser.exec(), QDialog::Rejected);
    EXPECT_FALSE(chooser.Filling());
    const int pictures = chooser.ImageList1.Count();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(chooser.ImageList1.Count(), pictures);
    for (int row = pictures; row < RowCount(); ++row)
        EXPECT_EQ(chooser.Rows->Row(row).ImageIndex, -1);

    ShowAndLook();
    EXPECT_EQ(RowCount(), 24);
    EXPECT_EQ(chooser.ImageList1.Count(), 24);
    EXPECT_TRUE(errors.isEmpty());
}

// --- views and the full-size preview ---------------------------------------

TEST_F(TerrainChooser, SwitchesBetweenDetailAndPreviewViewsKeepingTheSelection) {
    // The second terrain's colour map is missing, so its row has no picture.
    PffWriter terrains = Terrains({{"A.TRN", "A", "D", "amap"}, {"B.TRN", "B", "D", "gone"}});
    terrains.Add("amap.tga", PlainMap());
    ASSERT_NO_FATAL_FAILURE(OpenArchives(terrains));
    Show([this] {
        ASSERT_EQ(RowCount(), 2);
        EXPECT_EQ(chooser.ListView1->currentWidget(), chooser.ListView1->Report);
        Select(1);
        chooser.Preview1->trigger();
        EXPECT_EQ(chooser.ListView1->currentWidget(), chooser.ListView1->Icons);
        EXPECT_EQ(chooser.ListView1->Icons->iconSize(), QSize(128, 128));
        EXPECT_EQ(chooser.ListView1->FirstSelectedRow(), 1);
        const QVariant picture = chooser.Rows->index(0, 0).data(Qt::DecorationRole);
        EXPECT_EQ(picture.value<QPixmap>().size(), QSize(128, 128));
        // Each icon has room for its whole picture and is in sight from the top.
        QListView* icons = chooser.ListView1->Icons;
        for (int row = 0; row < 2; ++row) {
            const QRect item = icons->visualRect(chooser.Rows->index(row, 0));
            EXPECT_GE(item.height(), 128) << row;
            EXPECT_TRUE(icons->viewport()->rect().contains(item.topLeft())) << row;
        }
        chooser.Details1->trigger();
        EXPECT_EQ(chooser.ListView1->currentWidget(), chooser.ListView1->Report);
        chooser.Cancel1->trigger();
    });
}

class PreviewFullsize : public TerrainChooser, public ::testing::WithParamInterface<bool> {
protected:
    QAction* Item() const {
        return GetParam() ? chooser.Previewfullsize2 : chooser.Previewfullsize1;
    }
};

TEST_P(PreviewFullsize, OpensTheSelectedRowsColourMapAt100Percent) {
    PffWriter terrains = Terrains({{"A.TRN", "A", "D", "amap"}, {"B.TRN", "B", "D", "bmap"}});
    terrains.Add("amap.tga", PlainMap()).Add("BMAP.TGA", TgaRaw(ColourMap(300, 200)));
    ASSERT_NO_FATAL_FAILURE(OpenArchives(terrains));
    preview.TrackBar1->setValue(250); // left from an earlier viewing
    Show([this] {
        Select(1);
        ModalAnswer shown([this](QDialog& dialog) {
            EXPECT_EQ(&dialog, &preview);
            EXPECT_EQ(preview.NaturalWidth, 300);
            EXPECT_EQ(preview.NaturalHeight, 200);
            EXPECT_EQ(preview.Image->size(), QSize(300, 200));
            EXPECT_EQ(preview.Label2->text(), "100%");
            dialog.accept();
        });
        Item()->trigger();
        EXPECT_TRUE(shown.Seen());
        EXPECT_TRUE(chooser.isVisible());
        chooser.Cancel1->trigger();
    });
    EXPECT_TRUE(errors.isEmpty());
}

TEST_P(PreviewFullsize, WithNoRowSelectedNothingOpens) {
    PffWriter terrains = Terrains({{"A.TRN", "A", "D", "amap"}});
    terrains.Add("amap.tga", PlainMap());
    ASSERT_NO_FATAL_FAILURE(OpenArchives(terrains));
    Show([this] {
        chooser.ListView1->Report->clearSelection();
        Item()->trigger();
        EXPECT_FALSE(preview.isVisible());
        chooser.Cancel1->trigger();
    });
    EXPECT_TRUE(errors.isEmpty());
}

TEST_P(PreviewFullsize, MissingColourMapReportsItsErrorAndOpensNoWindow) {
    PffWriter terrains = Terrains({{"A.TRN", "A", "D", "amap"}, {"B.TRN", "B", "D", "gone"}});
    terrains.Add("amap.tga", PlainMap());
    ASSERT_NO_FATAL_FAILURE(OpenArchives(terrains));
    Show([this] {
        ASSERT_TRUE(errors.isEmpty()); // filling names the missing map in the window
        Select(1);
        QMetaObject::invokeMethod(Item(), &QAction::trigger, Qt::QueuedConnection);
        EXPECT_TRUE(QTest::qWaitFor([this] { return errors.size() == 1; }, WaitMs));
        EXPECT_FALSE(preview.isVisible());
        chooser.Cancel1->trigger();
    });
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], NotFound);
}

INSTANTIATE_TEST_SUITE_P(TerrainChooser, PreviewFullsize, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "PopupMenu" : "ViewMenu");
});

} // namespace
