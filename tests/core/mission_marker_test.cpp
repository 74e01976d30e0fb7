/*
 * Checks reading and rewriting the marker at the start of mission records in an archive on disk. A
 * fixture writes an archive whose entries include an activated and a deactivated marker, unknown,
 * lowercase and too-short markers, a second entry with a taken name, and entries that are no
 * missions. It keeps a copy of the archive's bytes and opens it with tPFFFile. Rewrites are
 * compared with that copy, so anything changed beyond the chosen record's first bytes fails.
 * Records are addressed by their 1-based table index; FindMissionByName turns a typed name into
 * such an index, and ForEachMission walks mission entries with their parsed headers.
 */
#include "core/mission_marker.h"

#include "format_writers.h"
#include "platform/errors.h"
#include "refused_writes.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using namespace shx;
using namespace shx::fixtures;

namespace {

// Builds a mission record with every header field set to distinct text, so a field read from the
// wrong place shows; length is the record's whole size, and Cut below uses a shorter one.
BmsMission Mission(const std::string& marker, const std::string& name, uint32_t gameTypes,
                   size_t length = 216) {
    BmsMission mission;
    mission.marker = marker;
    mission.missionName = name;
    mission.headerText = name + " text";
    mission.headerName1 = "H1";
    mission.gameTypes = gameTypes;
    mission.headerName2 = "H2";
    mission.headerName3 = "H3";
    mission.length = length;
    mission.filler = '\x5A'; // no zero bytes around the fields: a stray write shows
    return mission;
}

// Table index (1-based) of each entry of the fixture archive.
enum Entry : uint32_t {
    // Values follow the order of the Add calls in the fixture, so moving an Add shifts every index
    // after it.
    Readme = 1,
    Alpha,
    Beta,
    Odd,
    Lower,
    Short,
    AlphaTwo,
    Cut,
    Picture,
};

class MissionArchive : public ::testing::Test {
protected:
    MissionArchive() {
        // ALPHA.BMS is added twice, as entries 2 and 7 with different markers, so rewriting, state
        // and name lookup can be told apart by index.
        writer.Add("README.TXT", "hello world")
            .Add("ALPHA.BMS",
                 BmsFile(Mission(std::string("BMS\x07", 4), "Alpha", GameTypeDM | GameTypeCTF)))
            .Add("beta.bms", BmsFile(Mission(std::string("FwO\x05", 4), "Beta", GameTypeCOOP)))
            .Add("ODD.BMS", BmsFile(Mission("XYZ", "Odd", GameTypeDM)))
            .Add("LOWER.BMS", BmsFile(Mission("bms", "Lower", 0)))
            .Add("SHORT.BMS", "BM")
            .Add("ALPHA.BMS", BmsFile(Mission("FwO", "Alpha two", GameTypeSD)))
            .Add("Cut.Bms", BmsFile(Mission("BMS", "Cut short", GameTypeFB, 100)))
            .Add("PIC.TGA", std::string(64, '\x11'));
        // The bytes are kept before the reader opens the file, so every later comparison is
        // against the file as written.
        path = dir.File("SHvg.PFF");
        writer.WriteTo(path);
        original = ReadFileBytes(path);
        reader.Open(path);
    }

    // The writer counts entries from 0 and the table from 1, so Alpha, entry 2, is writer entry 1.
    uint32_t OffsetOf(Entry entry) const { return writer.DataOffsetOf(entry - 1); }
    // Only marker.size() bytes are replaced, so a three-byte marker leaves the record's fourth
    // byte as written.
    std::string WithMarker(Entry entry, const std::string& marker) const {
        std::string bytes = original;
        bytes.replace(OffsetOf(entry), marker.size(), marker);
        return bytes;
    }
    // Reads the file anew on each call, so tests see what reached the disk.
    std::string Bytes() const { return ReadFileBytes(path); }

