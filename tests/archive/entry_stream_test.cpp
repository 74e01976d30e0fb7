/*
 * Checks streams that expose one archive entry, or a byte range of another stream, as a stream of
 * their own. Each EntryStream test starts from a five-entry archive built by the fixture writer
 * and opened by a tPFFFile reader. CreateForEntry looks an entry up by name and returns a stream
 * whose RangeStart, RangeSize and RangePos bound every read, write and seek, and which holds a
 * lock on the entry's bytes. CreateForRange builds the same kind of stream over any source stream,
 * without a lock. The FarEntry cases put one entry at unsigned offsets around 2 GiB and 4 GiB in
 * sparse files and compare stream reads, extraction and writes with what the file really holds.
 */
#include "archive/unit_tPFFFile.h"
#include "platform/errors.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace shx;
using namespace shx::fixtures;

namespace {

// Mode values handed to CreateForEntry and CreateForRange; ReadWriteMode is used wherever a test
// expects bytes to be stored.
constexpr int ReadMode = 0;
constexpr int ReadWriteMode = 2;

// Writes the archive into a fresh temporary folder before each test and keeps the reader open on
// it. DataOffsetOf counts entries from zero in the order they are added, so EMPTY.DAT is 2 and
// SECOND.TXT is 3.
class EntryStream : public ::testing::Test {
protected:
    void SetUp() override {
        writer.Add("FIRST.TXT", "0123456789")
            .Add("TWO.BIN", "ab")
            .Add("EMPTY.DAT", "")
            .Add("SECOND.TXT", "ABCDEFGHIJKLMNOP")
            .Add("LAST.BMS", "BMS\x01rest");
        path = dir.File("SHvg.PFF");
        writer.WriteTo(path);
        reader.Open(path);
        // Stops the test at once if the reader did not load all five records.
        ASSERT_EQ(reader.FatCount, 5u);
    }
    std::unique_ptr<tFilePartStream> Entry(const std::string& name, int mode = ReadMode) {
        return tFilePartStream::CreateForEntry(&reader, name, mode);
    }
    // Reads at most count bytes with a single Read call and trims the string to the count Read
    // returned, so a short or empty read shows up as a shorter string.
    std::string ReadAll(TStream& stream, int32_t count) {
        std::string bytes(static_cast<size_t>(count), '\0');
        bytes.resize(static_cast<size_t>(stream.Read(bytes.data(), count)));
        return bytes;
    }

    TempDir dir;
    PffWriter writer;
    std::string path;
    tPFFFile reader;
};

} // namespace

TEST_F(EntryStream, CoversTheEntryAndHoldsAGrantedLock) {
    // The lowercase name still finds SECOND.TXT, so the lookup ignores case.
    auto stream = Entry("second.txt");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->RangeStart, static_cast<int32_t>(writer.DataOffsetOf(3)));
    EXPECT_EQ(stream->RangeSize, 16);
    EXPECT_EQ(stream->RangePos, 0);
    EXPECT_EQ(stream->Reader, &reader);
    EXPECT_EQ(stream->Source, reader.ArchiveStream());
    ASSERT_TRUE(stream->Lock);
    EXPECT_EQ(stream->Lock->Owner, stream.get());
    // The lock spans the entry inclusively: LastByte is the first byte plus size minus one, here
    // DataOffsetOf(3) + 15 for 16 bytes.
    EXPECT_EQ(stream->Lock->FirstByte, writer.DataOffsetOf(3));
    EXPECT_EQ(stream->Lock->LastByte, static_cast<int32_t>(writer.DataOffsetOf(3) + 15));
    EXPECT_TRUE(reader.Locks.empty()) << "granted locks are not recorded";
    EXPECT_EQ(stream->Size(), 16);
    // A request for 100 bytes delivers only the entry's 16.
    EXPECT_EQ(ReadAll(*stream, 100), "ABCDEFGHIJKLMNOP");
}

