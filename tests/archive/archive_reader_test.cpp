/*
 * Checks the PFF archive reader through tPFFFile. The tests cover which files it opens and
 * refuses, how it loads the header and record table into Fat, and capacity growth in steps of 16.
 * They also cover walking the table in pieces, lookup by index and by name, wildcard search
 * through FindFirst and FindNext, and extracting entries to files. Each test writes bytes from the
 * writers.h builders into a temporary folder and opens them with a fresh reader. Many tests also
 * confirm the reader let go of the file, by opening it exclusively afterwards.
 */
#include "archive/unit_tPFFFile.h"
#include "platform/bytes.h"
#include "platform/errors.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

using namespace shx;
using namespace shx::fixtures;

namespace {

struct Entry {
    uint32_t status = 0, offset = 0, size = 0, attributes = 0, gameAttr = 0;
    std::string name;
};

// GetEntry returns 0 for a valid index. The expectation flags a failed call, while the Entry's
// fields then stay at their zero defaults.
Entry EntryAt(const tBASEPFFFile& reader, uint32_t index) {
    Entry e;
    EXPECT_EQ(reader.GetEntry(index, e.status, e.offset, e.size, e.attributes, e.gameAttr, e.name),
              0);
    return e;
}

// Searches with mask and attribute mask; returns the names found, in order.
std::vector<std::string> Search(const tBASEPFFFile& reader, const std::string& mask,
                                int32_t attrMask = 0) {
    std::vector<std::string> names;
    PFFSearchRec rec;
    // FindFirst starts the search and FindNext continues from rec. Both return 0 for a hit, so the
    // loop stops at the first nonzero result.
    for (int result = reader.FindFirst(mask, attrMask, rec); result == 0;
         result = reader.FindNext(rec))
        names.push_back(rec.Name);
    return names;
}

// Write puts the bytes under the temp folder and returns the full path. The default name is the
// same for each call, so a later Write replaces the earlier file unless a name is given.
class ArchiveReader : public ::testing::Test {
protected:
    std::string Write(const std::string& bytes, const std::string& name = "SHvg.PFF") {
        WriteFileBytes(dir.File(name), bytes);
        return dir.File(name);
    }
    std::string Write(const PffWriter& writer, const std::string& name = "SHvg.PFF") {
        return Write(writer.Build(), name);
    }
    TempDir dir;
    tPFFFile reader;
};

} // namespace

// A reader that has opened nothing already has its step of 16 and a table of 16 zeroed slots.
// Close, by contrast, clears the step and the table to 0.
TEST_F(ArchiveReader, NewReaderIsClosedWithSixteenEmptySlots) {
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.FatCount, 0u);
    EXPECT_EQ(reader.FatStep, 16);
    EXPECT_EQ(reader.FatCapacity, 16);
    EXPECT_EQ(reader.Fat.size(), 16u);
    EXPECT_TRUE(reader.Locks.empty());
}

