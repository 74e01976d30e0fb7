// Damaged and hostile sound collections, missions and terrain descriptors,
// read as the tools read them: through entry streams over an archive file.
#include "archive/unit_tPFFFile.h"
#include "format_writers.h"
#include "formats/unit_PWFfile.h"
#include "formats/unit_bmsfile.h"
#include "formats/unit_trnfile.h"
#include "hostile_cases.h"
#include "platform/errors.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

using namespace shx;
using namespace shx::fixtures;

namespace {

// No bytes read from the first entry may ever show this text.
const std::string After = "AFTER-THE-ENTRY"; // the next entry's bytes

// An archive whose first entry holds bytes and whose second entry follows it
// directly, so that a read past the first entry would show the second's bytes.
class OneEntryArchive {
public:
    // The reader must be open before the entry stream is made over it. Every test gets a fresh
    // file, so a rewrite in one run never leaks into the next.
    explicit OneEntryArchive(const std::string& bytes, const std::string& name = "ENTRY.DAT") {
        PffWriter writer;
        writer.Add(name, bytes).Add("NEXT.DAT", After);
        archive_ = writer.Build();
        WriteFileBytes(dir_.File("SHvg.PFF"), archive_);
        reader.Open(dir_.File("SHvg.PFF"));
        stream = tFilePartStream::CreateForEntry(&reader, name, 2);
    }
    // The reader is closed before the file is read back, which is why this goes last. const_cast
    // is needed only because the method is const.
    std::string FileBytes() const {
        const_cast<tPFFFile&>(reader).Close();
        return ReadFileBytes(dir_.File("SHvg.PFF"));
    }
    // The archive as built, for comparing the file after a read or a rewrite.
    const std::string& Original() const { return archive_; }

    tPFFFile reader;
    std::unique_ptr<tFilePartStream> stream;

private:
    TempDir dir_;
    std::string archive_;
};

// The bodies are 8, 12 and 6 bytes long, so each sound has its own offset and size.
std::vector<PwfSound> ThreeSounds() {
    return {{"VOICE01_1", "RIFF-one"}, {"VOICE01_2", "RIFF-two-two"}, {"VOICE01_3", "RIFF-3"}};
}

// The text at offset of bytes up to its first zero byte or the end.
std::string TextFrom(const std::string& bytes, size_t offset) {
    // c_str() ends the text at the first zero byte; an offset at or past the end gives an empty
    // string, the same as bytes read as zero.
    return offset < bytes.size() ? std::string(bytes.substr(offset).c_str()) : std::string();
}

std::string ReadAll(TStream& stream, int64_t size) {
    // The buffer is clamped to 0..1 MiB, so a declared size such as 0xFFFFFFFF never allocates
    // gigabytes; it then shrinks to what Read returned, with a negative result counting as
    // nothing.
    std::string bytes(static_cast<size_t>(std::clamp<int64_t>(size, 0, 1 << 20)), '\0');
    bytes.resize(static_cast<size_t>(
        std::max(stream.Read(bytes.data(), static_cast<int32_t>(bytes.size())), 0)));
    return bytes;
}

} // namespace

TEST(HostileCollection, EveryPrefixLoadsOnlyWhenItsTableIsWhole) {
    const std::vector<PwfSound> sounds = ThreeSounds();
    const std::string whole = PwfFile(sounds);
    // The reader needs the whole header and every record; one byte short of tableEnd it must
    // refuse.
    const size_t tableEnd = PwfHeaderSize + sounds.size() * PwfRecordSize;
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE("first " + std::to_string(length) + " bytes");
        OneEntryArchive archive(whole.substr(0, length), "VOICE01.PWF");
        const auto reader = tPWFFile::Create(*archive.stream);
        ASSERT_EQ(reader != nullptr, length >= tableEnd);
        if (!reader)
            continue;
        for (size_t i = 0; i < sounds.size(); ++i) {
            uint32_t offset = 0, size = 0;
            ASSERT_EQ(reader->FindSound(sounds[i].name, offset, size), 0);
            // Cut as the viewer cuts it: only what the entry holds comes out.
            auto cut = tFilePartStream::CreateForRange(archive.stream.get(), offset, size, 0);
            const std::string bytes = ReadAll(*cut, cut->RangeSize);
            // The bytes of the sound that survived the cut. A sound of 12 bytes whose prefix ends
            // 5 bytes into it holds 5, and a sound entirely past the cut holds 0.
            const size_t held = length > offset ? std::min<size_t>(size, length - offset) : 0;
            EXPECT_EQ(bytes, whole.substr(offset, held));
        }
    }
}

