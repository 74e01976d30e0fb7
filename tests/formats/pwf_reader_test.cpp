/*
 * Tests for the PWF sound-collection reader. tPWFFile::Create checks a 12-byte header whose bytes
 * 4 to 6 must read "PWF", then loads count 52-byte records into Fat after an all-zero slot 0. It
 * refuses a table that runs past the stream or would take 2 GiB or more. FindSound looks a name up
 * through PadSoundMask and SoundMaskMatches, which compare twelve padded places, and reports the
 * first match's offset and size. LargeZeroStream and FailingStream show how far the reader reads
 * and how it behaves when a read or seek throws; a fixture puts a collection inside a PFF archive
 * entry.
 */
#include "archive/unit_tPFFFile.h"
#include "format_writers.h"
#include "formats/unit_PWFfile.h"
#include "largest_allocation.h"
#include "platform/errors.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

using namespace shx;
using namespace shx::fixtures;

namespace {

// Ceiling that a refused Create must stay under: the tables behind the large counts used below
// would need tens of megabytes or more, so any allocation that size means room was made for the
// table.
constexpr size_t OneMiB = size_t{1} << 20;

// Makes a single Read of at most 4096 bytes and shrinks the string to the count returned; that is
// enough for the short sounds read here, and longer content would be cut.
std::string ReadAll(TStream& stream) {
    std::string bytes(4096, '\0');
    bytes.resize(static_cast<size_t>(stream.Read(bytes.data(), 4096)));
    return bytes;
}

// A stream of size bytes that starts with head and holds zeros after it;
// counts the bytes it delivers.
class LargeZeroStream : public TStream {
public:
    // size may far exceed head (8 GiB in the tests) because the zero bytes past head are made on
    // the fly, never stored.
    LargeZeroStream(std::string head, int64_t size) : head_(std::move(head)), size_(size) {}
    int32_t Read(void* buffer, int32_t count) override {
        // Reads at or past the end give 0. Example: size 20 and position 16 with count 10 gives n
        // = 4.
        const auto n = static_cast<int32_t>(std::clamp<int64_t>(size_ - position_, 0, count));
        auto* out = static_cast<char*>(buffer);
        for (int32_t i = 0; i < n; ++i) {
            // Places before head's end copy head; every later place is zero.
            const int64_t at = position_ + i;
            out[i] = at < static_cast<int64_t>(head_.size()) ? head_[static_cast<size_t>(at)] : 0;
        }
        position_ += n;
        delivered += n;
        return n;
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t offset, int origin) override {
        // Any origin other than soCurrent or soEnd counts from the start; the result is clamped to
        // 0..size, so a seek never leaves the stream.
        const int64_t base = origin == soCurrent ? position_ : origin == soEnd ? size_ : 0;
        position_ = std::clamp<int64_t>(base + offset, 0, size_);
        return position_;
    }
    // Total bytes handed out by Read, whatever the seeks. It lets a test prove the reader took
    // nothing past the 12-byte header.
    int64_t delivered = 0;

private:
    std::string head_;
    int64_t size_;
    int64_t position_ = 0;
};

} // namespace

// The signature sits at bytes 4 to 7, and only its first three bytes are checked,
// case-sensitively. Any count needs every record of its table inside the stream, except count 0,
// which needs no table at all.
TEST(SoundCollection, AcceptsOnlyAFullHeaderWithThePwfSignatureAndATableThatIsThere) {
    const std::string record = PwfRecord("ONE", 0, 0);
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"PWF and any fourth byte", PwfHeader(12, 1, std::string("PWF\xFF", 4)) + record, true},
        {"PWF and a zero fourth byte", PwfHeader(12, 1, std::string("PWF\0", 4)) + record, true},
        {"lower-case signature", PwfHeader(12, 1, "pwf1") + record, false},
        {"signature one letter off", PwfHeader(12, 1, "PWG1") + record, false},
        {"signature at offset 0", "PWF1" + Le32(12) + Le32(1) + record, false},
        {"stream ends in the signature", PwfHeader(12, 0).substr(0, 7), false},
        {"stream ends in the count", PwfHeader(12, 0).substr(0, 11), false},
        {"empty stream", "", false},
        {"count 0 and nothing after the header", PwfHeader(12, 0), true},
        {"count 0 and a table offset past the end", PwfHeader(5000, 0), true},
        {"table ends exactly at the end", PwfHeader(12, 2) + record + record, true},
        {"table one byte short", PwfHeader(12, 2) + record + record.substr(1), false},
        {"table offset past the end", PwfHeader(5000, 1) + record, false},
        {"count near 2^32", PwfHeader(12, 0xFFFFFFFF) + record, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream stream(c.bytes);
        const auto reader = tPWFFile::Create(stream);
        // ASSERT so that a reader wrongly made for an invalid case stops the case before its
        // fields are read.
        ASSERT_EQ(reader != nullptr, c.valid);
        if (reader) {
            EXPECT_TRUE(reader->Valid);
            // Magic keeps all four header bytes, including the unchecked fourth one.
            EXPECT_EQ(std::string(reader->Magic, 4), c.bytes.substr(4, 4));
        }
    }
}

