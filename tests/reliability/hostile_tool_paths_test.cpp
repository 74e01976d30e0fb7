// Hostile archives through the code that the browser and the mission manager
// (and the command line, which shares it) run on an archive: the listing, the
// mission walk and the marker rewrite. A rewrite changes the three marker
// bytes of the one entry inside the file, or nothing at all.
#include "archive/unit_tPFFFile.h"
#include "core/entry_listing.h"
#include "core/mission_marker.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace shx;
using namespace shx::fixtures;
using namespace std::string_literals;

namespace {

// "BMS" plus a fourth byte, the name and 202 zero bytes come to 216 bytes, the size WholeMission
// declares.
const std::string Mission = "BMS\x01Iron Ridge"s + std::string(202, '\0');

std::string OneMission(uint32_t offset, uint32_t size, const std::string& data = Mission) {
    // The header and one record take 56 bytes, so data starts at 56, the markerAt of the rewritten
    // cases.
    return PffHeader(1, 20) + PffRecord(0, offset, size, 0, "MIS001.BMS") + data;
}

struct HostileMissionArchive {
    const char* name;
    std::string bytes;
    RewriteResult deactivation;
    int64_t markerAt; // where the marker bytes change; -1 for nowhere
};

void PrintTo(const HostileMissionArchive& c, std::ostream* out) {
    *out << c.name;
}

// A rewrite happens only when the entry's first three bytes lie in the file, even if its size
// overstates it. MissionOfTwoBytesBeforeAnS has "S" in the file but outside its two-byte entry.
// 0xFFFFFFFC + 0x20 wraps to 0x1C, inside the header. In TableOverlapsTheMission the entry is the
// record itself.
const HostileMissionArchive HostileMissionCases[] = {
    {"WholeMission", OneMission(56, 216), RewriteResult::Rewritten, 56},
    {"MissionRunsPastTheEnd", OneMission(56, 5000), RewriteResult::Rewritten, 56},
    {"MissionSizeOfAllOnes", OneMission(56, 0xFFFFFFFFu), RewriteResult::Rewritten, 56},
    {"MissionOfTwoBytesBeforeAnS", OneMission(56, 2), RewriteResult::UnknownMarker, -1},
    {"MissionOfNoBytes", OneMission(56, 0), RewriteResult::UnknownMarker, -1},
    {"MissionStartsPastTheEnd", OneMission(5000, 216), RewriteResult::UnknownMarker, -1},
    {"MissionOffsetWithTheTopBitSet", OneMission(0x80000000u, 216), RewriteResult::UnknownMarker,
     -1},
    {"MissionOffsetThatWrapsToTheHeader", OneMission(0xFFFFFFFCu, 0x20),
     RewriteResult::UnknownMarker, -1},
    {"MissionEndsInsideTheMarker", OneMission(56, 216, "BM"), RewriteResult::UnknownMarker, -1},
    {"TableOverlapsTheMission", PffHeader(1, 20) + PffRecord(0, 20, 36, 0, "MIS001.BMS"),
     RewriteResult::UnknownMarker, -1},
};

class HostileMissionArchives : public ::testing::TestWithParam<HostileMissionArchive> {
protected:
    TempDir dir;
};

} // namespace

TEST_P(HostileMissionArchives, AreListedAndRewrittenOnlyInsideTheEntry) {
    const std::string& bytes = GetParam().bytes;
    const std::string path = dir.File("SHvg.PFF");
    WriteFileBytes(path, bytes);
    tPFFFile reader;
    reader.Open(path);
    // Every case must open with its single record, however bad that record is.
    ASSERT_EQ(reader.FatCount, 1u);

    std::vector<TviewableRec> rows;
    AppendRows(reader, MainSourceLabel, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Name, "MIS001.BMS");

    int missions = 0;
    ForEachMission(reader, [&](const MissionEntry& mission) {
        ++missions;
        EXPECT_EQ(mission.Name, "MIS001.BMS");
        // A marker that cannot be read is listed as deactivated, exactly in the cases where no
        // rewrite is expected.
        EXPECT_EQ(mission.Header.Deactivated, GetParam().markerAt < 0);
    });
    EXPECT_EQ(missions, 1);

    EXPECT_EQ(RewriteMissionMarker(reader, 1, MarkerRewrite::Deactivate), GetParam().deactivation);
    // The reader is closed before the file is read back for comparison.
    reader.Close();
    std::string expected = bytes;
    if (GetParam().markerAt >= 0)
        expected.replace(static_cast<size_t>(GetParam().markerAt), 3, "FwO");
    EXPECT_EQ(ReadFileBytes(path), expected);
}

INSTANTIATE_TEST_SUITE_P(MissionManager, HostileMissionArchives,
                         ::testing::ValuesIn(HostileMissionCases),
                         [](const auto& info) { return std::string(info.param.name); });
