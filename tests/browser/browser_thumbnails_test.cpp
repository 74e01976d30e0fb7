// The rows' type icons in every style, and the pictures' thumbnails in the
// large icons style: decoded on workers for the rows in view, shown once they
// arrive, kept within the cache's bound, and stopped safely when the list is
// made anew or the archives close.
#include "browser/entry_icons.h"
#include "browser/entry_model.h"
#include "browser/entry_thumbnails.h"
#include "browser/form_pffbrowser.h"
#include "core/entry_listing.h"
#include "picture_fixtures.h"
#include "window_test_support.h"

#include <QAction>
#include <QElapsedTimer>
#include <QIcon>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace shx;
using namespace shx::fixtures;
using namespace shx::testing;

namespace fs = std::filesystem;

namespace {

constexpr int WaitMs = 10000;

// Waits until no thumbnail waits or is being made; false after WaitMs.
bool WaitUntilIdleOf(const EntryThumbnails& thumbnails) {
    QElapsedTimer clock;
    clock.start();
    while (thumbnails.Running() > 0 || thumbnails.Waiting() > 0) {
        if (clock.elapsed() > WaitMs)
            return false;
        QTest::qWait(2);
    }
    return true;
}

// Left half one colour, right half another: a thumbnail shows both where
// they belong, and no type icon looks like it.
Picture Halves(int width, int height, Rgb left, Rgb right) {
    return MakePicture(width, height, [=](int x, int) { return x < width / 2 ? left : right; });
}

struct PictureCase {
    const char* name;
    std::string entry;
    std::function<std::string(const Picture&)> encode;
    int width, height;
    int tolerance; // per channel, for JPEG's loss
};

void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

const Rgb Red{220, 30, 30}, Blue{40, 60, 210}, Green{30, 200, 40}, Yellow{240, 230, 20};

const std::vector<PictureCase>& PictureCases() {
    static const std::vector<PictureCase> cases = {
        {"SmallTgaEnlarged", "SMALL.TGA", TgaRaw, 32, 16, 0},
        {"LargeTgaReduced", "LARGE.TGA", TgaRunLength, 256, 128, 0},
        {"TallPcx", "TALL.PCX", Pcx24, 20, 80, 0},
        {"Jpeg", "PHOTO.JPG", [](const Picture& p) { return Jpeg(p, false); }, 64, 32, 12},
    };
    return cases;
}

Picture PictureOf(const PictureCase& c) {
    return Halves(c.width, c.height, c.width > c.height ? Red : Green,
                  c.width > c.height ? Blue : Yellow);
}

struct BrokenCase {
    const char* name;
    std::string entry;
    std::string bytes;
};

void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<BrokenCase>& BrokenCases() {
    static const std::vector<BrokenCase> cases = [] {
        const std::string whole = TgaRaw(Halves(32, 16, Red, Blue));
        return std::vector<BrokenCase>{
            {"TgaEndsEarly", "CUT.TGA", whole.substr(0, whole.size() / 2)},
            {"TgaBeyondTheDecodersLimit", "HUGE.TGA", TgaHeaderOnly(10000, 10000)},
            {"PcxWithoutPixels", "BARE.PCX", PcxHeaderOnly(0, 0, 31, 15)},
            {"JpegWithoutScan", "BARE.JPG", JpegHeaderOnly(32, 16)},
            {"NoBytes", "EMPTY.JPG", ""},
        };
    }();
    return cases;
}

// One row of each kind: the pictures, every other type of the type table,
// two files of types it does not know, and an empty-space entry.
const char* const OtherKinds[] = {"SOUND.WAV", "LAND.TRN",   "SCAN.TIF",   "VOICES.PWF",
                                  "TEXTS.DBF", "M1.BMS",     "M1.MIS",     "GAME.BIN",
                                  "TANK.3DI",  "UNITS.DEF",  "WALK.ANM",   "README.TXT",
                                  "NOEXT",     "SECOND.WAV", "SECOND.TRN", "GONE.TGA"};

class ThumbnailsTest : public ::testing::Test {
protected:
    void SetUp() override {
        PffWriter mainWriter;
        for (const PictureCase& c : PictureCases())
            mainWriter.Add(c.entry, c.encode(PictureOf(c)));
        for (const char* name : OtherKinds)
            mainWriter.Add(name, "data", std::string(name) == "GONE.TGA" ? 1 : 0);
        mainWriter.WriteTo(dir.Path() / "SHvg.PFF");
        PffWriter terrainWriter;
        for (const BrokenCase& c : BrokenCases())
            terrainWriter.Add(c.entry, c.bytes);
        terrainWriter.WriteTo(dir.Path() / "TERRAINS.PFF");
        main.Open(dir.File("SHvg.PFF"));
        terrain.Open(dir.File("TERRAINS.PFF"));
        ASSERT_NO_FATAL_FAILURE(Show());
    }

