// Damaged and hostile archives through the reader, its entry streams and its
// extraction: each gives the documented result or a clear error, never a
// crash, a read outside an entry, a partial file or a changed archive.
#include "archive/unit_tPFFFile.h"
#include "platform/errors.h"
#include "reader_promises.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>

using namespace shx;
using namespace std::string_literals;
using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

// A small archive of the kinds of entries the tools read.
PffWriter SmallArchive() {
    PffWriter writer;
    writer.Add("SND001.WAV", "RIFF\x24\0\0\0WAVEfmt "s)
        .Add("VOICE01.PWF", std::string(40, 'p'))
        .Add("MIS001.BMS", "BMS\0Mission"s)
        .Add("EMPTY.DAT", "")
        .Add("BLACKRCK.TRN", "terrain_name Black Rock\r\n");
    return writer;
}

// One record after the header, then data bytes.
std::string OneRecord(uint32_t offset, uint32_t size, const std::string& name = "ENTRY.DAT",
                      const std::string& data = std::string(64, 'd')) {
    return PffHeader(1, 20) + PffRecord(0, offset, size, 0, name) + data;
}

struct HostileArchive {
    const char* name;
    std::function<std::string()> bytes;
    uint32_t fatCount; // what the reader reports; 0 for refused files
};

void PrintTo(const HostileArchive& c, std::ostream* out) {
    *out << c.name;
}

const HostileArchive HostileArchiveCases[] = {
    {"EmptyArchive", [] { return PffHeader(0, 20); }, 0},
    {"HeaderCutShort", [] { return PffHeader(0, 20).substr(0, 19); }, 0},
    {"LowerCaseSignature", [] { return PffHeader(0, 20, "pff3"); }, 0},
    {"EntryRunsPastTheEnd", [] { return OneRecord(56, 100); }, 1},
    {"EntryStartsPastTheEnd", [] { return OneRecord(5000, 10); }, 1},
    {"EmptyEntryPastTheEnd", [] { return OneRecord(5000, 0); }, 1},
    {"OffsetWithTheTopBitSet", [] { return OneRecord(0x80000000u, 16); }, 1},
    {"OffsetThatWrapsToTheHeader", [] { return OneRecord(0xFFFFFFF0u, 0x20); }, 1},
    {"SizeWithTheTopBitSet", [] { return OneRecord(56, 0x80000000u); }, 1},
    {"SizeOfAllOnes", [] { return OneRecord(56, 0xFFFFFFFFu); }, 1},
    {"OffsetAndSizeOfAllOnes", [] { return OneRecord(0xFFFFFFFFu, 0xFFFFFFFFu); }, 1},
    {"TableOverlapsTheHeader",
     [] { return PffHeader(2, 0) + PffRecord(0, 0, 20, 0, "HEADER.DAT"); }, 2},
    {"TableInsideAnEntry", [] { return PffHeader(1, 20) + PffRecord(0, 0, 56, 0, "ALL.DAT"); }, 1},
    {"TableOffsetPastTheEnd", [] { return PffHeader(3, 0xFFFFFF00u); }, 3},
    {"TableCutShortInARecord",
     [] { return (PffHeader(2, 20) + PffRecord(0, 20, 8, 0, "A.DAT")).substr(0, 40); }, 2},
    {"CountOfOneMillionInATinyFile", [] { return PffHeader(1000000, 20); }, 1000000},
    {"NameWithoutNul", [] { return OneRecord(56, 8, "TWELVECHARS!"); }, 1},
    {"NameWithBytesAbove127", [] { return OneRecord(56, 8, "CAF\xC9\xFF\x80.TXT"); }, 1},
    {"NameThatClimbsOut", [] { return OneRecord(56, 8, "../x.txt"); }, 1},
    {"EmptyName", [] { return OneRecord(56, 8, ""); }, 1},
};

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

INSTANTIATE_TEST_SUITE_P(Reader, HostileArchives, ::testing::ValuesIn(HostileArchiveCases),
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

namespace {

// Another process that holds path with sharing denied until destroyed.
class LockingProcess {
public:
    explicit LockingProcess(const std::string& path) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]); // so that the parent's close ends the read below
            const int fd = ::open(path.c_str(), O_RDWR);
            const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            const char answer = locked ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            char ignored;
            (void)!::read(release[0], &ignored, 1); // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char answer = 'n';
        (void)!::read(ready[0], &answer, 1);
        ::close(ready[0]);
        locked_ = answer == 'y';
    }
    ~LockingProcess() {
        ::close(release_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    bool Locked() const { return locked_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

} // namespace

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