// The header must be complete (20 bytes) and start with "PFF" in upper case. The fourth signature
// byte may be anything, and the signature is only looked for at offset 0.
TEST_F(ArchiveReader, RecognisesOnlyFilesWithTheSignatureAndAFullHeader) {
    struct Case {
        const char* what;
        std::string bytes;
        bool opens;
    };
    const Case cases[] = {
        {"19 bytes with PFF", PffHeader(0, 20).substr(0, 19), false},
        {"20 bytes, count 0", PffHeader(0, 20), true},
        {"any fourth signature byte", PffHeader(0, 20, std::string("PFF\xFF", 4)), true},
        {"lower-case signature", PffHeader(0, 20, "pff3"), false},
        {"signature one byte off", std::string(5, '\0') + "PFF" + std::string(12, '\0'), false},
        {"empty file", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tPFFFile r;
        r.Open(Write(c.bytes));
        EXPECT_EQ(r.IsOpen(), c.opens);
        EXPECT_EQ(r.FatCount, 0u);
        // Opening exclusively would throw if the refused file were still held.
        if (!c.opens) { // a refused file is released at once
            EXPECT_NO_THROW(TFileStream::OpenExclusive(dir.File("SHvg.PFF")));
        }
    }
}

TEST_F(ArchiveReader, OpenOfAMissingFileOrAFolderLeavesItClosed) {
    reader.Open(dir.File("missing.pff"));
    EXPECT_FALSE(reader.IsOpen());
    reader.Open(dir.Path().string());
    EXPECT_FALSE(reader.IsOpen());
}

TEST_F(ArchiveReader, LoadsHeaderAndRecordsInTableOrder) {
    // The header's table offset of 100 is reached by 80 filler bytes after the 20-byte header. The
    // record fields, the high game attribute bit and a status near the top of the range must come
    // back unchanged.
    const std::string bytes = PffHeader(2, 100, "PFF4") + std::string(80, 'x') +
                              PffRecord(1, 5000, 12, 0x21, "EMPTY", 7, 99) +
                              PffRecord(0xFFFFFFFE, 172, 3, 0, "A.WAV", 0x80000000) + "abc";
    reader.Open(Write(bytes));
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(std::string(reader.Magic, 4), "PFF4");
    EXPECT_EQ(reader.FatOffset, 100u);
    EXPECT_EQ(reader.FatCount, 2u);

    const Entry first = EntryAt(reader, 1);
    EXPECT_EQ(first.status, 1u);
    EXPECT_EQ(first.offset, 5000u);
    EXPECT_EQ(first.size, 12u);
    EXPECT_EQ(first.attributes, 0x21u);
    EXPECT_EQ(first.gameAttr, 7u);
    EXPECT_EQ(first.name, "EMPTY");
    const Entry second = EntryAt(reader, 2);
    EXPECT_EQ(second.status, 0xFFFFFFFEu);
    EXPECT_EQ(second.name, "A.WAV");
    EXPECT_EQ(second.gameAttr, 0x80000000u);
    // Entries are numbered from 1, so Fat[0] stays an empty slot.
    EXPECT_EQ(reader.Fat[0].DataSize, 0u) << "slot 0 is never used";
}

TEST_F(ArchiveReader, NameFieldEndsAtTheFirstNulOrFillsAllTwelveBytes) {
    // The three name fields are full, empty at the first byte, and ended by a NUL with junk after
    // it. Bytes after the first NUL never reach the name.
    const std::string bytes = PffHeader(3, 20) + PffRecord(0, 0, 0, 0, "ABCDEFGH.TGA") +
                              PffRecord(0, 0, 0, 0, std::string("\0JUNK.TXT", 9)) +
                              PffRecord(0, 0, 0, 0, std::string("A.B\0garbage!", 12));
    reader.Open(Write(bytes));
    EXPECT_EQ(EntryAt(reader, 1).name, "ABCDEFGH.TGA");
    EXPECT_EQ(EntryAt(reader, 2).name, "");
    EXPECT_EQ(EntryAt(reader, 3).name, "A.B");
}

TEST_F(ArchiveReader, CapacityIsTheNextMultipleOfSixteenAboveTheCount) {
    for (const auto& [count, capacity] :
         std::vector<std::pair<uint32_t, int32_t>>{{0, 16}, {15, 16}, {16, 32}, {100, 112}}) {
        SCOPED_TRACE(count);
        tPFFFile r;
        std::string table;
        for (uint32_t i = 1; i <= count; ++i)
            table += PffRecord(0, 0, i, 0, "E" + std::to_string(i));
        r.Open(Write(PffHeader(count, 20) + table));
        ASSERT_TRUE(r.IsOpen());
        EXPECT_EQ(r.FatCount, count);
        EXPECT_EQ(r.FatCapacity, capacity);
        EXPECT_EQ(r.Fat.size(), static_cast<size_t>(capacity));
        if (count > 0) {
            // The last record is checked by its size, which the loop set to its index.
            EXPECT_EQ(EntryAt(r, count).size, count);
        }
    }
}

TEST_F(ArchiveReader, TableCutShortByTheEndOfTheFileReadsAsZeroRecords) {
    // The file holds none of the records: they read as zero, and only the
    // capacity counts them all.
    for (const auto& [count, capacity] :
         std::vector<std::pair<uint32_t, int32_t>>{{15, 16}, {16, 32}, {100, 112}}) {
        SCOPED_TRACE(count);
        tPFFFile r;
        // The file is only the header, so the count comes from the header alone.
        r.Open(Write(PffHeader(count, 20)));
        ASSERT_TRUE(r.IsOpen());
        EXPECT_EQ(r.FatCount, count);
        EXPECT_EQ(r.FatCapacity, capacity);
        const Entry last = EntryAt(r, count);
        EXPECT_EQ(last.name, "");
        EXPECT_EQ(last.size, 0u);
        EXPECT_EQ(last.offset, 0u);
    }
}

TEST_F(ArchiveReader, RecordCutByTheEndOfTheFileKeepsItsBytesAndZeroesTheRest) {
    const std::string record = PffRecord(0, 0x01020304, 0x0A0B0C0D, 0, "CUT.TXT");
    // Only ten bytes of the second record reach the file. Its offset arrives whole but only the
    // low two bytes of its size, so the size reads 0x0C0D with the rest zeroed. The name field is
    // missing entirely.
    reader.Open(Write(PffHeader(2, 20) + PffRecord(0, 1, 2, 0, "WHOLE") + record.substr(0, 10)));
    ASSERT_EQ(reader.FatCount, 2u);
    const Entry cut = EntryAt(reader, 2);
    EXPECT_EQ(cut.offset, 0x01020304u);
    EXPECT_EQ(cut.size, 0x00000C0Du);
    EXPECT_EQ(cut.name, "");
}

TEST_F(ArchiveReader, TableThatCannotBeHeldIsOutOfMemoryAndReleasesTheFile) {
    // 2^31 bytes of table or more: the largest count still held is 59652319.
    for (uint32_t count : {0xFFFFFFFFu, 59652320u}) {
        SCOPED_TRACE(count);
        tPFFFile r;
        const std::string path = Write(PffHeader(count, 20));
        try {
            r.Open(path);
            FAIL() << "expected EOutOfMemory";
        } catch (const EOutOfMemory& error) {
            // The reader must throw rather than return closed, and must still release the file on
            // the way out.
            EXPECT_EQ(error.Message(), "Out of memory");
        }
        EXPECT_FALSE(r.IsOpen());
        EXPECT_EQ(r.FatCount, 0u);
        EXPECT_NO_THROW(TFileStream::OpenExclusive(path)) << "the file is still held";
    }
}

// A table of several pieces, with zero records across a piece's end, whose
// last record the file cuts short and whose header counts records past the
// file.
std::string LongTableWithAShortEnd(uint32_t stored, uint32_t counted) {
    // The file holds stored − 1 whole records and then a ten-byte piece of one more, while the
    // header counts `counted` records. Records 4090 to 4100 are all zero bytes. Status, attributes
    // and game attribute vary with i, so a record read from the wrong place would compare unequal.
    std::string table;
    for (uint32_t i = 1; i < stored; ++i)
        table += i >= 4090 && i <= 4100
                     ? std::string(36, '\0')
                     : PffRecord(i % 3 == 0 ? 1 : 0, i * 7, i, i % 5, "N" + std::to_string(i),
                                 0xFFFFFFF0u + i % 9, i);
    table += PffRecord(0, 0x01020304, 0x0A0B0C0D, 0, "CUT.TXT").substr(0, 10);
    return PffHeader(counted, 20) + table;
}

TEST_F(ArchiveReader, WalkGivesTheRecordsThatALoadHolds) {
    const uint32_t stored = 9000, counted = 9050;
    const std::string path = Write(LongTableWithAShortEnd(stored, counted));
    // This reader, fully loaded, is the reference that each walk is compared against byte for
    // byte.
    tPFFFile loaded;
    loaded.OpenForReading(path);
    ASSERT_TRUE(loaded.IsOpen());
    for (const bool walkOnly : {false, true}) {
        SCOPED_TRACE(walkOnly ? "opened for walking" : "loaded");
        tPFFFile r;
        if (walkOnly)
            r.OpenForWalking(path);
        else
            r.OpenForReading(path);
        ASSERT_TRUE(r.IsOpen());
        EXPECT_EQ(r.FatCount, counted);
        PffTableWalk walk(r);
        // Stored is what the file holds, 9000, not the 9050 the header counts. The walk ends
        // there, so the 50 missing records never appear.
        EXPECT_EQ(walk.Stored(), stored);
        uint32_t index = 1;
        for (auto piece = walk.Next(); !piece.empty(); piece = walk.Next()) {
            for (const tPFFfatEntry& entry : piece) {
                ASSERT_EQ(std::memcmp(&entry, &loaded.Fat[index], sizeof entry), 0)
                    << "record " << index;
                ++index;
            }
            // After each piece, NextIndex is the index of the first record the next piece will
            // give.
            EXPECT_EQ(walk.NextIndex(), index);
        }
        EXPECT_EQ(index, stored + 1);
        EXPECT_TRUE(walk.Next().empty()) << "the walk stays at its end";
    }
    // The last stored record is the cut one: as in the single-record test, its offset is whole and
    // only two bytes of its size survive.
    const tPFFfatEntry& cut = loaded.Fat[stored];
    EXPECT_EQ(cut.DataOffset, 0x01020304u);
    EXPECT_EQ(cut.DataSize, 0x00000C0Du);
}

TEST_F(ArchiveReader, OpenedForWalkingHoldsNoTableAndSharesTheFileWithReaders) {
    PffWriter writer;
    writer.Add("A.TXT", "a").Add("B.TXT", "bb");
    const std::string path = Write(writer);
    // A walking open keeps the count from the header but loads no records, so StoredCount is 0. It
    // is read-only and lets other readers open the file. A reader that opens for writing gets
    // InUse.
    reader.OpenForWalking(path);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.LastOpenStatus(), PFFOpenStatus::OpenedReadOnly);
    EXPECT_EQ(reader.FatCount, 2u);
    EXPECT_EQ(reader.StoredCount(), 0u);
    EXPECT_TRUE(reader.IsReadOnly());
    tPFFFile other;
    other.OpenForReading(path);
    EXPECT_TRUE(other.IsOpen()) << "another reader opens beside it";
    tPFFFile writerOpen;
    writerOpen.Open(path);
    EXPECT_EQ(writerOpen.LastOpenStatus(), PFFOpenStatus::InUse);
    reader.Close();
    EXPECT_EQ(reader.LastOpenStatus(), PFFOpenStatus::NotOpened);
    reader.OpenForReading(path);
    // Close resets the open status, and the same object can then load the table in full.
    EXPECT_EQ(reader.StoredCount(), 2u) << "after Close the reader loads again";
}