// Fat always has count + 1 slots, so slot 0 is there even when no record is.
TEST(SoundCollection, CountZeroGivesAnEmptyTableWithOnlySlotZero) {
    TMemoryStream stream(PwfHeader(12, 0));
    const auto reader = tPWFFile::Create(stream);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->FatCount, 0u);
    EXPECT_EQ(reader->Fat.size(), 1u);
    uint32_t offset = 7, size = 9;
    // 1 means no sound matched; even "*" finds nothing because slot 0 is never searched, and the
    // outputs keep their sentinels 7 and 9.
    EXPECT_EQ(reader->FindSound("*", offset, size), 1);
    EXPECT_EQ(offset, 7u);
    EXPECT_EQ(size, 9u);
}

TEST(SoundCollection, LoadsTheTableWhereverTheHeaderPutsIt) {
    // Sounds first, table last; the spare fields hold bytes that must not matter.
    const std::string sounds = "RIFF-one" + std::string("RIFF-two!");
    // Offset worked out as 12 header bytes + 4 for "pad!" + 17 for the two sounds = 33, the byte
    // right after the last sound.
    const std::string bytes = PwfHeader(12 + 4 + 17, 2) + "pad!" + sounds +
                              PwfRecord("INTRO.WAV", 16, 8, "spare-a-junk", "spare-b-junk-junk!!") +
                              PwfRecord("Outro", 24, 0x80000009, std::string(12, '\xFF'));
    TMemoryStream stream(bytes);
    const auto reader = tPWFFile::Create(stream);
    ASSERT_TRUE(reader);
    // The reader keeps a pointer to the caller's stream, so that stream must outlive it.
    EXPECT_EQ(reader->Stream, &stream);
    EXPECT_EQ(std::string(reader->Magic, 4), "PWF1");
    EXPECT_EQ(reader->FatOffset, 33u);
    ASSERT_EQ(reader->FatCount, 2u);
    ASSERT_EQ(reader->Fat.size(), 3u);
    EXPECT_EQ(tPWFFile::SoundName(reader->Fat[1]), "INTRO.WAV");
    EXPECT_EQ(reader->Fat[1].DataOffset, 16u);
    EXPECT_EQ(reader->Fat[1].DataSize, 8u);
    EXPECT_EQ(tPWFFile::SoundName(reader->Fat[2]), "Outro");
    EXPECT_EQ(reader->Fat[2].DataOffset, 24u);
    EXPECT_EQ(reader->Fat[2].DataSize, 0x80000009u);
    // The spare fields are stored as read, though nothing in the lookup uses them.
    EXPECT_EQ(std::memcmp(reader->Fat[1].SpareA, "spare-a-junk", 12), 0) << "records kept whole";
    EXPECT_EQ(reader->Fat[0].DataOffset, 0u);
    EXPECT_EQ(reader->Fat[0].DataSize, 0u);
    EXPECT_EQ(tPWFFile::SoundName(reader->Fat[0]), "");
}

