/*
 * Tests copying one archive entry's stored bytes to a caller's sink. Before each test the fixture
 * writes a four-entry archive to a temporary directory and opens it. Pieces then runs
 * CopyEntryBytes, checks the EntryCopy code it returns and collects every piece the sink receives.
 * The cases cover a small entry, an empty one, a 2.5 MiB entry sent in 1 MiB pieces, indices that
 * hold no file, an entry cut off by a truncated file and a sink that throws.
 */
#include "core/entry_copy.h"

#include "writers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace shx;
using namespace shx::fixtures;

namespace {

constexpr size_t MiB = size_t{1} << 20;

class EntryCopyTest : public ::testing::Test {
protected:
    EntryCopyTest() {
        big.reserve(2 * MiB + MiB / 2);
        // Fills 2.5 MiB (2,621,440 bytes) with the letters a to w in turn. Dividing 1 MiB by 23
        // leaves 6, so each 1 MiB piece starts at a different letter, and a repeated or swapped
        // piece breaks the equality in the large-entry test.
        for (size_t i = 0; big.size() < 2 * MiB + MiB / 2; ++i)
            big += static_cast<char>('a' + i % 23);
        // The tests below rely on this order: index 1 is SMALL.TXT, 2 the empty space, 3 the
        // zero-length EMPTY.DAT and 4 BIG.DAT.
        writer.Add("SMALL.TXT", "small bytes")
            .Add("GONE.TXT", "left behind", 1) // empty space
            .Add("EMPTY.DAT", "")
            .Add("BIG.DAT", big);
        WriteFileBytes(path(), writer.Build());
        reader.Open(path().string());
    }
    std::filesystem::path path() const { return dir.Path() / "SHvg.PFF"; }

    // Every piece that a copy sends, in order.
    std::vector<std::string> Pieces(uint32_t index, EntryCopy expected) {
        std::vector<std::string> pieces;
        // Checks the returned code while the lambda gathers each piece, so a test checks both the
        // code and the pieces from one call.
        EXPECT_EQ(
            CopyEntryBytes(reader, index,
                           [&](const char* data, size_t size) { pieces.emplace_back(data, size); }),
            expected);
        return pieces;
    }

    TempDir dir;
    PffWriter writer;
    std::string big;
    tPFFFile reader;
};

TEST_F(EntryCopyTest, AnEntrysBytesAsStored) {
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(EntryCopyOf(reader, 1), EntryCopy::Copied);
    EXPECT_EQ(Pieces(1, EntryCopy::Copied), std::vector<std::string>{"small bytes"});
    EXPECT_EQ(Pieces(3, EntryCopy::Copied), std::vector<std::string>{}); // no bytes to send
}

TEST_F(EntryCopyTest, ALargeEntryComesInPiecesOfAMiB) {
    ASSERT_TRUE(reader.IsOpen());
    const std::vector<std::string> pieces = Pieces(4, EntryCopy::Copied);
    // 2.5 MiB splits into two full pieces and a last piece of 0.5 MiB (524,288 bytes).
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), MiB);
    EXPECT_EQ(pieces[1].size(), MiB);
    EXPECT_EQ(pieces[0] + pieces[1] + pieces[2], big);
}

TEST_F(EntryCopyTest, EmptySpaceAndRecordsOutsideTheTableHoldNoFile) {
    ASSERT_TRUE(reader.IsOpen());
    for (const uint32_t index : {2u, 0u, 5u, 1000u}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(EntryCopyOf(reader, index), EntryCopy::NoFile);
        EXPECT_EQ(Pieces(index, EntryCopy::NoFile), std::vector<std::string>{});
    }
}

// A file cut inside an entry sends none of it: no part may pass for the whole.
TEST_F(EntryCopyTest, AnEntryTheFileDoesNotHoldWholeSendsNothing) {
    const std::string whole = writer.Build();
    reader.Close();
    // Keeps the file only up to MiB + 7 bytes past entry 3's data offset, which the test expects
    // to fall inside entry 4 while leaving entry 1 whole.
    WriteFileBytes(path(), whole.substr(0, writer.DataOffsetOf(3) + MiB + 7));
    reader.Open(path().string());
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(EntryCopyOf(reader, 4), EntryCopy::PastTheEnd);
    EXPECT_EQ(Pieces(4, EntryCopy::PastTheEnd), std::vector<std::string>{});
    EXPECT_EQ(Pieces(1, EntryCopy::Copied), std::vector<std::string>{"small bytes"});
}

TEST_F(EntryCopyTest, ASinkThatRefusesEndsTheCopy) {
    ASSERT_TRUE(reader.IsOpen());
    size_t calls = 0;
    EXPECT_THROW(CopyEntryBytes(reader, 4,
                                [&](const char*, size_t) {
                                    ++calls;
                                    throw std::runtime_error("full");
                                }),
                 std::runtime_error);
    // The sink's exception leaves CopyEntryBytes, and no further piece is offered after the first.
    EXPECT_EQ(calls, 1u);
}

} // namespace