TEST_F(ArchiveReader, OpenForWalkingRefusesWhatALoadRefuses) {
    // Walking still checks the table size and the signature, and reports why through
    // LastOpenStatus. A refused file is released as with a full open.
    const std::string tooLarge = Write(PffHeader(59652320u, 20), "LARGE.PFF");
    try {
        reader.OpenForWalking(tooLarge);
        FAIL() << "expected EOutOfMemory";
    } catch (const EOutOfMemory& error) {
        EXPECT_EQ(error.Message(), "Out of memory");
    }
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.LastOpenStatus(), PFFOpenStatus::TableTooLarge);
    EXPECT_NO_THROW(TFileStream::OpenExclusive(tooLarge)) << "the file is still held";

    reader.OpenForWalking(Write("PFF3 but not an archive", "TEXT.PFF"));
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.LastOpenStatus(), PFFOpenStatus::NotAnArchive);
    reader.OpenForWalking(dir.File("MISSING.PFF"));
    EXPECT_EQ(reader.LastOpenStatus(), PFFOpenStatus::NotFound);
}

TEST(ArchiveWalk, ClosedReaderHasNothingToWalk) {
    tPFFFile closed;
    PffTableWalk walk(closed);
    EXPECT_EQ(walk.Stored(), 0u);
    EXPECT_TRUE(walk.Next().empty());
}

