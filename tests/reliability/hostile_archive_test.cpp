// Damaged and hostile archives through the reader, its entry streams and its
// extraction: each gives the documented result or a clear error, never a
// crash, a read outside an entry, a partial file or a changed archive.
#include "archive/unit_tPFFFile.h"
#include "hostile_cases.h"
#include "platform/errors.h"
#include "reader_promises.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace shx;
using namespace std::string_literals;
using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

class HostileArchives : public ::testing::TestWithParam<HostileArchive> {
protected:
    TempDir dir;
};

} // namespace

TEST_P(HostileArchives, KeepTheReadersPromises) {
    const std::string bytes = GetParam().bytes();
    const std::string path = dir.File("SHvg.PFF");
    WriteFileBytes(path, bytes);
    const fs::path folder = dir.Path() / "out";
    fs::create_directory(folder);
    EXPECT_EQ(CheckReaderPromises(path, bytes, folder), GetParam().fatCount);
}

INSTANTIATE_TEST_SUITE_P(Reader, HostileArchives, ::testing::ValuesIn(HostileArchiveCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileArchive, CountsNearTwoToThe32AreRefusedAsOutOfMemory) {
    TempDir dir;
    for (const uint32_t count : {0xFFFFFFFFu, 0xFFFFFFF0u, 0x80000000u, 0x3C000000u}) {
        SCOPED_TRACE(count);
        WriteFileBytes(dir.File("SHvg.PFF"), PffHeader(count, 20));
        tPFFFile reader;
        EXPECT_THROW(reader.Open(dir.File("SHvg.PFF")), EOutOfMemory);
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(reader.FatCount, 0u);
    }
}

TEST(HostileArchive, EveryPrefixOfASmallArchiveKeepsThePromises) {
    const std::string whole = SmallArchive().Build();
    TempDir dir;
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE("first " + std::to_string(length) + " bytes");
        const std::string bytes = whole.substr(0, length);
        const std::string path = dir.File("SHvg.PFF");
        WriteFileBytes(path, bytes);
        const fs::path folder = dir.Path() / ("out" + std::to_string(length));
        fs::create_directory(folder);
        const uint32_t count = CheckReaderPromises(path, bytes, folder);
        EXPECT_EQ(count, length < 20 ? 0u : 5u);
        if (HasFailure())
            break;
    }
}

TEST(HostileArchive, ExtractionFromAnArchiveThatEndsInsideAnEntryLeavesNoFile) {
    TempDir dir;
    const PffWriter writer = SmallArchive();
    const std::string whole = writer.Build();
    // The file ends halfway through the sound collection.
    const std::string cut = whole.substr(0, writer.DataOffsetOf(1) + 20);
    WriteFileBytes(dir.File("SHvg.PFF"), cut);
    const fs::path folder = dir.Path() / "out";
    fs::create_directory(folder);
    WriteFileBytes(folder / "KEEP.PWF", "an older file");

    tPFFFile reader;
    reader.Open(dir.File("SHvg.PFF"));
    ASSERT_EQ(reader.FatCount, 5u);
    try {
        reader.ExtractToFile("VOICE01.PWF", (folder / "VOICE01.PWF").string());
        FAIL() << "no error";
    } catch (const EReadError& error) {
        EXPECT_STREQ(error.what(), "Stream read error");
    }
    EXPECT_THROW(reader.ExtractToFile("VOICE01.PWF", (folder / "KEEP.PWF").string()), EReadError);
    // Neither the entry's name nor a half-written temporary file is left, and
    // the file that was there keeps its bytes.
    std::vector<std::string> names;
    for (const auto& file : fs::directory_iterator(folder))
        names.push_back(file.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"KEEP.PWF"});
    EXPECT_EQ(ReadFileBytes(folder / "KEEP.PWF"), "an older file");
    // An entry that the file holds in full still comes out whole.
    EXPECT_TRUE(reader.ExtractToFile("SND001.WAV", (folder / "SND001.WAV").string()));
    EXPECT_EQ(ReadFileBytes(folder / "SND001.WAV"), writer.Entries()[0].data);
}