// The name field is 12 bytes with no room for a terminator, so a full field must stop at 12 and
// not run into SpareA.
TEST(SoundCollection, SoundNameEndsAtTheFirstNulOrFillsTwelveBytes) {
    struct Case {
        std::string field;
        std::string name;
    };
    const Case cases[] = {
        {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        {std::string("\0BCDEFGHIJKL", 12), ""},
        {std::string("AB\0DEFGHIJKL", 12), "AB"},
        {std::string("\xC4rger\0\0\0\0\0\0\0", 12), "\xC4rger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SpareA is filled with text right after Name, so a SoundName that read past 12 bytes
        // would show it.
        tPWFfatEntry record{};
        std::memcpy(record.Name, c.field.data(), 12);
        std::memcpy(record.SpareA, "not the name", 12);
        EXPECT_EQ(tPWFFile::SoundName(record), c.name);
    }
}

TEST(SoundCollection, ReadsAWordAsLittleEndian) {
    // Bytes 01 02 03 04 on disk give 0x04030201; a big-endian read would give 0x01020304.
    TMemoryStream stream(PwfHeader(12, 1) + PwfRecord("A", 0x04030201, 0x0A0B0C0D));
    const auto reader = tPWFFile::Create(stream);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->Fat[1].DataOffset, 0x04030201u);
    EXPECT_EQ(reader->Fat[1].DataSize, 0x0A0B0C0Du);
}

TEST(SoundCollection, RefusesATableOfTwoGigabytesOrMoreBeforeReadingIt) {
    // The stream is large enough to hold such a table, so only the size of
    // the table itself can be the reason.
    constexpr int64_t eightGiB = int64_t{8} << 30;
    struct Case {
        uint32_t count;
        bool valid;
    };
    // Worked: (41297762 + 1) * 52 = 2147483676, 28 bytes over 2^31, while 41297761 would give
    // 2147483624, just under. With 0xFFFFFFFF a 32-bit count + 1 would wrap to 0 and pass any size
    // check.
    const Case cases[] = {
        {3, true},           // the stream itself reads as it should
        {41297762, false},   // (count + 1) * 52 is just over 2^31
        {0x7FFFFFFF, false}, //
        {0xFFFFFFFF, false}, // count + 1 must not wrap round to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        LargeZeroStream stream(PwfHeader(12, c.count), eightGiB);
        // Reset before each Create so the recorded maximum belongs to this call alone.
        ResetLargestAllocation();
        const auto reader = tPWFFile::Create(stream);
        EXPECT_EQ(reader != nullptr, c.valid);
        if (!c.valid) {
            EXPECT_LT(LargestAllocation(), OneMiB) << "no room made for the table";
            // 12 delivered bytes means only the header was read; even the table's first record was
            // left alone.
            EXPECT_EQ(stream.delivered, 12) << "nothing read beyond the header";
        }
    }
}

TEST(SoundCollection, TableLongerThanTheStreamIsRefusedBeforeRoomIsMadeForIt) {
    // All three counts keep the table under 2 GiB ((40000000 + 1) * 52 = 2080000052), so only the
    // short stream can explain the refusals.
    for (const uint32_t count : {uint32_t{2}, uint32_t{1000000}, uint32_t{40000000}}) {
        SCOPED_TRACE(count);
        TMemoryStream stream(PwfHeader(12, count) + PwfRecord("ONE", 0, 0));
        ResetLargestAllocation();
        EXPECT_FALSE(tPWFFile::Create(stream));
        EXPECT_LT(LargestAllocation(), OneMiB);
    }
}

TEST(SoundCollection, PadSoundMaskFillsToTwelveLowerCaseCharacters) {
    struct Case {
        std::string text;
        std::string padded;
    };
    // Each star before the twelfth place becomes 12 - length + 1 question marks, at least one, and
    // a shorter result is padded with blanks. Worked: "a*b*" has length 4, so its first star
    // becomes 9 marks and its second lands twelfth, where it is kept as is.
    const Case cases[] = {
        {"a*b*", "a?????????b*"}, // the second star lands in the twelfth place
        {"X*", "x???????????"},
        {"*", "????????????"},
        {"", "            "},
        {"Intro.WAV", "intro.wav   "},
        {"ABCDEFGHIJKL", "abcdefghijkl"},
        {"abcdefghijk*", "abcdefghijk*"},     // the twelfth place is never examined
        {"ab*defghijklmn", "ab?defghijklmn"}, // longer than 12: no fill and no cut
        {"*.wav", "????????.wav"},
        {"\xC4Z*", "\xC4z??????????"}, // only A to Z are folded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PadSoundMask(c.text), c.padded);
    }
}

// Both sides are padded to twelve places first; a "?" in the mask matches any byte, the letters A
// to Z compare case-blind, and every other byte must be equal.
TEST(SoundCollection, SoundMaskMatchesComparesTwelvePaddedPlaces) {
    struct Case {
        std::string name;
        std::string mask;
        bool matches;
    };
    const Case cases[] = {
        {"abc", "ABC", true},
        {"ABC", "abc ", true},
        {"abc", "abcd", false},
        {"abcd", "abc", false},
        {"abc", "a?c", true},
        {"a?c", "abc", false}, // a "?" in the name is a literal
        {"anything", "*", true},
        {"", "*", true},
        {"", "", true},
        {"x", "", false},
        {"abcdefghijklXYZ", "ABCDEFGHIJKL", true}, // past the twelfth place nothing counts
        {"ABCDEFGHIJKL", "abcdefghijklmnop", true},
        {"voice01", "voice*", true},
        {"voice01", "v*1", false}, // the star fills to 12, so "1" must be twelfth
        {"\xC4rger", "\xE4rger", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.mask);
        EXPECT_EQ(SoundMaskMatches(c.name, c.mask), c.matches);
    }
}

TEST(SoundCollection, FindSoundGivesTheFirstMatchInTableOrder) {
    // Two sounds named "abc" show the search stops at the first; "ABCDEFGHIJKL" fills all twelve
    // places, so a shorter or longer mask tests the cut-off.
    const std::vector<PwfSound> sounds = {
        {"abc", "first"},           {"INTRO", "intro-bytes"}, {"abc", "second abc"},
        {"ABCDEFGHIJKL", "twelve"}, {"last", "the last one"},
    };
    TMemoryStream stream(PwfFile(sounds));
    const auto reader = tPWFFile::Create(stream);
    ASSERT_TRUE(reader);
    struct Case {
        std::string sought;
        int sound; // 0-based, or -1 for none
    };
    const Case cases[] = {
        {"abc", 0},          {"ABC", 0},          {"abc ", 0},
        {"last", 4},         {"intro", 1},        {"*", 0},
        {"i*", 1},           {"abcdefghijkl", 3}, {"abcdefghijklmore", 3},
        {"abcdefghijk", -1}, {"ab", -1},          {"missing", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sought);
        // Sentinels show that a miss leaves both outputs as they were.
        uint32_t offset = 1234, size = 5678;
        const int result = reader->FindSound(c.sought, offset, size);
        if (c.sound < 0) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(offset, 1234u);
            EXPECT_EQ(size, 5678u);
        } else {
            const auto i = static_cast<size_t>(c.sound);
            EXPECT_EQ(result, 0);
            // Offsets come back as stored: counted from the collection's first byte, not the
            // table's.
            EXPECT_EQ(offset, PwfDataOffsetOf(sounds, i));
            EXPECT_EQ(size, sounds[i].data.size());
        }
    }
}