TEST_F(ArchiveReader, GetEntryAcceptsOnlyOneToFatCount) {
    // Indices 0, one past the count and the largest 32-bit value are all refused with 1. None of
    // them writes to the outputs, which the name "untouched" shows.
    PffWriter writer;
    writer.Add("A.TXT", "a").Add("B.TXT", "bb");
    reader.Open(Write(writer));
    Entry e;
    e.name = "untouched";
    EXPECT_EQ(reader.GetEntry(0, e.status, e.offset, e.size, e.attributes, e.gameAttr, e.name), 1);
    EXPECT_EQ(reader.GetEntry(3, e.status, e.offset, e.size, e.attributes, e.gameAttr, e.name), 1);
    EXPECT_EQ(
        reader.GetEntry(0xFFFFFFFF, e.status, e.offset, e.size, e.attributes, e.gameAttr, e.name),
        1);
    EXPECT_EQ(e.name, "untouched");
    EXPECT_EQ(EntryAt(reader, 2).name, "B.TXT");
    // DataOffsetOf counts the writer's entries from 0, so entry 2 of the reader is writer entry 1.
    EXPECT_EQ(EntryAt(reader, 2).offset, writer.DataOffsetOf(1));
}

TEST_F(ArchiveReader, ClosedReaderAnswersNothing) {
    Entry e;
    PFFSearchRec rec;
    // NextIndex is preset to show that FindFirst on a closed reader returns before touching the
    // record.
    rec.NextIndex = 42;
    EXPECT_EQ(reader.GetEntry(1, e.status, e.offset, e.size, e.attributes, e.gameAttr, e.name), 1);
    EXPECT_EQ(reader.FindFirst("*.*", 0, rec), 1);
    EXPECT_EQ(rec.NextIndex, 42) << "a closed reader leaves the search record alone";
    EXPECT_EQ(reader.FindNext(rec), 1);
    EXPECT_EQ(reader.IndexOf(""), -1);
}

TEST_F(ArchiveReader, EmptyArchiveOpensWithNothingToFind) {
    // A count of 0 opens, but index 1 is already past the table and a search finds nothing.
    reader.Open(Write(PffHeader(0, 20)));
    EXPECT_TRUE(reader.IsOpen());
    Entry e;
    PFFSearchRec rec;
    EXPECT_EQ(reader.GetEntry(1, e.status, e.offset, e.size, e.attributes, e.gameAttr, e.name), 1);
    EXPECT_EQ(reader.FindFirst("*.*", 0, rec), 1);
}

TEST_F(ArchiveReader, SecondOpenChangesNothingAndCloseAllowsANewOpen) {
    PffWriter one, two;
    one.Add("ONE.TXT", "1");
    two.Add("TWO.TXT", "2").Add("MORE.TXT", "3");
    // The second Open on an open reader is ignored: the reader still holds one.pff's single entry
    // and knows no name from two.pff.
    reader.Open(Write(one, "one.pff"));
    reader.Open(Write(two, "two.pff"));
    EXPECT_EQ(reader.FatCount, 1u);
    EXPECT_EQ(reader.IndexOf("two.txt"), -1);

    // Close zeroes every header and table field, the step included, and releases the file. A later
    // Open sets the step back to 16.
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.FatCount, 0u);
    EXPECT_EQ(reader.FatOffset, 0u);
    EXPECT_EQ(reader.FatStep, 0);
    EXPECT_EQ(reader.FatCapacity, 0);
    EXPECT_TRUE(reader.Fat.empty());
    EXPECT_EQ(std::string(reader.Magic, 4), std::string(4, '\0'));
    EXPECT_NO_THROW(TFileStream::OpenExclusive(dir.File("one.pff")));
    reader.Close(); // closing a closed reader does nothing

    reader.Open(dir.File("two.pff"));
    EXPECT_EQ(reader.FatCount, 2u);
    EXPECT_EQ(reader.FatStep, 16);
}