namespace {

struct HostileCollection {
    const char* name;
    std::string bytes;
    // Whether tPWFFile::Create returns a reader for these bytes.
    bool loads;
};

void PrintTo(const HostileCollection& c, std::ostream* out) {
    *out << c.name;
}

// The cases put the trailing sound bytes at offset 64; offset 0 with size 64 covers header and
// table.
std::string OneSound(uint32_t offset, uint32_t size, const std::string& name = "SOUND") {
    return PwfHeader(12, 1) + PwfRecord(name, offset, size) + "RIFF-bytes";
}

// Counts and table offsets that cannot fit are refused outright. A bad offset or size on a single
// sound still loads, and its cut is bounded at read time.
const HostileCollection HostileCollectionCases[] = {
    {"CountOfAllOnes", PwfHeader(12, 0xFFFFFFFFu), false},
    {"CountNearTwoToThe32", PwfHeader(12, 0xFFFFFFF0u), false},
    {"CountOfOneMillionInATinyFile", PwfHeader(12, 1000000), false},
    {"TableOffsetOfAllOnes", PwfHeader(0xFFFFFFFFu, 1), false},
    {"TableOffsetWithTheTopBitSet", PwfHeader(0x80000000u, 1) + std::string(52, 'x'), false},
    {"TableOverlapsTheHeader", PwfHeader(0, 1) + std::string(40, 'x'), true},
    {"SoundRunsPastTheEnd", OneSound(64, 1000), true},
    {"SoundStartsPastTheEnd", OneSound(5000, 10), true},
    {"SoundOffsetWithTheTopBitSet", OneSound(0x80000000u, 16), true},
    {"SoundOffsetThatWrapsToTheHeader", OneSound(0xFFFFFFF0u, 0x20), true},
    {"SoundSizeOfAllOnes", OneSound(64, 0xFFFFFFFFu), true},
    {"SoundSpansTheTable", OneSound(0, 64), true},
    {"NameWithoutNul", OneSound(64, 10, "TWELVECHARS!"), true},
    {"NameWithBytesAbove127", OneSound(64, 10, "CAF\xC9\xFF\x80"), true},
};

class HostileCollections : public ::testing::TestWithParam<HostileCollection> {};

} // namespace

TEST_P(HostileCollections, LoadOrAreRefusedAndCutOnlyTheEntrysBytes) {
    const std::string& whole = GetParam().bytes;
    OneEntryArchive archive(whole, "VOICE01.PWF");
    const auto reader = tPWFFile::Create(*archive.stream);
    ASSERT_EQ(reader != nullptr, GetParam().loads);
    if (!reader)
        return;
    // Fat is indexed from 1 through FatCount.
    for (uint32_t n = 1; n <= reader->FatCount; ++n) {
        const std::string name = tPWFFile::SoundName(reader->Fat[n]);
        // A name stored without a zero byte, such as the twelve-character one, still comes out as
        // at most 12 characters.
        EXPECT_LE(name.size(), 12u);
        uint32_t offset = 0, size = 0;
        ASSERT_EQ(reader->FindSound(name, offset, size), 0);
        auto cut = tFilePartStream::CreateForRange(archive.stream.get(), offset, size, 0);
        const std::string bytes = ReadAll(*cut, size);
        // The bytes of the collection entry that exist, and never the next entry's.
        const std::string expected =
            offset < whole.size()
                ? whole.substr(offset, std::min<uint64_t>(size, whole.size() - offset))
                : std::string();
        // ReadAll caps its read at 1 MiB, so the expectation is capped the same way.
        EXPECT_EQ(bytes, expected.substr(0, std::min<size_t>(expected.size(), 1 << 20)));
    }
}