    void Show() {
        browser.MainArchive = &main;
        browser.TerrainArchive = &terrain;
        browser.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    }

    QAbstractItemModel* Model() const { return browser.ListView1->model(); }
    EntryThumbnails* Thumbnails() const { return browser.findChild<EntryThumbnails*>(); }
    void Menu(const char* name) {
        auto* action = browser.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }
    int RowNamed(const std::string& name) const {
        for (int row = 0; row < Model()->rowCount(); ++row)
            if (browser.RowText(row, ColName) == name)
                return row;
        ADD_FAILURE() << "no row " << name;
        return -1;
    }
    QIcon Decoration(int row) const {
        return Model()->data(Model()->index(row, ColName), Qt::DecorationRole).value<QIcon>();
    }
    // The type icons, as the report view shows them.
    QIcon TypeIconOf(int row) {
        Menu("Detailview1");
        const QIcon icon = Decoration(row);
        Menu("Largeicons1");
        return icon;
    }
    // Brings the row into the large icons view and paints it, which asks for
    // its thumbnail; then waits until the model says its decoration changed.
    bool WaitForNewDecoration(int row) {
        QSignalSpy changed(Model(), &QAbstractItemModel::dataChanged);
        browser.ListView1Icons->scrollTo(Model()->index(row, ColName));
        browser.ListView1Icons->viewport()->repaint();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < WaitMs) {
            for (const QList<QVariant>& signal : changed)
                if (signal.at(0).value<QModelIndex>().row() == row &&
                    signal.at(2).value<QList<int>>().contains(Qt::DecorationRole))
                    return true;
            changed.wait(20);
        }
        return false;
    }
    bool WaitUntilIdle() { return WaitUntilIdleOf(*Thumbnails()); }

    TempDir dir;
    tPFFFile main;
    tPFFFile terrain;
    Tfrm_pffbrowser browser;
};

// --- type icons ----------------------------------------------------------------

class TypeIconsTest : public ThumbnailsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TypeIconsTest, EveryRowHasItsTypesIconAndRowsOfOneTypeShareIt) {
    ASSERT_NO_FATAL_FAILURE(Menu(GetParam()));
    std::map<std::string, qint64> iconOfType;
    for (int row = 0; row < Model()->rowCount(); ++row) {
        const QIcon icon = Decoration(row);
        const std::string name = browser.RowText(row, ColName);
        ASSERT_FALSE(icon.isNull()) << name;
        EXPECT_FALSE(icon.pixmap(16).isNull()) << name;
        const std::string type = browser.RowText(row, ColType);
        // Pictures may show thumbnails in large icons, which are their own.
        const bool picture = type == "TARGA image" || type == "PCX image" || type == "JPG image";
        if (picture && std::string(GetParam()) == "Largeicons1")
            continue;
        const auto [known, added] = iconOfType.emplace(type, icon.cacheKey());
        if (!added && type != "File") {
            EXPECT_EQ(known->second, icon.cacheKey()) << name << " is a " << type;
        }
    }
    // Only the name column carries the icon.
    EXPECT_FALSE(Model()->data(Model()->index(0, ColSize), Qt::DecorationRole).isValid());
}

INSTANTIATE_TEST_SUITE_P(Styles, TypeIconsTest,
                         ::testing::Values("Detailview1", "Listview2", "Smallicons1",
                                           "Largeicons1"),
                         [](const auto& info) { return std::string(info.param); });

// Each type asks the theme for the icon of what it holds: standard types by
// their MIME type, the game's own by what is in them.
struct IconNameCase {
    const char* entry;
    const char* iconName; // one of the names asked for
};

void PrintTo(const IconNameCase& c, std::ostream* os) {
    *os << c.entry;
}

class TypeIconNamesTest : public ThumbnailsTest,
                          public ::testing::WithParamInterface<IconNameCase> {};