// A listing that shares the table keeps the records it was given: closing,
// opening another file or changing a record gives the reader a table of its
// own and leaves the shared one as it was.
TEST_F(ArchiveReader, ASharedTableStaysAsItWasWhatTheReaderDoesNext) {
    PffWriter one, two;
    one.Add("ONE.TXT", "1").Add("TWO.TXT", "22");
    two.Add("OTHER.TXT", "333");
    reader.Open(Write(one, "one.pff"));
    // Share hands out the current table. Mutable, Close and a new Open each leave that shared copy
    // untouched, and give the reader a table of its own.
    const auto shared = reader.Fat.Share();
    const std::vector<tPFFfatEntry> listed(shared->begin(), shared->end());
    auto same = [&] {
        return shared->size() == listed.size() &&
               std::equal(listed.begin(), listed.end(), shared->begin(),
                          [](auto& a, auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; });
    };

    // A change made through Mutable is visible through Fat but not through the shared copy.
    reader.Fat.Mutable()[1].DataSize = 99;
    EXPECT_EQ(reader.Fat[1].DataSize, 99u);
    EXPECT_TRUE(same()) << "a change in place";
    reader.Close();
    EXPECT_TRUE(reader.Fat.empty());
    EXPECT_TRUE(same()) << "closing";
    reader.Open(Write(two, "two.pff"));
    EXPECT_EQ(EntryAt(reader, 1).name, "OTHER.TXT");
    EXPECT_TRUE(same()) << "another file";
    EXPECT_EQ(tBASEPFFFile::EntryName((*shared)[2].Name), "TWO.TXT");
}

TEST_F(ArchiveReader, AnArchiveHeldByAnotherReaderDoesNotOpen) {
    PffWriter writer;
    writer.Add("A.TXT", "a");
    const std::string path = Write(writer);
    // The first reader holds the file, so the second open fails and leaves the second reader
    // empty.
    reader.Open(path);
    tPFFFile second;
    second.Open(path);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.FatCount, 0u);
}

TEST_F(ArchiveReader, IndexOfFoldsAsciiCaseAndFindsTheFirstOfTwoSameNames) {
    PffWriter writer;
    // Two names differ only in case, so the first one found wins. A name starts with a byte above
    // ASCII, and one name is a full twelve characters.
    writer.Add("Mission.BMS", "1")
        .Add("MISSION.bms", "2")
        .Add("\xC4RGER.TXT", "3")
        .Add("LAST12CHARS!", "4");
    reader.Open(Write(writer));
    // Lookup folds A to Z only and needs the whole name. A thirteenth character, a wildcard or a
    // missing extension all give −1.
    EXPECT_EQ(reader.IndexOf("mission.bms"), 1);
    EXPECT_EQ(reader.IndexOf("MISSION.BMS"), 1);
    EXPECT_EQ(reader.IndexOf("\xC4rger.txt"), 3);
    EXPECT_EQ(reader.IndexOf("\xE4rger.txt"), -1) << "only A to Z are folded";
    EXPECT_EQ(reader.IndexOf("last12chars!"), 4);
    EXPECT_EQ(reader.IndexOf("last12chars!x"), -1);
    EXPECT_EQ(reader.IndexOf("*.bms"), -1) << "no wildcards";
    EXPECT_EQ(reader.IndexOf("mission"), -1);
}

TEST(ArchiveNames, PadMaskWidensStarsAndPadsWithBlanks) {
    struct Case {
        std::string text;
        int width;
        std::string padded;
    };
    // A star expands to fill the width with "?", and leaves room for the text after it. In "a*b*"
    // at width 8, the first star takes 5 places, leaving "b" and one place for the second star. A
    // star with no room left, as in "abcdefgh*", still gives one "?". Text without a star is
    // padded with blanks, and text already longer than the width is kept whole.
    const Case cases[] = {
        {"", 8, "????????"},
        {"*", 8, "????????"},
        {"*", 3, "???"},
        {"ab*", 8, "ab??????"},
        {"a*b", 8, "a??????b"},
        {"abc", 8, "abc     "},
        {"abcdefghij", 8, "abcdefghij"},
        {"abcdefgh*", 8, "abcdefgh?"},
        {"a*b*", 8, "a?????b?"},
        {"?x", 3, "?x "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tBASEPFFFile::PadMask(c.text, c.width), c.padded);
    }
}

TEST(ArchiveNames, NormalizeNameGivesTheFixedEightDotThreeForm) {
    // The base is padded to 8 and the extension to 3, split at the first dot. So "a.b.c" keeps
    // "b.c" as its extension. Long bases are kept, but extensions are cut to three ("x.jpeg" gives
    // "jpe"). A name without a dot gives only the padded base. An empty name, or an empty part
    // next to a dot, becomes all "?".
    const std::pair<std::string, std::string> cases[] = {
        {"*.trn", "????????.trn"}, {".bms", "????????.bms"},
        {"abc.", "abc     .???"},  {"x.jpeg", "x       .jpe"},
        {"noext", "noext   "},     {"LONGBASENAME.a", "LONGBASENAME.a  "},
        {"a.b.c", "a       .b.c"}, {"", "????????"},
    };
    for (const auto& [name, normal] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(tBASEPFFFile::NormalizeName(name), normal);
    }
}

