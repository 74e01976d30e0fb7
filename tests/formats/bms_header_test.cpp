/*
 * Checks how tBMSFILE reads a mission header from a stream, and how Deactivate and Activate
 * rewrite its marker. The images come from BmsFile and BmsHeader and are read through plain memory
 * streams, a stream that refuses part of each write, and entry streams into PFF archives written
 * by PffWriter. The read tests pin each field to its byte offset and show that a text field ends
 * at its first zero byte. They also show that only a "BMS" marker counts as active and that the
 * game-type word is little-endian, with its flags in bits 23 to 31. The rewrite tests show that
 * only the three marker bytes change, and only for a recognised marker on a stream that accepts
 * the write. A header object keeps state between reads: marker and game-type bytes that were not
 * read stay from before, but texts do not.
 */
#include "archive/unit_tPFFFile.h"
#include "format_writers.h"
#include "formats/unit_bmsfile.h"
#include "ordinary_user.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>

using namespace shx;
using namespace shx::fixtures;

namespace {

// Open modes passed to tFilePartStream::CreateForEntry; the rewrite tests need the read-write one
// to write through an entry stream.
constexpr int ReadMode = 0;
constexpr int ReadWriteMode = 2;

// Copies all four marker bytes, zeros included, so a comparison sees the fourth byte and any
// embedded zero that a C-string copy would cut off.
std::string MarkerOf(const tBMSFILE& header) {
    return std::string(header.Marker, 4);
}

// A memory stream that takes at most limit bytes per write, like a file that
// refuses a write part of the way.
class RefusingStream : public TMemoryStream {
public:
    RefusingStream(std::string bytes, int32_t limit)
        : TMemoryStream(std::move(bytes)), limit_(limit) {}
    // Passes on at most limit bytes: a limit of 0 lets nothing through, and a limit of 2 lets
    // through two bytes of a three-byte marker write.
    int32_t Write(const void* buffer, int32_t count) override {
        return TMemoryStream::Write(buffer, std::min(count, limit_));
    }

private:
    int32_t limit_;
};

} // namespace

TEST(MissionHeader, NewHeaderIsEmpty) {
    // A default header has an all-zero marker, no flags and no game types; with no flag bits set,
    // GameTypeText gives "?".
    const tBMSFILE header;
    EXPECT_EQ(MarkerOf(header), std::string("\0\0\0\0", 4));
    EXPECT_EQ(header.GameTypes, 0u);
    EXPECT_FALSE(header.Deactivated);
    EXPECT_FALSE(header.Valid);
    EXPECT_EQ(header.GameTypeText(), "?");
}

TEST(MissionHeader, ReadsEveryFieldAtItsOffset) {
    // Non-zero filler everywhere between the fields shows that each field is
    // read from its own place only.
    TMemoryStream stream(BmsFile({.marker = std::string("BMS\x7F", 4),
                                  .missionName = "Black Rock Ambush",
                                  .headerText = "Hold the pass  ",
                                  .headerName1 = "ROCK01",
                                  .gameTypes = GameTypeCOOP | GameTypeCTF | 0x1234,
                                  .headerName2 = "Second Name",
                                  .headerName3 = "THIRD",
                                  .length = 400,
                                  .filler = '#'}));
    // ReadHeader reads from the start of the stream wherever the stream stands, so seeking to 300
    // first shows that it positions the stream itself.
    stream.Seek(300, soBeginning);
    tBMSFILE header;
    header.ReadHeader(stream);
    EXPECT_TRUE(header.Valid);
    EXPECT_FALSE(header.Deactivated);
    EXPECT_EQ(MarkerOf(header), std::string("BMS\x7F", 4));
    EXPECT_EQ(header.MissionName, "Black Rock Ambush");
    EXPECT_EQ(header.HeaderText, "Hold the pass  ") << "no trimming";
    EXPECT_EQ(header.HeaderName1, "ROCK01");
    // GameTypes keeps all 32 bits, the 0x1234 low bits included, while GameTypeText below names
    // only the two flags.
    EXPECT_EQ(header.GameTypes, GameTypeCOOP | GameTypeCTF | 0x1234);
    EXPECT_EQ(header.HeaderName2, "Second Name");
    EXPECT_EQ(header.HeaderName3, "THIRD");
    EXPECT_EQ(header.GameTypeText(), "COOP, CTF");
}