TEST(HostileArchive, AnArchiveLockedByAnotherProcessStaysClosedAndUntouched) {
    TempDir dir;
    const std::string bytes = SmallArchive().Build();
    const std::string path = dir.File("SHvg.PFF");
    WriteFileBytes(path, bytes);
    {
        LockingProcess game(path);
        ASSERT_TRUE(game.Locked());
        tPFFFile reader;
        reader.Open(path);
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(reader.FatCount, 0u);
        EXPECT_EQ(reader.IndexOf("SND001.WAV"), -1);
        EXPECT_THROW(tFilePartStream::CreateForEntry(&reader, "SND001.WAV", 0), EFOpenError);

        // Extracting onto the held archive is refused and leaves it whole.
        WriteFileBytes(dir.File("OTHER.PFF"), bytes);
        tPFFFile other;
        other.Open(dir.File("OTHER.PFF"));
        ASSERT_TRUE(other.IsOpen());
        try {
            other.ExtractToFile("SND001.WAV", path);
            FAIL() << "no error";
        } catch (const EFCreateError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot create file " + path);
        }
        EXPECT_EQ(ReadFileBytes(path), bytes);
    }
    // Once the other program has let go, the archive opens.
    tPFFFile reader;
    reader.Open(path);
    EXPECT_EQ(reader.FatCount, 5u);
}

TEST(HostileArchive, AnArchiveReplacedOnDiskWhileOpenIsReadAsItWasOpened) {
    TempDir dir;
    const PffWriter first = SmallArchive();
    PffWriter second;
    second.Add("OTHER.DAT", "entirely other bytes");
    const std::string path = dir.File("SHvg.PFF");
    first.WriteTo(path);

    tPFFFile reader;
    reader.Open(path);
    ASSERT_EQ(reader.FatCount, 5u);
    auto stream = tFilePartStream::CreateForEntry(&reader, "SND001.WAV", 0);

    // Another program writes a new archive and renames it over the open one.
    second.WriteTo(dir.File("new.tmp"));
    fs::rename(dir.File("new.tmp"), path);

    std::string bytes(static_cast<size_t>(stream->RangeSize), '\0');
    stream->ReadBuffer(bytes.data(), stream->RangeSize);
    EXPECT_EQ(bytes, first.Entries()[0].data);
    const fs::path folder = dir.Path() / "out";
    fs::create_directory(folder);
    ASSERT_TRUE(reader.ExtractToFile("BLACKRCK.TRN", (folder / "BLACKRCK.TRN").string()));
    EXPECT_EQ(ReadFileBytes(folder / "BLACKRCK.TRN"), first.Entries()[4].data);
    EXPECT_EQ(reader.IndexOf("OTHER.DAT"), -1);

    // Opened again, the reader sees the new archive.
    stream.reset();
    reader.Close();
    reader.Open(path);
    EXPECT_EQ(reader.FatCount, 1u);
    EXPECT_EQ(reader.IndexOf("OTHER.DAT"), 1);
}

TEST(HostileArchive, AnArchiveCutShortOnDiskWhileOpenGivesReadErrorsNotACrash) {
    TempDir dir;
    const PffWriter writer = SmallArchive();
    const std::string path = dir.File("SHvg.PFF");
    writer.WriteTo(path);
    tPFFFile reader;
    reader.Open(path);
    ASSERT_EQ(reader.FatCount, 5u);

    // The exclusive lock is advisory: another program may still cut the file.
    fs::resize_file(path, writer.DataOffsetOf(1));

    auto stream = tFilePartStream::CreateForEntry(&reader, "VOICE01.PWF", 0);
    char buffer[40];
    EXPECT_EQ(stream->Read(buffer, sizeof buffer), 0);
    EXPECT_THROW(stream->ReadBuffer(buffer, sizeof buffer), EReadError);
    const fs::path folder = dir.Path() / "out";
    fs::create_directory(folder);
    EXPECT_THROW(reader.ExtractToFile("VOICE01.PWF", (folder / "VOICE01.PWF").string()),
                 EReadError);
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(reader.ExtractToFile("SND001.WAV", (folder / "SND001.WAV").string()));
}