    TempDir dir;
    PffWriter writer;
    std::string path;
    std::string original;
    tPFFFile reader;
};

struct RewriteCase {
    const char* title;
    MarkerRewrite how;
    RewriteResult result;
    Entry entry;
    std::optional<std::string> marker; // the entry's first bytes afterwards; none: unchanged
};

void PrintTo(const RewriteCase& c, std::ostream* out) {
    *out << c.title;
}

// Each case gets a freshly written archive from the fixture constructor.
class RewriteMarker : public MissionArchive, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(RewriteMarker, ChangesOnlyTheMarkerOfThatEntry) {
    const RewriteCase& c = GetParam();
    EXPECT_EQ(RewriteMissionMarker(reader, c.entry, c.how), c.result);
    // The whole file is compared, so a write outside the marker also fails the case.
    const std::string expected = c.marker ? WithMarker(c.entry, *c.marker) : original;
    EXPECT_EQ(Bytes(), expected);
}

// Deactivating "BMS" with its fourth byte gives "FwO" with the same fourth byte. Activating an
// active record still reports Rewritten, though the bytes stay equal. Entry 7 changes alone while
// entry 2 keeps its marker. An unknown marker, one in small letters and a two-byte entry are left
// as they are.
INSTANTIATE_TEST_SUITE_P(
    Markers, RewriteMarker,
    ::testing::Values(RewriteCase{"ActivatedIsDeactivatedKeepingTheFourthByte",
                                  MarkerRewrite::Deactivate, RewriteResult::Rewritten, Alpha,
                                  std::string("FwO\x07", 4)},
                      RewriteCase{"ActivatingAnActivatedMissionWritesTheSameBytes",
                                  MarkerRewrite::Activate, RewriteResult::Rewritten, Alpha,
                                  std::nullopt},
                      RewriteCase{"DeactivatedIsActivated", MarkerRewrite::Activate,
                                  RewriteResult::Rewritten, Beta, std::string("BMS\x05", 4)},
                      RewriteCase{"SecondEntryOfANameIsItsOwn", MarkerRewrite::Activate,
                                  RewriteResult::Rewritten, AlphaTwo, std::string("BMS")},
                      RewriteCase{"UnknownMarkerStaysAsItIs", MarkerRewrite::Activate,
                                  RewriteResult::UnknownMarker, Odd, std::nullopt},
                      RewriteCase{"MarkerInSmallLettersIsUnknown", MarkerRewrite::Deactivate,
                                  RewriteResult::UnknownMarker, Lower, std::nullopt},
                      RewriteCase{"EntryShorterThanAMarkerIsUnknown", MarkerRewrite::Activate,
                                  RewriteResult::UnknownMarker, Short, std::nullopt}),
    [](const auto& info) { return std::string(info.param.title); });

// Since the fourth byte survives each rewrite, two opposite moves restore the file byte for byte.
TEST_F(MissionArchive, MovedTwiceIsBackToTheOriginalBytes) {
    EXPECT_EQ(RewriteMissionMarker(reader, Alpha, MarkerRewrite::Deactivate),
              RewriteResult::Rewritten);
    EXPECT_NE(Bytes(), original);
    EXPECT_EQ(RewriteMissionMarker(reader, Alpha, MarkerRewrite::Activate),
              RewriteResult::Rewritten);
    EXPECT_EQ(Bytes(), original);
}

// The record decides, not its name: an index whose entry is no mission at all
// is still rewritten only when it carries a marker.
TEST_F(MissionArchive, RecordIsRewrittenWhateverItsName) {
    // The README entry starts with text that is no marker, so it is left alone.
    EXPECT_EQ(RewriteMissionMarker(reader, Readme, MarkerRewrite::Activate),
              RewriteResult::UnknownMarker);
    EXPECT_EQ(Bytes(), original);
}

TEST_F(MissionArchive, IndexOutsideTheTableRaisesTheOpenErrorAndWritesNothing) {
    // 0 lies below the 1-based table, 10 is one past its nine entries and 1000 is far beyond; each
    // must raise the same error, as ReadMissionState does.
    for (uint32_t index : {0u, 10u, 1000u}) {
        SCOPED_TRACE(index);
        try {
            RewriteMissionMarker(reader, index, MarkerRewrite::Deactivate);
            // Reached only when the call returns instead of throwing.
            FAIL() << "no error raised";
        } catch (const EFOpenError& error) {
            EXPECT_EQ(error.Message(), "Did not find sourcefile in base PFF file");
        }
        EXPECT_THROW(ReadMissionState(reader, index), EFOpenError);
    }
    EXPECT_EQ(Bytes(), original);
}

TEST_F(MissionArchive, ClosedArchiveHasNoEntryToRewrite) {
    reader.Close();
    // A closed reader raises the same open error as a bad index and writes nothing.
    EXPECT_THROW(RewriteMissionMarker(reader, Alpha, MarkerRewrite::Deactivate), EFOpenError);
    EXPECT_EQ(Bytes(), original);
}

TEST_F(MissionArchive, WriteThatTheFileRefusesIsReported) {
    {
        // While this object lives, the write at Alpha's data offset is expected to fail; the
        // result is Refused and the file keeps its original bytes.
        shx::testing::RefusedWrites refused(OffsetOf(Alpha));
        EXPECT_EQ(RewriteMissionMarker(reader, Alpha, MarkerRewrite::Deactivate),
                  RewriteResult::Refused);
    }
    EXPECT_EQ(Bytes(), original);
}

TEST_F(MissionArchive, StateIsReadFromEachRecordsOwnMarker) {
    // "BMS" reads as Activated and "FwO" as Deactivated; anything else, such as a lowercase
    // marker, a two-byte entry or the README text, is Unknown. AlphaTwo shares Alpha's name but
    // not its state, so the state comes from the index.
    const std::pair<Entry, MissionState> expected[] = {
        {Alpha, MissionState::Activated}, {Beta, MissionState::Deactivated},
        {Odd, MissionState::Unknown},     {Lower, MissionState::Unknown},
        {Short, MissionState::Unknown},   {AlphaTwo, MissionState::Deactivated},
        {Cut, MissionState::Activated},   {Readme, MissionState::Unknown},
    };
    for (const auto& [entry, state] : expected) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(ReadMissionState(reader, entry), state);
    }
}