TEST(ArchiveNames, MaskMatchesNeedsEqualLengthsAndTakesQuestionMarksAsAny) {
    // Only the mask's "?" matches any character. Lengths must be equal, letters compare
    // case-sensitively, and a "?" in the name matches only a "?".
    EXPECT_TRUE(tBASEPFFFile::MaskMatches("", ""));
    EXPECT_TRUE(tBASEPFFFile::MaskMatches("abc.trn", "???.trn"));
    EXPECT_FALSE(tBASEPFFFile::MaskMatches("abc.trn", "???.trn "));
    EXPECT_FALSE(tBASEPFFFile::MaskMatches("abc.trn", "???.TRN"));
    EXPECT_FALSE(tBASEPFFFile::MaskMatches("a?c", "abc")) << "the name's ? is literal";
}

TEST_F(ArchiveReader, WildcardSearchesMatchOnTheFixedWidthFormInAnyCase) {
    PffWriter writer;
    writer.Add("ALPHA.TRN", "")
        .Add("beta.trn", "")
        .Add("TRN", "")
        .Add("gamma.trnx", "")
        .Add("ALPHA.TGA", "")
        .Add("mission1.bms", "")
        .Add("readme.", "")
        .Add("", "");
    reader.Open(Write(writer));
    using Names = std::vector<std::string>;
    // Matching is on the fixed-width forms. "gamma.trnx" becomes "gamma   .trn" and so matches
    // "*.trn". The bare "TRN" has no dot and never has an extension to match.
    EXPECT_EQ(Search(reader, "*.trn"), (Names{"ALPHA.TRN", "beta.trn", "gamma.trnx"}));
    EXPECT_EQ(Search(reader, "*.TRN"), Search(reader, "*.trn"));
    EXPECT_EQ(Search(reader, ".bms"), (Names{"mission1.bms"}));
    EXPECT_EQ(Search(reader, "alpha."), (Names{"ALPHA.TRN", "ALPHA.TGA"}));
    // A mask without a dot normalizes to eight places. Only names without a dot have a form that
    // short, the empty name among them.
    EXPECT_EQ(Search(reader, "*"), (Names{"TRN", ""})) << "no dot: only names without one";
    // the padded base of the mask ends in blanks, which "?" in the name's place matches
    EXPECT_EQ(Search(reader, "?????.t??"),
              (Names{"ALPHA.TRN", "beta.trn", "gamma.trnx", "ALPHA.TGA"}));
    // "*.*" becomes a twelve-character form, so it matches every name with a dot, including
    // "readme.", but neither of the two names without one.
    EXPECT_EQ(Search(reader, "*.*"), (Names{"ALPHA.TRN", "beta.trn", "gamma.trnx", "ALPHA.TGA",
                                            "mission1.bms", "readme."}));
}

// The search compares names without making strings; it must accept exactly
// what the fixed-width forms that NormalizeName and MaskMatches define accept,
// for odd names too: wildcards inside names, dots at either end, long parts.
TEST_F(ArchiveReader, SearchAcceptsExactlyWhatTheFixedWidthFormsMatch) {
    const std::vector<std::string> names = {
        "ALPHA.TRN",
        "beta.trn",
        "TRN",
        "gamma.trnx",
        "readme.",
        ".hidden",
        "",
        "a*b.c?d",
        "ABCDEFGHIJKL",
        "abcdefghij.t",
        "a.b.c",
        "*",
        "?.?",
        "x*.*",
        "MISSION1.BMS",
        "mission1.bmsx",
        "12345678.123",
        "....",
        // the usual 8.3 forms at and past their widths, spaces and "?" in
        // names, mixed case, a second dot
        "A B.T",
        "abc?.t",
        "Zz.TrN",
        "abcdefgh.tr",
        "abcdefghi.t",
        "a..b",
        "x.",
        "noext",
        "12345678",
        "123456789",
        "A.BMS",
        "a b",
    };
    const std::vector<std::string> masks = {
        "*.trn",        "*.*",          "*",      "",           ".",
        "?????.t??",    "alpha.",       "*.bms",  "a*b*.?x*",   "ABCDEFGHIJKLMNOP",
        "abcdefghij.t", "????????.???", "a.b",    "*.",         ".*",
        "readme.",      "????????",     "noext",  "?",          "*.t",
        "a?b.t",        "*.??",         "z*.trn", "12345678.*", "a.",
    };
    PffWriter writer;
    for (const std::string& name : names)
        writer.Add(name, "");
    reader.Open(Write(writer));
    for (const std::string& mask : masks) {
        SCOPED_TRACE("mask \"" + mask + "\"");
        // The expected list is worked out from the public name functions. The mask is normalized,
        // cut to twelve and normalized again. Each name is cut to the twelve bytes a record holds,
        // normalized, lowered and matched. The search must give exactly those names, in table
        // order.
        const std::string wanted = LowerAscii(
            tBASEPFFFile::NormalizeName(tBASEPFFFile::NormalizeName(mask).substr(0, 12)));
        std::vector<std::string> expected;
        for (const std::string& name : names) {
            const std::string stored = name.substr(0, 12);
            if (tBASEPFFFile::MaskMatches(LowerAscii(tBASEPFFFile::NormalizeName(stored)), wanted))
                expected.push_back(stored);
        }
        EXPECT_EQ(Search(reader, mask), expected);
    }
}