TEST_P(TypeIconNamesTest, FollowWhatTheTypeHolds) {
    auto* model = static_cast<EntryListModel*>(Model());
    const QStringList names = TypeIconNames(model->Row(RowNamed(GetParam().entry)));
    EXPECT_TRUE(names.contains(QString::fromLatin1(GetParam().iconName)))
        << names.join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Types, TypeIconNamesTest,
    ::testing::Values(
        IconNameCase{"SOUND.WAV", "audio-x-generic"}, IconNameCase{"VOICES.PWF", "audio-x-generic"},
        IconNameCase{"TEXTS.DBF", "text-x-generic"}, IconNameCase{"M1.MIS", "text-x-generic"},
        IconNameCase{"UNITS.DEF", "text-x-generic"}, IconNameCase{"M1.BMS", "x-office-document"},
        IconNameCase{"LAND.TRN", "x-office-document"},
        IconNameCase{"GAME.BIN", "application-x-generic"},
        IconNameCase{"WALK.ANM", "video-x-generic"}, IconNameCase{"SMALL.TGA", "image-x-generic"},
        IconNameCase{"TALL.PCX", "image-x-generic"}, IconNameCase{"PHOTO.JPG", "image-jpeg"},
        IconNameCase{"SCAN.TIF", "image-tiff"}, IconNameCase{"README.TXT", "text-plain"},
        IconNameCase{"NOEXT", "application-octet-stream"},
        IconNameCase{"<Empty space>", "application-x-zerosize"}),
    [](const auto& info) {
        std::string name;
        for (const char c : std::string(info.param.entry))
            if (std::isalnum(static_cast<unsigned char>(c)))
                name += c;
        return name;
    });

// An empty-space entry keeps the name of what it held, but shows no picture.
TEST_F(ThumbnailsTest, EmptySpaceShowsNoPicture) {
    ASSERT_NO_FATAL_FAILURE(Menu("Largeicons1"));
    const QIcon empty = Decoration(RowNamed(EmptySpaceName));
    // Asking for its icon started no decoding.
    QCoreApplication::sendPostedEvents(Thumbnails(), QEvent::MetaCall);
    EXPECT_EQ(Thumbnails()->Waiting(), 0u);
    EXPECT_EQ(Thumbnails()->Running(), 0);
    EXPECT_NE(empty.cacheKey(), Decoration(RowNamed("SMALL.TGA")).cacheKey());
}

TEST_F(ThumbnailsTest, LargeIconItemsHoldAWholeThumbnailAndName) {
    ASSERT_NO_FATAL_FAILURE(Menu("Largeicons1"));
    const QFontMetrics metrics(browser.ListView1Icons->font());
    const QRect item = browser.ListView1Icons->visualRect(Model()->index(0, ColName));
    EXPECT_GE(item.height(), ThumbnailSize + metrics.height());
    EXPECT_GE(item.width(), metrics.horizontalAdvance(QStringLiteral("MMMMMMMM.MMM")));
    EXPECT_EQ(browser.ListView1Icons->iconSize(), QSize(ThumbnailSize, ThumbnailSize));
}

// --- thumbnails ----------------------------------------------------------------