// A typed name finds the first entry of that name, in any letter case, and
// only when that entry is a mission.
TEST_F(MissionArchive, TypedNameFindsTheFirstMissionOfThatName) {
    // ALPHA.BMS gives 2, not 7, and the match ignores letter case; 0 means no mission, and it is
    // what the two entries that are no missions give, as do an absent name and an empty one.
    const std::pair<const char*, uint32_t> expected[] = {
        {"ALPHA.BMS", Alpha}, {"alpha.bms", Alpha}, {"BETA.BMS", Beta}, {"Cut.bms", Cut},
        {"README.TXT", 0},    {"PIC.TGA", 0},       {"GONE.BMS", 0},    {"", 0},
    };
    for (const auto& [name, index] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FindMissionByName(reader, name), index);
    }
}

// A flat copy of what ForEachMission reports, compared member by member through the defaulted ==.
struct Listed {
    uint32_t index;
    std::string name;
    std::string missionName;
    bool deactivated;
    std::string gameTypes;
    bool operator==(const Listed&) const = default;
};

// Lets gtest show a differing entry in readable form.
void PrintTo(const Listed& l, std::ostream* out) {
    *out << l.index << " " << l.name << " \"" << l.missionName << "\" "
         << (l.deactivated ? "deactivated " : "activated ") << l.gameTypes;
}

// Collects entries in the order the callback receives them.
std::vector<Listed> ListMissions(tBASEPFFFile& reader) {
    std::vector<Listed> listed;
    ForEachMission(reader, [&](const MissionEntry& m) {
        listed.push_back(
            {m.Index, m.Name, m.Header.MissionName, m.Header.Deactivated, m.Header.GameTypeText()});
    });
    return listed;
}

TEST_F(MissionArchive, ListsEveryMissionEntryInTableOrderWithItsOwnHeader) {
    // README.TXT and PIC.TGA are left out, while every .BMS entry in any letter case is listed,
    // and the twin names each carry their own header. A record with an unknown or missing marker
    // counts as deactivated, and the two-byte SHORT.BMS has an empty mission name.
    const std::vector<Listed> expected = {
        {Alpha, "ALPHA.BMS", "Alpha", false, "DM, CTF"},
        {Beta, "beta.bms", "Beta", true, "COOP"},
        {Odd, "ODD.BMS", "Odd", true, "DM"},
        {Lower, "LOWER.BMS", "Lower", true, "?"},
        {Short, "SHORT.BMS", "", true, "?"},
        {AlphaTwo, "ALPHA.BMS", "Alpha two", true, "SD"},
        {Cut, "Cut.Bms", "Cut short", false, "?"},
    };
    EXPECT_EQ(ListMissions(reader), expected);
    // Listing must not write to the file.
    EXPECT_EQ(Bytes(), original);
}

TEST_F(MissionArchive, ListedHeaderEqualsTheHeaderReadThroughAnEntryStream) {
    // Only names held by a single entry are used, because the stream is opened by name and would
    // read the first of the two ALPHA.BMS entries.
    for (const char* name : {"beta.bms", "ODD.BMS", "SHORT.BMS", "Cut.Bms"}) {
        SCOPED_TRACE(name);
        tBMSFILE expected;
        expected.ReadHeader(*tFilePartStream::CreateForEntry(&reader, name, 0));
        // Makes sure the callback actually met the name; otherwise the case would pass without
        // checking anything.
        bool seen = false;
        ForEachMission(reader, [&](const MissionEntry& m) {
            if (m.Name != name)
                return;
            seen = true;
            EXPECT_EQ(std::string(m.Header.Marker, 4), std::string(expected.Marker, 4));
            EXPECT_EQ(m.Header.MissionName, expected.MissionName);
            EXPECT_EQ(m.Header.HeaderText, expected.HeaderText);
            EXPECT_EQ(m.Header.HeaderName1, expected.HeaderName1);
            EXPECT_EQ(m.Header.GameTypes, expected.GameTypes);
            EXPECT_EQ(m.Header.HeaderName2, expected.HeaderName2);
            EXPECT_EQ(m.Header.HeaderName3, expected.HeaderName3);
            EXPECT_EQ(m.Header.Deactivated, expected.Deactivated);
        });
        EXPECT_TRUE(seen);
    }
}

TEST_F(MissionArchive, ClosedArchiveListsNoMission) {
    reader.Close();
    // Unlike a rewrite on a closed archive, listing raises nothing and gives an empty list.
    EXPECT_TRUE(ListMissions(reader).empty());
}

} // namespace