TEST_F(ArchiveReader, SearchNeedsEveryBitOfTheAttributeMask) {
    PffWriter writer;
    // The fourth argument of Add is the entry's attributes, and a search keeps only entries that
    // have every bit of the mask set. Mask 2 takes 0x3 and 0x2, while mask 3 takes only 0x3. A
    // mask of 0 takes all.
    writer.Add("A.BMS", "", 0, 0x0).Add("B.BMS", "", 0, 0x3).Add("C.BMS", "", 0, 0x2);
    reader.Open(Write(writer));
    using Names = std::vector<std::string>;
    EXPECT_EQ(Search(reader, "*.bms", 0), (Names{"A.BMS", "B.BMS", "C.BMS"}));
    EXPECT_EQ(Search(reader, "*.bms", 2), (Names{"B.BMS", "C.BMS"}));
    EXPECT_EQ(Search(reader, "*.bms", 3), (Names{"B.BMS"}));
}

TEST_F(ArchiveReader, SearchRecordDescribesEachHitAndKeepsTheLastAfterTheEnd) {
    PffWriter writer;
    writer.Add("A.TRN", "aaaa", 0, 5).Add("X.TXT", "x").Add("B.TRN", "bb", 1, 6);
    reader.Open(Write(writer));
    PFFSearchRec rec;
    // Attribute mask 4 is set in both 5 and 6, so both .TRN entries match, and X.TXT fails on its
    // name. The record holds the normalized mask, and NextIndex points one past the hit.
    ASSERT_EQ(reader.FindFirst("*.trn", 4, rec), 0);
    EXPECT_EQ(rec.Mask, "????????.trn");
    EXPECT_EQ(rec.Index, 1);
    EXPECT_EQ(rec.Size, 4);
    EXPECT_EQ(rec.Attr, 5);
    EXPECT_EQ(rec.Offset, static_cast<int32_t>(writer.DataOffsetOf(0)));
    EXPECT_EQ(rec.NextIndex, 2);
    ASSERT_EQ(reader.FindNext(rec), 0);
    EXPECT_EQ(rec.Name, "B.TRN");
    EXPECT_EQ(rec.Index, 3);
    // At the end, NextIndex goes past the table, to 4. Name and Index still describe the last hit.
    EXPECT_EQ(reader.FindNext(rec), 1);
    EXPECT_EQ(rec.NextIndex, 4);
    EXPECT_EQ(rec.Name, "B.TRN");
    EXPECT_EQ(rec.Index, 3);
}