INSTANTIATE_TEST_SUITE_P(Reader, HostileCollections, ::testing::ValuesIn(HostileCollectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileMission, EveryPrefixReadsAsDocumentedAndRewritesOnlyTheMarker) {
    const std::string whole = SmallMission();
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE("first " + std::to_string(length) + " bytes");
        const std::string bytes = whole.substr(0, length);
        {
            OneEntryArchive archive(bytes, "MIS001.BMS");
            tBMSFILE header;
            header.ReadHeader(*archive.stream);
            EXPECT_TRUE(header.Valid);
            // The marker is only seen when its three bytes are there; a shorter prefix counts as
            // deactivated.
            EXPECT_EQ(header.Deactivated, length < 3);
            // Game types are read only once the prefix reaches 124 bytes; before that the text is
            // "?".
            EXPECT_EQ(header.GameTypeText(), length >= 124 ? "CTF, SD" : "?");
            // Bytes past the entry's end read as zero: a field cut short keeps its start.
            EXPECT_EQ(header.MissionName, TextFrom(bytes, 4));
            EXPECT_EQ(header.HeaderName3, TextFrom(bytes, 200));
            // This confirms the full file really puts HeaderName3 at 200, so the check above is
            // not trivially empty.
            EXPECT_EQ(TextFrom(whole, 200), "SKY");
            // Reading a header must leave the archive file byte for byte as built.
            EXPECT_EQ(archive.FileBytes(), archive.Original());
        }
        for (const bool deactivate : {true, false}) {
            OneEntryArchive archive(bytes, "MIS001.BMS");
            tBMSFILE header;
            // Each direction runs on a fresh archive.
            const bool done =
                deactivate ? header.Deactivate(*archive.stream) : header.Activate(*archive.stream);
            EXPECT_EQ(done, length >= 3);
            std::string expected = archive.Original();
            if (length >= 3)
                expected.replace(
                    PffWriter().Add("MIS001.BMS", "").Add("NEXT.DAT", "").DataOffsetOf(0), 3,
                    deactivate ? "FwO" : "BMS");
            EXPECT_EQ(archive.FileBytes(), expected);
        }
    }
}

TEST(HostileDescriptor, EveryPrefixParsesAndTheScanListsEveryDescriptor) {
    const std::string whole = TrnText({{"terrain_name", "Black Rock"},
                                       {"terrain_creator", "Map Maker"},
                                       {"color_map", "brckcmap"}});
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE("first " + std::to_string(length) + " bytes");
        OneEntryArchive archive(whole.substr(0, length), "BLACKRCK.TRN");
        TTRNfile descriptor;
        descriptor.Parse(*archive.stream);
        // A value is whole once its line is, and never reaches into the next entry.
        EXPECT_EQ(descriptor.TerrainName,
                  length > 13 ? whole.substr(13, std::min<size_t>(length, 23) - 13) : "");
        // The colour map value must not run on into the next entry's text.
        EXPECT_EQ(descriptor.ColorMap.find("AFTER"), std::string::npos);

        TTRNcollection collection;
        collection.MainArchive = &archive.reader;
        collection.TerrainArchive = &archive.reader;
        // Both archives point at the same reader; the scan lists the descriptor by its entry even
        // when its text is cut to nothing.
        collection.Scan();
        ASSERT_EQ(collection.Items.size(), 1u);
        EXPECT_EQ(collection.Items[0]->TerrainFile, "BLACKRCK.TRN");
    }
}