TEST_F(EntryStream, LastEntryOfTheArchiveIsFound) {
    auto stream = Entry("LAST.BMS");
    ASSERT_TRUE(stream);
    EXPECT_EQ(ReadAll(*stream, 100), "BMS\x01rest");
}

// A zero-size entry still locks one byte, with LastByte equal to FirstByte rather than one below
// it; reads and writes move nothing, and after Close the file is byte for byte what the writer
// built.
TEST_F(EntryStream, ZeroSizeEntryLocksOneByteAndMovesNothing) {
    auto stream = Entry("EMPTY.DAT", ReadWriteMode);
    EXPECT_EQ(stream->Lock->FirstByte, writer.DataOffsetOf(2));
    EXPECT_EQ(stream->Lock->LastByte, static_cast<int32_t>(writer.DataOffsetOf(2)));
    char byte = 'x';
    EXPECT_EQ(stream->Read(&byte, 1), 0);
    EXPECT_EQ(stream->Write(&byte, 1), 0);
    reader.Close();
    EXPECT_EQ(ReadFileBytes(path), writer.Build());
}

// Both an unknown name and a closed reader throw EFOpenError instead of returning a null stream.
TEST_F(EntryStream, UnknownNameOrClosedReaderIsAnOpenError) {
    try {
        Entry("NOPE.TXT");
        FAIL() << "expected EFOpenError";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "Did not find sourcefile in base PFF file");
    }
    reader.Close();
    EXPECT_THROW(Entry("FIRST.TXT"), EFOpenError);
}

// Null inputs give a null stream without an exception, unlike an unknown name.
TEST_F(EntryStream, NullReaderOrSourceYieldsNoStream) {
    EXPECT_EQ(tFilePartStream::CreateForEntry(nullptr, "FIRST.TXT", ReadMode), nullptr);
    EXPECT_EQ(tFilePartStream::CreateForRange(nullptr, 0, 10, ReadMode), nullptr);
}

// FIRST.TXT has 10 bytes: from position 6 a read of 10 delivers 4 and leaves the position at 10,
// where reads and writes deliver 0. Negative counts deliver 0 and leave the position alone, and
// ReadBuffer, which needs every byte it asks for, throws when 11 are requested.
TEST_F(EntryStream, TransfersAreCutAtTheEndOfTheRange) {
    auto stream = Entry("FIRST.TXT");
    char buffer[16] = {};
    stream->Seek(6, soBeginning);
    EXPECT_EQ(stream->Read(buffer, 10), 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(stream->RangePos, 10);
    EXPECT_EQ(stream->Read(buffer, 10), 0);
    EXPECT_EQ(stream->Write("x", 1), 0);
    stream->Seek(0, soBeginning);
    EXPECT_EQ(stream->Read(buffer, -3), 0);
    EXPECT_EQ(stream->Write(buffer, -3), 0);
    EXPECT_EQ(stream->RangePos, 0);
    EXPECT_THROW(stream->ReadBuffer(buffer, 11), EReadError);
}

// The inner block destroys the stream before the reader closes. A 4-byte write into the 2-byte
// TWO.BIN stores 2 and stops at the entry's end, so the entries after it keep their bytes.
TEST_F(EntryStream, WritePastTheEntryStopsAtItsLastByte) {
    {
        auto stream = Entry("TWO.BIN", ReadWriteMode);
        EXPECT_EQ(stream->Write("WXYZ", 4), 2);
        EXPECT_EQ(stream->RangePos, 2);
        EXPECT_THROW(stream->WriteBuffer("Q", 1), EWriteError);
    }
    reader.Close();
    std::string expected = writer.Build();
    expected.replace(writer.DataOffsetOf(1), 2, "WX");
    EXPECT_EQ(ReadFileBytes(path), expected) << "only the entry's two bytes change";
}

// Each case first seeks to start, then applies offset and origin in the 10-byte range. In these
// cases the offset's sign does not matter for soBeginning and soEnd: -5 from the beginning lands
// on 5, and 4 or -4 from the end lands on 10 - 4 = 6. soCurrent adds the signed offset, 3 + 4 = 7,
// and results outside 0..10 stop at the nearer end. Origins 3 and -1 leave the position at 3.
TEST_F(EntryStream, SeekClampsToTheRangeForEveryOrigin) {
    auto stream = Entry("FIRST.TXT"); // 10 bytes
    struct Case {
        int64_t start, offset;
        int origin;
        int64_t expected;
    };
    const Case cases[] = {
        {3, -5, soBeginning, 5},
        {3, 20, soBeginning, 10},
        {3, 0, soEnd, 10},
        {3, -4, soEnd, 6},
        {3, 4, soEnd, 6},
        {3, 11, soEnd, 0},
        {3, 4, soCurrent, 7},
        {3, 20, soCurrent, 10},
        {3, -20, soCurrent, 0},
        {3, 5, 3, 3},
        {3, 5, -1, 3},
        // the far ends of the offset's range stop at the range, never wrap
        {5, std::numeric_limits<int64_t>::max(), soCurrent, 10},
        {5, std::numeric_limits<int64_t>::min(), soCurrent, 0},
        {5, std::numeric_limits<int64_t>::min(), soBeginning, 10},
        {5, std::numeric_limits<int64_t>::min(), soEnd, 0},
        {5, std::numeric_limits<int64_t>::max(), soEnd, 0},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message, since one test checks them all.
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " origin " << c.origin);
        stream->Seek(c.start, soBeginning);
        // Seek returns the new position, and RangePos must hold the same value.
        EXPECT_EQ(stream->Seek(c.offset, c.origin), c.expected);
        EXPECT_EQ(stream->RangePos, c.expected);
    }
}

