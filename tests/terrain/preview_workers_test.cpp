// The workers that decode colour-map previews, used directly: more maps than
// workers, results that come back on the owner's thread, and rounds that stop
// while maps are still being decoded. Run under ThreadSanitizer by scripts/tsan.
#include "archive/unit_tPFFFile.h"
#include "media_writers.h"
#include "terrain/colour_map_previews.h"
#include "writers.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace shx;
using namespace shx::fixtures;

namespace {

constexpr int DeliveryWaitMs = 20000;

// Each map's colour tells its row apart.
Rgb RowColour(int row) {
    return Rgb{static_cast<uint8_t>(1 + row), static_cast<uint8_t>(200 - row), 77};
}

std::string MapName(int row) {
    return "M" + std::to_string(row) + ".TGA";
}

// An archive of count colour maps, each size pixels square, plus one entry
// that is no picture ("BAD.TGA").
class PreviewWorkers : public ::testing::Test {
protected:
    void WriteMaps(int count, int size) {
        PffWriter writer;
        for (int row = 0; row < count; ++row)
            writer.Add(MapName(row),
                       TgaRaw(MakePicture(size, size, [row](int, int) { return RowColour(row); })));
        writer.Add("BAD.TGA", "not a picture");
        writer.WriteTo(folder.Path() / "TERRAINS.PFF");
        archive.Open(folder.File("TERRAINS.PFF"));
        ASSERT_EQ(archive.FatCount, static_cast<uint32_t>(count + 1));
    }
    std::unique_ptr<tFilePartStream> Stream(const std::string& name) {
        return tFilePartStream::CreateForEntry(&archive, name, 0);
    }

    struct Delivered {
        QRgb corner;
        bool failed;
        bool onOwnerThread;
    };
    ColourMapWorkers::Delivery Record() {
        return [this](int row, const QImage& preview, std::exception_ptr error) {
            const bool onOwner = QThread::currentThread() == QCoreApplication::instance()->thread();
            delivered.push_back(
                {row, {preview.isNull() ? 0 : preview.pixel(0, 0), error != nullptr, onOwner}});
        };
    }

    TempDir folder;
    tPFFFile archive;
    std::vector<std::pair<int, Delivered>> delivered;
};

TEST_F(PreviewWorkers, EveryRowComesBackOnceWithItsOwnPreviewOnTheOwnersThread) {
    constexpr int Rows = 40; // many more than there are workers
    ASSERT_NO_FATAL_FAILURE(WriteMaps(Rows, 48));
    ColourMapWorkers workers(Record());
    for (int row = 0; row < Rows; ++row)
        workers.Start(row, Stream(MapName(row)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() >= size_t{Rows}; }, DeliveryWaitMs));
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(delivered.size(), size_t{Rows});
    std::set<int> rows;
    for (const auto& [row, result] : delivered) {
        rows.insert(row);
        EXPECT_FALSE(result.failed) << row;
        EXPECT_TRUE(result.onOwnerThread) << row;
        const Rgb colour = RowColour(row);
        EXPECT_EQ(result.corner, qRgb(colour.r, colour.g, colour.b)) << row;
    }
    EXPECT_EQ(rows.size(), size_t{Rows});
}

// The windows' thread closes the archives before the windows hear of it, so
// a worker may still be reading when its archive closes: it reads on through
// a handle of its own and gives the map as it was.
TEST_F(PreviewWorkers, AnArchiveThatClosesWhileTheMapsAreDecodedLeavesThemWhole) {
    constexpr int Rows = 40; // more than there are workers: some have not begun
    ASSERT_NO_FATAL_FAILURE(WriteMaps(Rows, 256));
    ColourMapWorkers workers(Record());
    for (int row = 0; row < Rows; ++row)
        workers.Start(row, Stream(MapName(row)));
    archive.Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() >= size_t{Rows}; }, DeliveryWaitMs));
    for (const auto& [row, result] : delivered) {
        EXPECT_FALSE(result.failed) << row;
        const Rgb colour = RowColour(row);
        EXPECT_EQ(result.corner, qRgb(colour.r, colour.g, colour.b)) << row;
    }
}

TEST_F(PreviewWorkers, AnUndecodableMapComesBackAsItsError) {
    ASSERT_NO_FATAL_FAILURE(WriteMaps(1, 8));
    ColourMapWorkers workers(Record());
    workers.Start(0, Stream("BAD.TGA"));
    workers.Start(1, Stream(MapName(0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() >= 2; }, DeliveryWaitMs));
    std::map<int, bool> failed;
    for (const auto& [row, result] : delivered)
        failed[row] = result.failed;
    EXPECT_EQ(failed, (std::map<int, bool>{{0, true}, {1, false}}));
}

TEST_F(PreviewWorkers, AfterStopNothingOfThatRoundIsDeliveredAndTheNextRoundIs) {
    constexpr int Rows = 24;
    ASSERT_NO_FATAL_FAILURE(WriteMaps(1, 1024)); // slow enough that Stop comes while workers decode
    ColourMapWorkers workers(Record());
    for (int round = 0; round < 3; ++round) {
        for (int row = 0; row < Rows; ++row)
            workers.Start(row, Stream(MapName(0)));
        workers.Stop();
        // Whatever the workers finished before Stop, and every call on its
        // way to this thread, is forgotten.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(delivered.empty()) << "round " << round;
    }
    workers.Start(5, Stream(MapName(0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delivered.empty(); }, DeliveryWaitMs));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].first, 5);
}

TEST_F(PreviewWorkers, DroppedRowsAreNotDelivered) {
    constexpr int Rows = 16;
    ASSERT_NO_FATAL_FAILURE(WriteMaps(Rows, 256));
    ColourMapWorkers workers(Record());
    for (int row = 0; row < Rows; ++row)
        workers.Start(row, Stream(MapName(row)));
    workers.DropFrom(4);
    // Rows 0 to 3 come back; then nothing more is on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() >= 4; }, DeliveryWaitMs));
    workers.Stop();
    QCoreApplication::processEvents();
    for (const auto& [row, result] : delivered)
        EXPECT_LT(row, 4);
    EXPECT_EQ(delivered.size(), 4u);
}

} // namespace