// In the program a collection is an archive entry: its offsets count from the
// entry's first byte, and the entry's end is the collection's end.
class SoundCollectionInArchive : public ::testing::Test {
protected:
    void Open(const std::string& collection) {
        // Entries before and after the collection put it mid-file, so reads past its end would
        // find AFTER.BIN bytes, not the end of the file.
        writer.Add("FIRST.TXT", "bytes before the collection")
            .Add("VOICES.PWF", collection)
            .Add("AFTER.BIN", std::string(400, '\x11'));
        writer.WriteTo(dir.File("SHvg.PFF"));
        archive.Open(dir.File("SHvg.PFF"));
        ASSERT_EQ(archive.FatCount, 3u);
        // Looked up as "voices.pwf" though stored as "VOICES.PWF"; the stream that comes back
        // covers just that entry's bytes.
        stream = tFilePartStream::CreateForEntry(&archive, "voices.pwf", 0);
        ASSERT_TRUE(stream);
    }
    TempDir dir;
    PffWriter writer;
    tPFFFile archive;
    std::unique_ptr<tFilePartStream> stream;
};

TEST_F(SoundCollectionInArchive, SoundRangesCountFromTheCollectionsFirstByte) {
    const std::vector<PwfSound> sounds = {{"HELLO", "RIFF hello"}, {"BYE", "RIFF goodbye"}};
    ASSERT_NO_FATAL_FAILURE(Open(PwfFile(sounds)));
    const auto reader = tPWFFile::Create(*stream);
    ASSERT_TRUE(reader);
    uint32_t offset = 0, size = 0;
    ASSERT_EQ(reader->FindSound("bye", offset, size), 0);
    // The 32-bit offset and size are narrowed to int32_t; the small sounds here fit easily.
    const auto sound = tFilePartStream::CreateForRange(stream.get(), static_cast<int32_t>(offset),
                                                       static_cast<int32_t>(size), 0);
    EXPECT_EQ(ReadAll(*sound), "RIFF goodbye");
}