TEST(MissionHeader, OnlyBmsMarksAnActivatedMission) {
    struct Case {
        std::string marker;
        bool deactivated;
    };
    // Any fourth byte after "BMS" still counts as active. A lowercase, reordered, three-letter or
    // empty marker counts as deactivated, just like "FwO", and reading still sets Valid.
    const Case cases[] = {
        {std::string("BMS\0", 4), false},
        {std::string("BMS\xFF", 4), false},
        {std::string("FwO\0", 4), true},
        {std::string("FwO!", 4), true},
        {"bms", true},
        {std::string("BM\0S", 4), true},
        {"FWO", true},
        {"XYZ", true},
        {"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        TMemoryStream stream(BmsHeader(c.marker, "Name"));
        tBMSFILE header;
        header.ReadHeader(stream);
        EXPECT_EQ(header.Deactivated, c.deactivated);
        // The header keeps exactly the marker bytes found in the image, whether or not they are
        // recognised.
        EXPECT_EQ(MarkerOf(header), Field(c.marker, 4));
        EXPECT_EQ(header.MissionName, "Name");
        EXPECT_TRUE(header.Valid);
    }
}

TEST(MissionHeader, TextFieldIsTheBytesBeforeItsFirstZero) {
    struct Case {
        const char* what;
        std::string field; // the 32 bytes at offset 4
        std::string name;
    };
    // The field is 32 bytes at offset 4. A field with no zero gives an empty name rather than 32
    // characters, and a zero in the last byte gives the 31 bytes before it. Bytes are kept as they
    // are: blanks, case and a byte above 0x7F.
    const Case cases[] = {
        {"32 bytes without a zero", std::string(32, 'N'), ""},
        {"zero first", std::string("\0ABC", 4) + std::string(28, 'x'), ""},
        {"zero in the middle", std::string("Mid\0dle", 7) + std::string(25, 'x'), "Mid"},
        {"zero last", std::string(31, 'N') + std::string("\0", 1), std::string(31, 'N')},
        {"case and blanks kept", Field(" Night Raid ", 32), " Night Raid "},
        {"ANSI bytes kept", Field("\xC4gypten", 32), "\xC4gypten"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string image = BmsFile({.headerText = "after", .filler = '#'});
        // Only the mission-name field is overwritten, so HeaderText still reading "after" shows
        // that the name read does not run into the next field.
        image.replace(4, 32, c.field);
        TMemoryStream stream(image);
        tBMSFILE header;
        header.ReadHeader(stream);
        EXPECT_EQ(header.MissionName, c.name);
        EXPECT_EQ(header.HeaderText, "after");
    }
}

TEST(MissionHeader, ThirteenByteNameWithoutZeroIsEmpty) {
    std::string image = BmsFile({.headerName1 = "KEEP", .headerName2 = "KEEP", .headerName3 = "X"});
    // Fills HeaderName1 at offset 68 and HeaderName3 at offset 200 with 13 non-zero bytes each.
    // With no zero inside its 13 bytes, each reads as empty, while HeaderName2 between them is
    // untouched.
    image.replace(68, 13, std::string(13, 'A'));
    image.replace(200, 13, std::string(13, 'C'));
    TMemoryStream stream(image);
    tBMSFILE header;
    header.ReadHeader(stream);
    EXPECT_EQ(header.HeaderName1, "");
    EXPECT_EQ(header.HeaderName2, "KEEP");
    EXPECT_EQ(header.HeaderName3, "");
}

TEST(MissionHeader, GameTypeTextListsTheFlagsInTableOrder) {
    struct Case {
        uint32_t word;
        std::string text;
    };
    // Game types are bits 23 to 31, so bits 0 to 22 never add a name: 0x007FFFFF gives "?", the
    // 0x00400001 in the DM/SD case is ignored, and 0xFFFFFFFF gives the same nine names as
    // 0xFF800000. GameTypeText joins the names with ", " in table order, whatever order the flags
    // were combined in.
    const Case cases[] = {
        {0, "?"},
        {0x007FFFFF, "?"}, // bits below 23 are not game types
        {GameTypeSD, "SD"},
        {GameTypeAD, "AD"},
        {GameTypeAD | GameTypeCOOP, "AD, COOP"},
        {GameTypeSD | GameTypeDM | 0x00400001, "DM, SD"},
        {GameTypeTKOTH | GameTypeKOTH | GameTypeTDM, "KOTH, TDM, TKOTH"},
        {GameTypeFB, "FB"},
        {0xFF800000, "AD, COOP, DM, KOTH, FB, CTF, TDM, TKOTH, SD"},
        {0xFFFFFFFF, "AD, COOP, DM, KOTH, FB, CTF, TDM, TKOTH, SD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        tBMSFILE header;
        header.GameTypes = c.word;
        EXPECT_EQ(header.GameTypeText(), c.text);
    }
}

TEST(MissionHeader, GameTypeWordIsLittleEndian) {
    struct Case {
        size_t offset;
        char byte;
        std::string text;
    };
    // The word sits at offsets 120 to 123, lowest byte first. 0x01 in byte 123 is bit 24 (COOP),
    // 0x80 there is bit 31 (SD), and 0x80 in byte 122 is bit 23 (AD). 0x7F in byte 122 and 0xFF in
    // byte 120 set only bits below 23, so the text is "?".
    const Case cases[] = {
        {123, '\x01', "COOP"}, {123, '\x80', "SD"}, {122, '\x80', "AD"},
        {122, '\x7F', "?"},    {120, '\xFF', "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::string image = BmsHeader("BMS", "x");
        image[c.offset] = c.byte;
        TMemoryStream stream(image);
        tBMSFILE header;
        header.ReadHeader(stream);
        EXPECT_EQ(header.GameTypeText(), c.text);
    }
}

TEST(MissionHeader, ShortEntryReadsWhatItHasAndZeroForTheRest) {
    struct Case {
        size_t length;
        std::string marker;
        bool deactivated;
        std::string name, text, name1, name2, name3;
        uint32_t gameTypes;
    };
    BmsMission full{.marker = "BMS",
                    .missionName = "Mission",
                    .headerText = "Text",
                    .headerName1 = "One",
                    .gameTypes = GameTypeCOOP | GameTypeAD,
                    .headerName2 = "Two",
                    .headerName3 = "Three",
                    .filler = '#'};
    // Each length is the number of image bytes the stream holds. A text cut inside its field keeps
    // the bytes up to the cut, as if zeros followed: 10 bytes hold "Missio" at offsets 4 to 9.
    // HeaderName3 needs all 13 bytes from offset 200, so 213. With 123 bytes the word gets bytes
    // 120 to 122, which include AD's byte 122 but not COOP's byte 123. With 122 bytes neither flag
    // byte arrives. A fresh header per case makes the unread bytes zero.
    const Case cases[] = {
        {0, std::string("\0\0\0\0", 4), true, "", "", "", "", "", 0},
        {2, std::string("BM\0\0", 4), true, "", "", "", "", "", 0},
        {3, std::string("BMS\0", 4), false, "", "", "", "", "", 0},
        {10, "BMS", false, "Missio", "", "", "", "", 0},  // the cut-off bytes count as zero
        {11, "BMS", false, "Mission", "", "", "", "", 0}, // its zero is just inside
        {100, "BMS", false, "Mission", "Text", "One", "", "", 0},
        {122, "BMS", false, "Mission", "Text", "One", "", "", 0},
        {123, "BMS", false, "Mission", "Text", "One", "", "", GameTypeAD},
        {190, "BMS", false, "Mission", "Text", "One", "Two", "", GameTypeCOOP | GameTypeAD},
        {213, "BMS", false, "Mission", "Text", "One", "Two", "Three", GameTypeCOOP | GameTypeAD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        full.length = c.length;
        TMemoryStream stream(BmsFile(full));
        tBMSFILE header;
        header.ReadHeader(stream);
        EXPECT_EQ(MarkerOf(header), Field(c.marker, 4));
        EXPECT_EQ(header.Deactivated, c.deactivated);
        EXPECT_EQ(header.MissionName, c.name);
        EXPECT_EQ(header.HeaderText, c.text);
        EXPECT_EQ(header.HeaderName1, c.name1);
        EXPECT_EQ(header.HeaderName2, c.name2);
        EXPECT_EQ(header.HeaderName3, c.name3);
        EXPECT_EQ(header.GameTypes, c.gameTypes);
        // Valid is set even when not a single byte could be read.
        EXPECT_TRUE(header.Valid);
    }
}

TEST(MissionHeader, MarkerAndGameTypesKeepTheBytesThatAreNotRead) {
    tBMSFILE header;
    // Leaves a known marker with fourth byte 0x05, plus the SD and DM flags, in the header before
    // the short second read.
    TMemoryStream first(BmsHeader(std::string("FwO\x05", 4), "First", GameTypeSD | GameTypeDM));
    header.ReadHeader(first);
    // Ends after the first two bytes of the game-type word.
    TMemoryStream second(BmsHeader(std::string("BMS\x06", 4), "Second", 0x0000ABCD, 122));
    header.ReadHeader(second);
    // Bytes 120 and 121 come from the second image (0xABCD); bytes 122 and 123 keep the SD and DM
    // bits from the first read.
    EXPECT_EQ(header.GameTypes, GameTypeSD | GameTypeDM | 0xABCD);
    EXPECT_EQ(header.MissionName, "Second");
    EXPECT_FALSE(header.Deactivated);

    TMemoryStream tiny("Fw");
    header.ReadHeader(tiny);
    // Only "Fw" is read; bytes 2 and 3 keep "S" and 0x06 from the second image. The result is not
    // "BMS", so it counts as deactivated.
    EXPECT_EQ(MarkerOf(header), std::string("FwS\x06", 4));
    EXPECT_TRUE(header.Deactivated);
    EXPECT_EQ(header.MissionName, "") << "texts are never kept from before";
}

// Through an entry stream, the entry's end is the header's end even where
// the archive file goes on with the next entry.
TEST(MissionHeader, EntryOfAHundredBytesInAnArchive) {
    TempDir dir;
    PffWriter writer;
    writer
        .Add("SHORT.BMS", BmsFile({.marker = "BMS",
                                   .missionName = "Short One",
                                   .headerText = "Text",
                                   .headerName1 = "Name1",
                                   .length = 100,
                                   .filler = '#'}))
        .Add("NEXT.BMS", BmsFile({.marker = "BMS",
                                  .missionName = "Next",
                                  .gameTypes = 0xFFFFFFFF,
                                  .headerName2 = "Wrong",
                                  .headerName3 = "Wrong",
                                  .filler = '#'}));
    writer.WriteTo(dir.File("SHvg.PFF"));
    tPFFFile archive;
    archive.Open(dir.File("SHvg.PFF"));
    // The name is given in lowercase although the entry was added as "SHORT.BMS", and the lookup
    // still finds it.
    const auto stream = tFilePartStream::CreateForEntry(&archive, "short.bms", ReadMode);
    tBMSFILE header;
    header.ReadHeader(*stream);
    EXPECT_FALSE(header.Deactivated);
    EXPECT_EQ(header.MissionName, "Short One");
    EXPECT_EQ(header.HeaderText, "Text");
    EXPECT_EQ(header.HeaderName1, "Name1");
    // Offsets 120 to 123 lie past the 100-byte entry, so the word stays zero even though the
    // archive file goes on with NEXT.BMS and its all-ones word.
    EXPECT_EQ(header.GameTypes, 0u);
    EXPECT_EQ(header.GameTypeText(), "?");
    EXPECT_EQ(header.HeaderName2, "");
    EXPECT_EQ(header.HeaderName3, "");
}

TEST(MissionRewrite, ChangesOnlyARecognisedMarkerAndKeepsTheFourthByte) {
    enum Op { Deactivate, Activate };
    struct Case {
        std::string before;
        Op op;
        bool result;
        std::string after;
        bool deactivatedFound;
    };
    // A marker already in the wanted state returns true and is not changed. A marker that is
    // neither "BMS" nor "FwO" returns false, is left as it is and counts as deactivated. The last
    // column is the Deactivated flag for the marker as found, not after the rewrite, and Valid
    // follows the result.
    const Case cases[] = {
        {std::string("BMS\x01", 4), Deactivate, true, std::string("FwO\x01", 4), false},
        {std::string("FwO\x01", 4), Activate, true, std::string("BMS\x01", 4), true},
        {std::string("FwO\xEE", 4), Deactivate, true, std::string("FwO\xEE", 4), true},
        {std::string("BMS\0", 4), Activate, true, std::string("BMS\0", 4), false},
        {std::string("bms\x01", 4), Deactivate, false, std::string("bms\x01", 4), true},
        {std::string("bms\x01", 4), Activate, false, std::string("bms\x01", 4), true},
        {std::string("BM\0\0", 4), Deactivate, false, std::string("BM\0\0", 4), true},
        {std::string("BM\0\0", 4), Activate, false, std::string("BM\0\0", 4), true},
        {std::string("FWO\0", 4), Activate, false, std::string("FWO\0", 4), true},
        {std::string("\0\0\0\0", 4), Activate, false, std::string("\0\0\0\0", 4), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before + (c.op == Deactivate ? " deactivate" : " activate"));
        const std::string image = BmsFile({.marker = c.before, .missionName = "M", .filler = '#'});
        TMemoryStream stream(image);
        // Seeking to 50 shows that the rewrite goes back to the stream's first byte by itself.
        stream.Seek(50, soBeginning);
        tBMSFILE header;
        const bool result =
            c.op == Deactivate ? header.Deactivate(stream) : header.Activate(stream);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(header.Valid, c.result);
        EXPECT_EQ(header.Deactivated, c.deactivatedFound) << "the state found before";
        EXPECT_EQ(MarkerOf(header), c.after);
        // The whole stream equals the new marker followed by the untouched image from offset 4, so
        // the fourth marker byte and everything after it survive.
        EXPECT_EQ(stream.Bytes(), c.after + image.substr(4));
    }
}

TEST(MissionRewrite, RefusedWriteReportsFailureAndMarkerShowsTheFile) {
    // A limit of 0 refuses the whole write and a limit of 2 lets part of it through; either way
    // Deactivate returns false and Valid stays false.
    for (const int32_t limit : {0, 2}) {
        SCOPED_TRACE(limit);
        const std::string image = BmsHeader(std::string("BMS\x09", 4), "M");
        RefusingStream stream(image, limit);
        tBMSFILE header;
        EXPECT_FALSE(header.Deactivate(stream));
        EXPECT_FALSE(header.Valid);
        // Whatever the cut write left in the first four bytes, the header's marker matches the
        // stream, and nothing from offset 4 on has changed.
        EXPECT_EQ(MarkerOf(header), stream.Bytes().substr(0, 4));
        EXPECT_EQ(stream.Bytes().substr(4), image.substr(4));
    }
}

TEST(MissionRewrite, MarkerLeftFromAnEarlierReadIsNeverRewritten) {
    tBMSFILE header;
    TMemoryStream mission(BmsHeader("BMS", "Earlier"));
    header.ReadHeader(mission);
    TMemoryStream tiny("BM");
    // Reading "BM" alone would leave "BMS" in the marker from the earlier read, yet Deactivate
    // refuses and writes nothing. The decision therefore does not rest on kept marker bytes.
    EXPECT_FALSE(header.Deactivate(tiny));
    EXPECT_EQ(tiny.Bytes(), "BM");
}

TEST(MissionRewrite, ThreeByteMissionIsRewrittenWithoutGrowing) {
    TMemoryStream stream("BMS");
    tBMSFILE header;
    // A stream holding only the three marker bytes is rewritten in place and does not gain a
    // fourth byte.
    EXPECT_TRUE(header.Deactivate(stream));
    EXPECT_EQ(stream.Bytes(), "FwO");
}

// The state change goes straight into the archive file at the entry's first
// byte; everything else in the file stays as it was.
class MissionRewriteInArchive : public ::testing::Test {
protected:
    // Writes four entries: index 1 has a full header with fourth marker byte 0x7F, index 2 is only
    // the three bytes "BMS", and index 3 starts deactivated. original holds the bytes the writer
    // builds; the tests compare the whole archive file against it.
    void SetUp() override {
        writer.Add("FIRST.BMS", BmsHeader("BMS", "First"))
            .Add("Mission.BMS", BmsFile({.marker = std::string("BMS\x7F", 4),
                                         .missionName = "Ambush",
                                         .gameTypes = GameTypeDM,
                                         .filler = '#'}))
            .Add("THREE.BMS", "BMS")
            .Add("LAST.BMS", BmsHeader("FwO", "Last"));
        path = dir.File("SHvg.PFF");
        writer.WriteTo(path);
        original = writer.Build();
        archive.Open(path);
        ASSERT_EQ(archive.FatCount, 4u);
    }
    // Makes a fresh read-write entry stream and a fresh header on every call, so no marker state
    // carries over between rewrites.
    bool Rewrite(const std::string& name, bool activate) {
        const auto stream = tFilePartStream::CreateForEntry(&archive, name, ReadWriteMode);
        tBMSFILE header;
        return activate ? header.Activate(*stream) : header.Deactivate(*stream);
    }
    // The expected file: the original archive with marker written over the first bytes of the
    // given entry, found through the writer's data offset.
    std::string WithMarker(size_t entry, const std::string& marker) const {
        return std::string(original).replace(writer.DataOffsetOf(entry), marker.size(), marker);
    }

    TempDir dir;
    PffWriter writer;
    std::string path;
    std::string original;
    tPFFFile archive;
};

TEST_F(MissionRewriteInArchive, DeactivateAndActivateChangeExactlyTheThreeMarkerBytes) {
    // Entry names are matched regardless of case, here and below.
    ASSERT_TRUE(Rewrite("mission.bms", false));
    // Only the three marker bytes of entry 1 change; its fourth byte and every other entry stay as
    // written.
    EXPECT_EQ(ReadFileBytes(path), WithMarker(1, "FwO"));

    const auto stream = tFilePartStream::CreateForEntry(&archive, "MISSION.BMS", ReadMode);
    tBMSFILE header;
    header.ReadHeader(*stream);
    EXPECT_TRUE(header.Deactivated);
    EXPECT_EQ(MarkerOf(header), std::string("FwO\x7F", 4));
    EXPECT_EQ(header.MissionName, "Ambush");

    ASSERT_TRUE(Rewrite("Mission.BMS", true));
    // Activating again restores the archive byte for byte.
    EXPECT_EQ(ReadFileBytes(path), original);
}

TEST_F(MissionRewriteInArchive, RewriteOfAThreeByteEntryStaysInsideIt) {
    ASSERT_TRUE(Rewrite("THREE.BMS", false));
    // The rewrite of the three-byte entry does not spill into LAST.BMS, which follows it.
    EXPECT_EQ(ReadFileBytes(path), WithMarker(2, "FwO"));
}

TEST_F(MissionRewriteInArchive, UnknownMarkerIsLeftAlone) {
    const auto stream = tFilePartStream::CreateForEntry(&archive, "LAST.BMS", ReadWriteMode);
    // Writes an unrecognised marker over LAST.BMS through a read-write entry stream, so both
    // rewrites below meet neither "BMS" nor "FwO".
    stream->Write("bms", 3);
    const std::string before = ReadFileBytes(path);
    EXPECT_FALSE(Rewrite("LAST.BMS", true));
    EXPECT_FALSE(Rewrite("LAST.BMS", false));
    EXPECT_EQ(ReadFileBytes(path), before);
    // The direct write replaced only the first three bytes of entry 3.
    EXPECT_EQ(before, WithMarker(3, "bms"));
}

// An archive the user may read but not write opens read-only: the rewrite
// reports failure and the file keeps every byte.
TEST(MissionRewriteReadOnly, IsRefusedAndTheArchiveStaysAsItWas) {
    TempDir dir;
    namespace fs = std::filesystem;
    // The directory stays open to its owner and readable to others, and the file is then made
    // read-only to everyone, so an ordinary user can open the archive but not write it.
    SetMode(dir.Path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const std::string path = dir.File("SHvg.PFF");
    PffWriter writer;
    writer.Add("ACTIVE.BMS", BmsHeader("BMS", "Ambush")).Add("OFF.BMS", BmsHeader("FwO", "Rest"));
    writer.WriteTo(path);
    const std::string original = writer.Build();
    SetMode(path, fs::perms::owner_read | fs::perms::others_read);
    {
        // Acts as an ordinary user until the end of this block, so the permissions apply to the
        // opens inside it; the final comparison runs after the switch ends.
        ScopedOrdinaryUser user;
        // GTEST_SKIP returns from the test, so the final comparison is never reached when
        // switching users is not possible.
        if (!user.Active())
            GTEST_SKIP() << "cannot act as an ordinary user here";
        tPFFFile archive;
        archive.Open(path);
        // Open falls back to read-only instead of failing. Each entry stream below still asks for
        // read-write mode, and the rewrite reports false in both directions.
        ASSERT_EQ(archive.LastOpenStatus(), PFFOpenStatus::OpenedReadOnly);
        for (const auto& [name, activate] :
             {std::pair{"ACTIVE.BMS", false}, std::pair{"OFF.BMS", true}}) {
            SCOPED_TRACE(name);
            const auto stream = tFilePartStream::CreateForEntry(&archive, name, ReadWriteMode);
            tBMSFILE header;
            EXPECT_FALSE(activate ? header.Activate(*stream) : header.Deactivate(*stream));
        }
    }
    EXPECT_EQ(ReadFileBytes(path), original);
}