// SetSize leaves both Size and the range size as they were.
TEST_F(EntryStream, SetSizeChangesNothing) {
    auto stream = Entry("FIRST.TXT");
    stream->SetSize(2);
    EXPECT_EQ(stream->Size(), 10);
    EXPECT_EQ(stream->RangeSize, 10);
}

TEST_F(EntryStream, TwoStreamsReadAlternatelyEachDeliverTheirOwnBytes) {
    auto first = Entry("FIRST.TXT");
    auto second = Entry("SECOND.TXT");
    std::string a, b;
    for (int i = 0; i < 5; ++i) {
        a += ReadAll(*first, 2);
        b += ReadAll(*second, 3);
    }
    EXPECT_EQ(a, "0123456789");
    EXPECT_EQ(b, "ABCDEFGHIJKLMNO");
}

// The header puts the table at 20 and its one record claims 10 bytes at 56, just after the 36-byte
// record, but the file holds only 3 more bytes; the stream delivers those 3 and stops at position
// 3.
TEST_F(EntryStream, EntryRunningPastTheEndOfTheFileDeliversWhatExists) {
    const std::string bytes = PffHeader(1, 20) + PffRecord(0, 56, 10, 0, "CUT.BIN") + "xyz";
    WriteFileBytes(dir.File("cut.pff"), bytes);
    tPFFFile cut;
    cut.Open(dir.File("cut.pff"));
    auto stream = tFilePartStream::CreateForEntry(&cut, "CUT.BIN", ReadMode);
    EXPECT_EQ(ReadAll(*stream, 10), "xyz");
    EXPECT_EQ(stream->RangePos, 3);
}

// Range offsets count from the start of the source stream, here the entry: start 4, size 5 gives
// bytes 4 to 8, EFGHI. A range stream holds no lock, and a 6-byte range from 14 in the 16-byte
// entry delivers only the 2 bytes the source has.
TEST_F(EntryStream, RangeStreamOverAnEntryStreamSeesOnlyItsSlice) {
    auto entry = Entry("SECOND.TXT");
    auto slice = tFilePartStream::CreateForRange(entry.get(), 4, 5, ReadMode);
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice->Lock, nullptr);
    EXPECT_EQ(slice->Size(), 5);
    EXPECT_EQ(ReadAll(*slice, 100), "EFGHI");
    auto pastEnd = tFilePartStream::CreateForRange(entry.get(), 14, 6, ReadMode);
    EXPECT_EQ(ReadAll(*pastEnd, 100), "OP") << "the source's end cuts the range";
}

