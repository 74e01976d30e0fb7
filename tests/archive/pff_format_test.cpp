/*
 * Checks the byte layout of the archive header and of table records against the fixture writer,
 * and that decoding undoes encoding. A file assembled from EncodeHeader and EncodeTable is then
 * opened with tPFFFile to confirm the reader loads those very bytes. AdoptTable, which installs a
 * table on an open reader, is compared slot by slot with loading the same table from a file.
 * Parameterised cases pin down which signatures are accepted and which status marks a record as
 * empty space.
 */
#include "archive/pff_format.h"
#include "archive/unit_tPFFFile.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace shx;

namespace {

// Starts from an all-zero record and copies at most sizeof Name bytes of the name, so shorter
// names are zero-padded and a name that fills the field has no terminator.
tPFFfatEntry MakeRecord(uint32_t status, uint32_t offset, uint32_t size, uint32_t attributes,
                        const std::string& name, uint32_t gameAttr, uint32_t spare) {
    tPFFfatEntry record{};
    record.Status = status;
    record.DataOffset = offset;
    record.DataSize = size;
    record.Attributes = attributes;
    std::memcpy(record.Name, name.data(), std::min(name.size(), sizeof record.Name));
    record.GameAttr = gameAttr;
    record.Spare = spare;
    return record;
}

std::string Text(const PffHeaderBytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Compares byte for byte, so every field and every byte of the name field count.
bool SameRecord(const tPFFfatEntry& a, const tPFFfatEntry& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Words whose four bytes all differ, so that a byte in the wrong place shows.
const std::vector<tPFFfatEntry> Table = {
    MakeRecord(0x04030201, 0x14131211, 0x24232221, 0x34333231, "ABCDEFGH.WAV", 0x44434241,
               0x54535251),
    MakeRecord(1, 0x80000000, 0, 0xFFFFFFFF, "gap", 0x7FFFFFFF, 9),
    MakeRecord(0, 20, 7, 0, "a.b", 0, 0),
};

} // namespace

// A default PffHeaderWords encodes with the signature PFF3, the one the fixture is given here.
TEST(PffFormat, HeaderIsWhatAnIndependentWriterLaysOut) {
    PffHeaderWords header;
    header.FatCount = 0x01020304;
    header.FatOffset = 0x0A0B0C0D;
    EXPECT_EQ(Text(EncodeHeader(header)), fixtures::PffHeader(0x01020304, 0x0A0B0C0D, "PFF3"));
}

// Word0 and RecordSizeWord pass through encode and decode unchanged, as do an odd fourth signature
// byte and an offset with the top bit set.
TEST(PffFormat, HeaderWordsRoundTripIncludingTheOnesNotRead) {
    PffHeaderWords header;
    header.Word0 = 0xDEADBEEF;
    header.Signature = {'P', 'F', 'F', '\x7F'};
    header.FatCount = 3;
    header.RecordSizeWord = 0x11223344;
    header.FatOffset = 0xFFFFFFF0;
    const PffHeaderWords back = DecodeHeader(EncodeHeader(header));
    EXPECT_EQ(back.Word0, header.Word0);
    EXPECT_EQ(back.Signature, header.Signature);
    EXPECT_EQ(back.FatCount, header.FatCount);
    EXPECT_EQ(back.RecordSizeWord, header.RecordSizeWord);
    EXPECT_EQ(back.FatOffset, header.FatOffset);
}

TEST(PffFormat, RecordIsWhatAnIndependentWriterLaysOut) {
    const tPFFfatEntry& record = Table[0];
    std::string bytes(PffRecordSize, '\0');
    EncodeRecord(record, bytes.data());
    EXPECT_EQ(bytes, fixtures::PffRecord(record.Status, record.DataOffset, record.DataSize,
                                         record.Attributes, "ABCDEFGH.WAV", record.GameAttr,
                                         record.Spare));
    // Decoding the encoded bytes gives back the identical record.
    EXPECT_TRUE(SameRecord(DecodeRecord(bytes.data()), record));
}

// Records are joined with no gap or count prefix: n records take n × PffRecordSize bytes, and an
// empty table encodes to nothing.
TEST(PffFormat, TableIsTheRecordsOneAfterAnother) {
    const std::string bytes = EncodeTable(Table);
    ASSERT_EQ(bytes.size(), Table.size() * PffRecordSize);
    for (size_t i = 0; i < Table.size(); ++i)
        EXPECT_TRUE(SameRecord(DecodeRecord(bytes.data() + i * PffRecordSize), Table[i]))
            << "record " << i;
    EXPECT_TRUE(EncodeTable({}).empty());
}

// Five filler bytes sit between header and table, so the reader must seek to FatOffset rather than
// expect the table right after the header. Fat is indexed from 1: Fat[i] holds the i-th record and
// slot 0 is not compared.
TEST(PffFormat, ReaderLoadsWhatTheEncodingWrites) {
    PffHeaderWords header;
    header.FatCount = static_cast<uint32_t>(Table.size());
    header.FatOffset = static_cast<uint32_t>(PffHeaderSize + 5);
    const std::string file = Text(EncodeHeader(header)) + "xxxxx" + EncodeTable(Table);
    fixtures::TempDir dir;
    fixtures::WriteFileBytes(dir.File("SHvg.PFF"), file);

    tPFFFile reader;
    reader.OpenForReading(dir.File("SHvg.PFF"));
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.FatCount, Table.size());
    EXPECT_EQ(reader.FatOffset, header.FatOffset);
    EXPECT_EQ(std::string(reader.Magic, 4), "PFF3");
    for (uint32_t i = 1; i <= Table.size(); ++i)
        EXPECT_TRUE(SameRecord(reader.Fat[i], Table[i - 1])) << "entry " << i;
    // The lookup ignores case and returns the 1-based index.
    EXPECT_EQ(reader.IndexOf("abcdefgh.wav"), 1);
}

struct PffSignatureCase {
    const char* name;
    std::array<char, 4> signature;
    bool accepted;
};

class PffSignatures : public ::testing::TestWithParam<PffSignatureCase> {};

// The first three bytes are compared case-sensitively; the fourth may be anything, even zero.
TEST_P(PffSignatures, OnlyTheFirstThreeBytesAreTested) {
    EXPECT_EQ(HasPffSignature(GetParam().signature), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PffSignatures,
    ::testing::Values(PffSignatureCase{"NewArchive", {'P', 'F', 'F', '3'}, true},
                      PffSignatureCase{"AnyFourthByte", {'P', 'F', 'F', '\0'}, true},
                      PffSignatureCase{"LowerCase", {'p', 'f', 'f', '3'}, false},
                      PffSignatureCase{"OtherFormat", {'P', 'W', 'F', '1'}, false},
                      PffSignatureCase{"Shifted", {'\0', 'P', 'F', 'F'}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct EmptySpaceCase {
    const char* name;
    uint32_t status;
    bool emptySpace;
};

class PffStatuses : public ::testing::TestWithParam<EmptySpaceCase> {};

// Only a status word of exactly 1 marks empty space; a 1 in another byte or with other bits set
// does not.
TEST_P(PffStatuses, OnlyOneMarksEmptySpace) {
    tPFFfatEntry record{};
    record.Status = GetParam().status;
    EXPECT_EQ(IsEmptySpace(record), GetParam().emptySpace);
}

INSTANTIATE_TEST_SUITE_P(Cases, PffStatuses,
                         ::testing::Values(EmptySpaceCase{"One", 1, true},
                                           EmptySpaceCase{"Zero", 0, false},
                                           EmptySpaceCase{"Two", 2, false},
                                           EmptySpaceCase{"OneInTheSecondByte", 0x100, false},
                                           EmptySpaceCase{"OneAndHighBit", 0x80000001, false},
                                           EmptySpaceCase{"AllBits", 0xFFFFFFFF, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A reader that adopts a table is as one that loads the file holding it.
TEST(PffFormat, AdoptedTableIsTheLoadedOne) {
    // The adopting reader opens an archive holding OLD.TXT and is then given the 17 records
    // written into NEW.PFF, whose header is rewritten to point at them; a second reader loads
    // NEW.PFF. Count, offset, step, capacity and every slot must match, and names resolve only
    // against the adopted table, so OLD.TXT is no longer found.
    fixtures::TempDir dir;
    const std::string path = dir.File("SHvg.PFF");
    fixtures::PffWriter writer;
    writer.Add("OLD.TXT", "old bytes");
    fixtures::WriteFileBytes(path, writer.Build());

    // Seventeen records: one more than the first step of slots.
    std::vector<tPFFfatEntry> table;
    for (uint32_t i = 0; i < 17; ++i)
        table.push_back(Table[i % Table.size()]);
    std::string file = fixtures::ReadFileBytes(path);
    const auto offset = static_cast<uint32_t>(file.size());
    file += EncodeTable(table);
    PffHeaderWords header;
    header.FatCount = static_cast<uint32_t>(table.size());
    header.FatOffset = offset;
    const PffHeaderBytes headerBytes = EncodeHeader(header);
    // Overwrites the old header at the start of the file so it counts the 17 appended records at
    // their offset.
    file.replace(0, headerBytes.size(), Text(headerBytes));

    tPFFFile adopting;
    adopting.Open(path);
    ASSERT_TRUE(adopting.IsOpen());
    fixtures::WriteFileBytes(dir.File("NEW.PFF"), file);
    adopting.AdoptTable(offset, table);

    tPFFFile loading;
    loading.OpenForReading(dir.File("NEW.PFF"));
    ASSERT_TRUE(loading.IsOpen());
    EXPECT_EQ(adopting.FatCount, loading.FatCount);
    EXPECT_EQ(adopting.FatOffset, loading.FatOffset);
    EXPECT_EQ(adopting.FatStep, loading.FatStep);
    EXPECT_EQ(adopting.FatCapacity, loading.FatCapacity);
    ASSERT_EQ(adopting.Fat.size(), loading.Fat.size());
    for (size_t i = 0; i < loading.Fat.size(); ++i)
        EXPECT_TRUE(SameRecord(adopting.Fat[i], loading.Fat[i])) << "slot " << i;
    EXPECT_EQ(adopting.IndexOf("gap"), 2);
    EXPECT_EQ(adopting.IndexOf("OLD.TXT"), -1);
}