TEST_F(SoundCollectionInArchive, TableRunningPastTheEntryFailsThoughTheArchiveGoesOn) {
    // The second record stops one byte short of 52 within the entry, though the archive's next
    // entry supplies bytes after it.
    ASSERT_NO_FATAL_FAILURE(
        Open(PwfHeader(12, 2) + PwfRecord("ONE", 0, 0) + PwfRecord("TWO", 0, 0).substr(0, 51)));
    EXPECT_FALSE(tPWFFile::Create(*stream));
}

TEST_F(SoundCollectionInArchive, HeaderCutShortByTheEntryFails) {
    // Ten bytes end inside the count, which fills bytes 8 to 11.
    ASSERT_NO_FATAL_FAILURE(Open(PwfHeader(12, 0).substr(0, 10)));
    EXPECT_FALSE(tPWFFile::Create(*stream));
}

namespace {

// A collection in memory whose n-th transfer or positioning raises an error.
class FailingStream : public TMemoryStream {
public:
    // A failingCall of 0 never fires, because calls is raised to 1 before the first comparison;
    // that turns the stream into a plain step counter.
    FailingStream(std::string bytes, int failingCall, std::function<void()> raise)
        : TMemoryStream(std::move(bytes)), failingCall_(failingCall), raise_(std::move(raise)) {}
    int32_t Read(void* buffer, int32_t count) override {
        Step();
        return TMemoryStream::Read(buffer, count);
    }
    int64_t Seek(int64_t offset, int origin) override {
        Step();
        return TMemoryStream::Seek(offset, origin);
    }
    // Counts both Reads and Seeks, the two kinds of step that can be made to fail.
    int calls = 0;

private:
    // The raise comes before the real transfer, so the failing step moves no bytes.
    void Step() {
        if (++calls == failingCall_)
            raise_();
    }
    int failingCall_;
    std::function<void()> raise_;
};

struct ReadingFailure {
    const char* label;
    std::function<void()> raise;
};

// Lets the test framework print a parameter by its label, since the lambda inside it has no
// printable form.
void PrintTo(const ReadingFailure& failure, std::ostream* out) {
    *out << failure.label;
}

class SoundCollectionReadingFailure : public ::testing::TestWithParam<ReadingFailure> {};

} // namespace

// Whichever step of the reading fails, and however, no reader comes out and
// nothing escapes.
TEST_P(SoundCollectionReadingFailure, YieldsNoReaderAtEveryStep) {
    // First run: a stream that never fails counts how many reads and seeks one full Create makes,
    // so the loop below can fail each one in turn.
    const std::string bytes = PwfFile({{"ONE.WAV", "abcd"}, {"TWO.WAV", "efgh"}});
    int steps = 0;
    {
        FailingStream counting(bytes, 0, [] {});
        ASSERT_TRUE(tPWFFile::Create(counting));
        steps = counting.calls;
    }
    ASSERT_GT(steps, 0);
    for (int call = 1; call <= steps; ++call) {
        SCOPED_TRACE(call);
        FailingStream stream(bytes, call, GetParam().raise);
        std::unique_ptr<tPWFFile> reader;
        // Create must catch every kind of failure itself and give back nullptr, even when the
        // throw comes at the last step.
        EXPECT_NO_THROW(reader = tPWFFile::Create(stream));
        EXPECT_EQ(reader, nullptr);
    }
}

// Five kinds of exception, from the program's own errors to standard and general ones; each label
// also names its test instance.
INSTANTIATE_TEST_SUITE_P(
    SoundCollection, SoundCollectionReadingFailure,
    ::testing::Values(ReadingFailure{"OutOfMemory", [] { throw EOutOfMemory(); }},
                      ReadingFailure{"BadAlloc", [] { throw std::bad_alloc(); }},
                      ReadingFailure{"ReadError", [] { throw EReadError(); }},
                      ReadingFailure{"OpenError", [] { throw EFOpenError("gone"); }},
                      ReadingFailure{"OtherFailure",
                                     [] { throw std::runtime_error("device gone"); }}),
    [](const auto& info) { return std::string(info.param.label); });