// The slice covers bytes 2 to 4 of the 8-byte memory stream; a 6-byte write stores 3 there and
// leaves the dots around it.
TEST_F(EntryStream, RangeOverAMemoryStreamWritesInPlace) {
    TMemoryStream memory(std::string("........"));
    auto slice = tFilePartStream::CreateForRange(&memory, 2, 3, ReadWriteMode);
    EXPECT_EQ(slice->Write("abcdef", 6), 3);
    EXPECT_EQ(memory.Bytes(), "..abc...");
}

// LastByte is computed in 64 bits from the unsigned offset and size: 0xFFFFFFF0 + 0x20 - 1 =
// 0x10000000F and 0xFFFFFFFF + 0xFFFFFFFF - 1 = 0x1FFFFFFFD, with no wrap and no negative value.
// These files hold no entry data, yet the stream and its lock are still created.
TEST(EntryStreamLock, CoversTheEntryExactlyWhereverItLies) {
    struct Case {
        uint32_t offset, size;
        int64_t lastByte;
    };
    const Case cases[] = {
        {0x80000000u, 0, 0x80000000},     // size 0 locks its first byte
        {0x7FFFFFFFu, 1, 0x7FFFFFFF},     //
        {0xFFFFFFF0u, 0x20, 0x10000000F}, // ends past 2^32
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0x1FFFFFFFD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " size " << c.size);
        TempDir dir;
        WriteFileBytes(dir.File("a.pff"),
                       PffHeader(1, 20) + PffRecord(0, c.offset, c.size, 0, "FAR.DAT"));
        tPFFFile reader;
        reader.Open(dir.File("a.pff"));
        const auto stream = tFilePartStream::CreateForEntry(&reader, "FAR.DAT", ReadMode);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->Lock->FirstByte, c.offset);
        EXPECT_EQ(stream->Lock->LastByte, c.lastByte);
    }
}

// --- entries wherever their unsigned offset puts them ---

namespace {

struct FarEntryCase {
    const char* label;
    uint32_t offset, size;
    int64_t fileEnd; // the archive's length; the entry's bytes are there up to it
};

void PrintTo(const FarEntryCase& c, std::ostream* out) {
    *out << c.label;
}

class FarEntry : public ::testing::TestWithParam<FarEntryCase> {
protected:
    // The 20-byte header plus the one 36-byte record; the write test checks that these bytes stay
    // as they were.
    static constexpr int64_t TableEnd = 20 + 36;

    // Writes header and record, stretches the file to fileEnd, and fills only the part of the
    // entry that lies before fileEnd with a repeating a-to-z pattern. For CutByTheEndOfTheFile,
    // 0x100000000 - 0xFFFFFFF0 = 16 of the 32 bytes exist; for EntirelyPastTheFile the difference
    // is negative and clamps to 0. The header and table are copied before any test writes.
    void SetUp() override {
        const FarEntryCase& c = GetParam();
        path = dir.File("SHvg.PFF");
        WriteFileBytes(path, PffHeader(1, 20) + PffRecord(0, c.offset, c.size, 0, "FAR.DAT"));
        auto file = TFileStream::OpenExclusive(path);
        file->SetSize(c.fileEnd); // sparse: gigabytes of holes cost nothing
        const int64_t present = std::clamp<int64_t>(c.fileEnd - c.offset, 0, c.size);
        for (int64_t i = 0; i < present; ++i)
            expected += static_cast<char>('a' + i % 26);
        if (present > 0)
            file->WriteAt(c.offset, expected.data(), static_cast<int32_t>(present));
        header = Bytes(*file, 0, TableEnd);
    }
    // Reads count bytes from at with a single ReadAt call and trims to what was delivered.
    static std::string Bytes(TStream& file, int64_t at, int64_t count) {
        std::string bytes(static_cast<size_t>(count), '\0');
        bytes.resize(
            static_cast<size_t>(file.ReadAt(at, bytes.data(), static_cast<int32_t>(count))));
        return bytes;
    }