// Bytes after the NUL of a name field (a "*" or a dot among them) are no part
// of the name a search matches.
TEST_F(ArchiveReader, SearchSeesANameOnlyUpToItsNul) {
    const std::string bytes = PffHeader(4, 20) +
                              PffRecord(0, 0, 0, 0, std::string("ABC\0.TRN*xyz", 12)) +
                              PffRecord(0, 0, 0, 0, std::string("AB.T\0*GH.TRN", 12)) +
                              PffRecord(0, 0, 0, 0, std::string("\0.trn", 5)) +
                              PffRecord(0, 0, 0, 0, "LONGNAME.TRN", 0x2E2A2E00);
    reader.Open(Write(bytes));
    const struct {
        const char* mask;
        std::vector<std::string> found;
    } cases[] = {
        {"abc", {"ABC"}}, {"*.trn", {"LONGNAME.TRN"}}, {"*.t", {"AB.T"}}, {"*", {"ABC", ""}},
        {"a*", {"ABC"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(Search(reader, c.mask), c.found);
    }
}

// Each search record keeps its own mask and attribute mask, however the
// caller takes turns between them.
TEST_F(ArchiveReader, SearchesTakingTurnsEachKeepTheirOwnMask) {
    PffWriter writer;
    writer.Add("A.TRN", "", 0, 1).Add("B.TGA", "", 0, 1).Add("C.TRN", "", 0, 0).Add("D.TGA", "");
    writer.Add("E.TRN", "", 0, 1).Add("F.TGA", "", 0, 1);
    reader.Open(Write(writer));
    PFFSearchRec trn, tga, marked;
    // Three searches are open at once, two with the same mask but different attribute masks.
    // Interleaved FindNext calls must each follow their own record.
    ASSERT_EQ(reader.FindFirst("*.trn", 0, trn), 0);
    ASSERT_EQ(reader.FindFirst("*.tga", 0, tga), 0);
    ASSERT_EQ(reader.FindFirst("*.trn", 1, marked), 0);
    std::vector<std::string> trnNames{trn.Name}, tgaNames{tga.Name}, markedNames{marked.Name};
    for (bool more = true; more;) {
        more = false;
        for (auto [rec, names] : {std::pair{&trn, &trnNames}, std::pair{&tga, &tgaNames},
                                  std::pair{&marked, &markedNames}})
            if (reader.FindNext(*rec) == 0) {
                names->push_back(rec->Name);
                more = true;
            }
    }
    EXPECT_EQ(trnNames, (std::vector<std::string>{"A.TRN", "C.TRN", "E.TRN"}));
    EXPECT_EQ(tgaNames, (std::vector<std::string>{"B.TGA", "D.TGA", "F.TGA"}));
    EXPECT_EQ(markedNames, (std::vector<std::string>{"A.TRN", "E.TRN"}));
}

TEST_F(ArchiveReader, LongMasksAreCutToTwelveCharactersBeforeMatching) {
    PffWriter writer;
    writer.Add("abcdefghij.t", "").Add("abcdefghij.x", "");
    reader.Open(Write(writer));
    // "abcdefghij.tx " is cut to "abcdefghij.t", whose extension pads to "t  "
    EXPECT_EQ(Search(reader, "abcdefghij.tx"), std::vector<std::string>{"abcdefghij.t"});
}

TEST_F(ArchiveReader, ExtractToFileCopiesTheEntryAndReplacesTheTarget) {
    PffWriter writer;
    // The name is looked up without regard to case. The output is replaced, not overwritten in
    // place, so none of the older, longer content stays. An empty entry gives an empty file, and
    // an unknown name returns false without creating a file.
    writer.Add("DATA.BIN", std::string("\0\1\2\3binary", 10)).Add("EMPTY.TXT", "");
    reader.Open(Write(writer));
    WriteFileBytes(dir.File("out.bin"), "an older and longer file");
    EXPECT_TRUE(reader.ExtractToFile("data.bin", dir.File("out.bin")));
    EXPECT_EQ(ReadFileBytes(dir.File("out.bin")), std::string("\0\1\2\3binary", 10));
    EXPECT_TRUE(reader.ExtractToFile("EMPTY.TXT", dir.File("empty.txt")));
    EXPECT_EQ(ReadFileBytes(dir.File("empty.txt")), "");
    EXPECT_FALSE(reader.ExtractToFile("missing.txt", dir.File("missing.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.txt")));
}

TEST_F(ArchiveReader, ExtractToFileRaisesWhenTheTargetCannotBeMadeOrTheArchiveEndsEarly) {
    // The record points to offset 56, just past the 20-byte header and the one record, for ten
    // bytes, but only five follow. A target in a missing folder raises EFCreateError, and reading
    // past the end raises EReadError.
    const std::string bytes =
        PffHeader(1, 20) + PffRecord(0, 56, 10, 0, "SHORT.BIN") + std::string("12345");
    reader.Open(Write(bytes));
    EXPECT_THROW(reader.ExtractToFile("SHORT.BIN", dir.File("no/folder/x.bin")), EFCreateError);
    EXPECT_THROW(reader.ExtractToFile("SHORT.BIN", dir.File("short.bin")), EReadError);
    // nothing half-written stays under the entry's name, nor beside it
    EXPECT_FALSE(std::filesystem::exists(dir.File("short.bin")));
    // Only the archive is left in the folder, so a failed extraction leaves no partial or
    // temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(ArchiveReader, ExtractingOntoAnOpenArchiveIsRefusedAndLeavesBothArchivesIntact) {
    PffWriter mainWriter;
    mainWriter.Add("SHvg.PFF", "would-be replacement").Add("TERRAINS.PFF", "another one");
    const std::string mainPath = Write(mainWriter);
    PffWriter terrainWriter;
    terrainWriter.Add("A.TRN", "terrain");
    const std::string terrainPath = dir.File("TERRAINS.PFF");
    terrainWriter.WriteTo(terrainPath);
    const std::string mainBytes = ReadFileBytes(mainPath);
    const std::string terrainBytes = ReadFileBytes(terrainPath);
    reader.Open(mainPath);
    tPFFFile terrains;
    terrains.Open(terrainPath);
    ASSERT_EQ(terrains.FatCount, 1u);

    // Both the reader's own archive and an archive that another reader has open are refused as
    // targets, with the path in the message. Both files keep their exact bytes.
    for (const std::string& target : {mainPath, terrainPath}) {
        SCOPED_TRACE(target);
        try {
            reader.ExtractToFile("SHvg.PFF", target);
            ADD_FAILURE() << "expected EFCreateError";
        } catch (const EFCreateError& error) {
            EXPECT_EQ(error.Message(), "Cannot create file " + target);
        }
    }
    EXPECT_EQ(ReadFileBytes(mainPath), mainBytes);
    EXPECT_EQ(ReadFileBytes(terrainPath), terrainBytes);
}