class PictureThumbnailTest : public ThumbnailsTest,
                             public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureThumbnailTest, ArrivesFromTheWorkerWithThePicturesColours) {
    const PictureCase& c = GetParam();
    const int row = RowNamed(c.entry);
    const QIcon typeIcon = TypeIconOf(row);
    // Until the worker delivers, the row shows its type icon.
    EXPECT_EQ(Decoration(row).cacheKey(), typeIcon.cacheKey());
    ASSERT_TRUE(WaitForNewDecoration(row));

    const QImage thumbnail = Decoration(row).pixmap(ThumbnailSize).toImage();
    const QSize fitted =
        QSize(c.width, c.height).scaled(ThumbnailSize, ThumbnailSize, Qt::KeepAspectRatio);
    ASSERT_EQ(thumbnail.size(), fitted);
    const Picture picture = PictureOf(c);
    // A quarter of the way in from each side: well inside each half.
    for (const QPoint at : {QPoint(fitted.width() / 4, fitted.height() / 2),
                            QPoint(fitted.width() * 3 / 4, fitted.height() / 2)}) {
        const Rgb want =
            picture.At(at.x() * c.width / fitted.width(), at.y() * c.height / fitted.height());
        const QColor got = thumbnail.pixelColor(at);
        EXPECT_NEAR(got.red(), want.r, c.tolerance) << at.x();
        EXPECT_NEAR(got.green(), want.g, c.tolerance) << at.x();
        EXPECT_NEAR(got.blue(), want.b, c.tolerance) << at.x();
    }
    // The other views keep the type icon.
    ASSERT_NO_FATAL_FAILURE(Menu("Smallicons1"));
    EXPECT_EQ(Decoration(row).cacheKey(), typeIcon.cacheKey());
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureThumbnailTest, ::testing::ValuesIn(PictureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class BrokenPictureTest : public ThumbnailsTest,
                          public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenPictureTest, KeepsItsTypeIconAndIsNotAskedForAgain) {
    const int row = RowNamed(GetParam().entry);
    const QIcon typeIcon = TypeIconOf(row);
    ASSERT_TRUE(WaitForNewDecoration(row));
    EXPECT_EQ(Decoration(row).cacheKey(), typeIcon.cacheKey());
    // Once every row in view is settled, painting them again asks for nothing.
    ASSERT_TRUE(WaitUntilIdle());
    browser.ListView1Icons->viewport()->repaint();
    EXPECT_EQ(Thumbnails()->Waiting(), 0u);
    EXPECT_EQ(Decoration(row).cacheKey(), typeIcon.cacheKey());
}

INSTANTIATE_TEST_SUITE_P(Broken, BrokenPictureTest, ::testing::ValuesIn(BrokenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- many pictures -------------------------------------------------------------------

// Pictures enough that their thumbnails outgrow the cache: each is enlarged
// to the full square, ThumbnailSize^2 pixels of 4 bytes.
class ManyPicturesTest : public ::testing::Test {
protected:
    static constexpr int PictureBytes = ThumbnailSize * ThumbnailSize * 4;
    static constexpr int Pictures = ThumbnailCacheBytes / PictureBytes * 3 / 2;

    // Pictures of distinct shades; larger ones, of one shade, keep the
    // workers busy for longer.
    void Write(int pictureSide, int count = Pictures) {
        PffWriter writer;
        const std::string oneShade =
            TgaRunLength(Halves(pictureSide, pictureSide, {0, 0, 0}, {0, 0, 0}));
        for (int i = 0; i < count; ++i) {
            const auto shade = static_cast<uint8_t>(i % 256);
            writer.Add("P" + std::to_string(i) + ".TGA",
                       pictureSide > 16 ? oneShade
                                        : TgaRunLength(Halves(pictureSide, pictureSide,
                                                              {shade, 0, 0}, {0, shade, 0})));
        }
        writer.WriteTo(dir.Path() / "SHvg.PFF");
        main.Open(dir.File("SHvg.PFF"));
        browser.MainArchive = &main;
        browser.TerrainArchive = nullptr;
        browser.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
        auto* large = browser.findChild<QAction*>(QStringLiteral("Largeicons1"));
        ASSERT_NE(large, nullptr);
        large->trigger();
    }
    EntryThumbnails* Thumbnails() const { return browser.findChild<EntryThumbnails*>(); }
    // Paints the view and lets the requests it made reach the workers.
    void PaintAndStartDecoding() {
        browser.ListView1Icons->viewport()->repaint();
        QCoreApplication::sendPostedEvents(Thumbnails(), QEvent::MetaCall);
    }
    bool WaitUntilIdle() { return WaitUntilIdleOf(*Thumbnails()); }
    QIcon Decoration(int row) const {
        const QAbstractItemModel* model = browser.ListView1Icons->model();
        return model->data(model->index(row, ColName), Qt::DecorationRole).value<QIcon>();
    }

    TempDir dir;
    tPFFFile main;
    Tfrm_pffbrowser browser;
};

TEST_F(ManyPicturesTest, CacheKeepsWithinItsBoundAndMakesEvictedThumbnailsAgain) {
    ASSERT_NO_FATAL_FAILURE(Write(8));
    QSignalSpy ready(Thumbnails(), &EntryThumbnails::Ready);
    QScrollBar* scroll = browser.ListView1Icons->verticalScrollBar();
    for (;;) {
        PaintAndStartDecoding();
        ASSERT_TRUE(WaitUntilIdle());
        ASSERT_LE(Thumbnails()->CachedBytes(), ThumbnailCacheBytes);
        if (scroll->value() == scroll->maximum())
            break;
        scroll->setValue(scroll->value() + scroll->pageStep());
    }
    // Every picture was made once, more than the cache can hold.
    std::set<uint32_t> made;
    for (const QList<QVariant>& signal : ready)
        made.insert(signal.at(0).value<uint32_t>());
    EXPECT_EQ(made.size(), static_cast<size_t>(Pictures));
    EXPECT_GT(qsizetype{Pictures} * PictureBytes, ThumbnailCacheBytes);
    EXPECT_LE(Thumbnails()->PeakCachedBytes(), ThumbnailCacheBytes);

    // The first rows' thumbnails were let go; in view again, they come back.
    scroll->setValue(0);
    const int readyBefore = static_cast<int>(ready.size());
    PaintAndStartDecoding();
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_GT(static_cast<int>(ready.size()), readyBefore);
    const QImage first = Decoration(0).pixmap(ThumbnailSize).toImage();
    ASSERT_EQ(first.size(), QSize(ThumbnailSize, ThumbnailSize));
    EXPECT_EQ(first.pixelColor(ThumbnailSize / 4, 1), QColor(0, 0, 0));
    EXPECT_EQ(first.pixelColor(ThumbnailSize * 3 / 4, 1), QColor(0, 0, 0));
}

// Rows scrolled away before a worker is free are dropped, not decoded.
TEST_F(ManyPicturesTest, RequestsOfRowsScrolledAwayAreDropped) {
    ASSERT_NO_FATAL_FAILURE(Write(8));
    QSignalSpy ready(Thumbnails(), &EntryThumbnails::Ready);
    browser.ListView1Icons->viewport()->repaint();
    ASSERT_GT(Thumbnails()->Waiting(), 0u);
    QScrollBar* scroll = browser.ListView1Icons->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    browser.ListView1Icons->viewport()->repaint();
    ASSERT_TRUE(WaitUntilIdle());
    const QAbstractItemModel* model = browser.ListView1Icons->model();
    const QRect view = browser.ListView1Icons->viewport()->rect();
    for (const QList<QVariant>& signal : ready) {
        const int row = static_cast<int>(signal.at(0).value<uint32_t>());
        EXPECT_TRUE(browser.ListView1Icons->visualRect(model->index(row, ColName)).intersects(view))
            << row;
    }
    EXPECT_GT(ready.size(), 0);
}

// --- stopping --------------------------------------------------------------------

struct StopCase {
    const char* name;
    // What the user or the main window does while pictures are decoded.
    std::function<void(Tfrm_pffbrowser&, tPFFFile&)> act;
    bool listedAgain; // the same archive is listed afterwards
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StopWhileDecodingTest : public ManyPicturesTest,
                              public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopWhileDecodingTest, ForgetsTheWorkAndNoWorkerReadsOn) {
    ASSERT_NO_FATAL_FAILURE(Write(1024, 100));
    PaintAndStartDecoding();
    ASSERT_GT(Thumbnails()->Running(), 0);
    GetParam().act(browser, main);
    EXPECT_EQ(Thumbnails()->Running(), 0);
    EXPECT_EQ(Thumbnails()->Waiting(), 0u);
    EXPECT_EQ(Thumbnails()->CachedBytes(), 0);
    // Nothing from before arrives later.
    QSignalSpy ready(Thumbnails(), &EntryThumbnails::Ready);
    QTest::qWait(50);
    if (!GetParam().listedAgain) {
        EXPECT_EQ(ready.size(), 0);
        // No hold is left on the file.
        main.Close();
        main.Open(dir.File("SHvg.PFF"));
        EXPECT_EQ(main.LastOpenStatus(), PFFOpenStatus::Opened);
        return;
    }
    // Listed anew, the pictures are asked for and made again.
    PaintAndStartDecoding();
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_FALSE(Decoration(0).pixmap(ThumbnailSize).isNull());
    EXPECT_EQ(Decoration(0).pixmap(ThumbnailSize).size(), QSize(ThumbnailSize, ThumbnailSize));
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StopWhileDecodingTest,
    ::testing::Values(
        StopCase{"Refresh",
                 [](Tfrm_pffbrowser& b, tPFFFile&) {
                     b.findChild<QAction*>(QStringLiteral("Refresh1"))->trigger();
                 },
                 true},
        StopCase{"ListedAnew", [](Tfrm_pffbrowser& b, tPFFFile&) { b.FormShow(); }, true},
        // The main window closes the archive first and tells the browser after.
        StopCase{"ArchiveClosed",
                 [](Tfrm_pffbrowser& b, tPFFFile& archive) {
                     archive.Close();
                     b.FollowArchives();
                 },
                 false},
        StopCase{"WindowClosed", [](Tfrm_pffbrowser& b, tPFFFile&) { b.close(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