    TempDir dir;
    std::string path;
    std::string expected; // the entry's bytes that the file holds
    std::string header;   // header and table
};

} // namespace

// The range must carry the offset as an unsigned value widened to 64 bits, so 0x80000000 is not
// read as negative. A plain Read delivers just the bytes the file holds; when that is the whole
// entry, extraction must give the same bytes, otherwise both ReadBuffer and ExtractToFile throw
// EReadError. A zero-size entry takes the first branch and extracts an empty file.
TEST_P(FarEntry, StreamAndExtractionReadTheSameBytesOrFailAlike) {
    const FarEntryCase& c = GetParam();
    tPFFFile reader;
    reader.Open(path);
    ASSERT_EQ(reader.FatCount, 1u);
    const auto stream = tFilePartStream::CreateForEntry(&reader, "FAR.DAT", ReadMode);
    EXPECT_EQ(stream->RangeStart, int64_t{c.offset});
    EXPECT_EQ(stream->RangeSize, int64_t{c.size});
    EXPECT_EQ(stream->Size(), int64_t{c.size});

    std::string viaStream(c.size, '\0');
    viaStream.resize(static_cast<size_t>(stream->Read(viaStream.data(), c.size)));
    EXPECT_EQ(viaStream, expected);

    const std::string target = dir.File("far.dat");
    if (expected.size() == c.size) {
        ASSERT_TRUE(reader.ExtractToFile("FAR.DAT", target));
        EXPECT_EQ(ReadFileBytes(target), expected);
    } else {
        // Rewinds, because the Read above moved the position.
        stream->SetPosition(0);
        std::string buffer(c.size, '\0');
        EXPECT_THROW(stream->ReadBuffer(buffer.data(), c.size), EReadError);
        EXPECT_THROW(reader.ExtractToFile("FAR.DAT", target), EReadError);
    }
}

// From every eighth position up to and including the entry's end, writes more bytes than the entry
// has; the reader is destroyed when the inner block ends, before the file is reopened exclusively.
// Writes must stop at both the entry's end and the file's end: the length stays fileEnd, header
// and table are unchanged, and exactly the bytes that existed before now read as Z.
TEST_P(FarEntry, WritesStayInsideTheEntryAndTheFile) {
    const FarEntryCase& c = GetParam();
    {
        tPFFFile reader;
        reader.Open(path);
        const auto stream = tFilePartStream::CreateForEntry(&reader, "FAR.DAT", ReadWriteMode);
        const std::string marks(c.size + 64, 'Z');
        for (int64_t position = 0; position <= c.size; position += 8) {
            stream->SetPosition(position);
            stream->Write(marks.data(), static_cast<int32_t>(marks.size()));
        }
    }
    auto file = TFileStream::OpenExclusive(path);
    EXPECT_EQ(file->Size(), c.fileEnd) << "the archive kept its length";
    EXPECT_EQ(Bytes(*file, 0, TableEnd), header) << "header and table untouched";
    EXPECT_EQ(Bytes(*file, c.offset, c.size), std::string(expected.size(), 'Z'));
}

// The last two cases have no entry bytes inside the file at all.
INSTANTIATE_TEST_SUITE_P(
    EntryStream, FarEntry,
    ::testing::Values(FarEntryCase{"BelowTwoGiB", 100, 8, 200},
                      FarEntryCase{"AtTwoGiB", 0x80000000u, 0x10, 0x80000010},
                      FarEntryCase{"EndsPastFourGiB", 0xFFFFFFF0u, 0x20, 0x100000010},
                      FarEntryCase{"CutByTheEndOfTheFile", 0xFFFFFFF0u, 0x20, 0x100000000},
                      FarEntryCase{"EntirelyPastTheFile", 0xFFFFFFF0u, 0x20, 56},
                      FarEntryCase{"ZeroSizeAtTwoGiB", 0x80000000u, 0, 56}),
    [](const auto& info) { return std::string(info.param.label); });
