#include "platform/errors.h"
#include "platform/file_output.h"
#include "platform/streams.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shx;
using namespace shx::fixtures;

namespace {

struct NameCase {
    const char* label;
    std::string name;
    bool plain;
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.label;
}

class PlainFileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PlainFileNames, OnlyNamesThatStayInsideTheirFolderArePlain) {
    EXPECT_EQ(IsPlainFileName(GetParam().name), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PlainFileNames,
    ::testing::Values(
        NameCase{"ordinary", "SOUND.WAV", true}, NameCase{"no_extension", "README", true},
        NameCase{"ansi_bytes_above_127", "CAF\xC9.TXT", true},
        NameCase{"dots_inside", "a..b", true}, NameCase{"empty", "", false},
        NameCase{"dot", ".", false}, NameCase{"dot_dot", "..", false},
        NameCase{"backslash_path", "..\\EVIL.TXT", false},
        NameCase{"slash_path", "../x.txt", false}, NameCase{"absolute", "/etc/passwd", false},
        NameCase{"control_byte", "A\x01.TXT", false}, NameCase{"newline", "A\n.TXT", false},
        NameCase{"delete_byte", "A\x7F.TXT", false}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(JoinPath, PutsExactlyOneSeparatorBetweenFolderAndName) {
    EXPECT_EQ(JoinPath("/tmp/out", "A.WAV"), "/tmp/out/A.WAV");
    EXPECT_EQ(JoinPath("/tmp/out/", "A.WAV"), "/tmp/out/A.WAV");
    EXPECT_EQ(JoinPath("/", "A.WAV"), "/A.WAV");
    EXPECT_EQ(JoinPath("", "A.WAV"), "A.WAV");
}

size_t FilesIn(const std::filesystem::path& folder) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                             std::filesystem::directory_iterator()));
}

TEST(WriteFileWhole, CreatesAndReplacesFilesWithTheWrittenBytes) {
    TempDir dir;
    WriteFileWhole(dir.File("new.bin"), [](TStream& out) { out.WriteBuffer("abc", 3); });
    EXPECT_EQ(ReadFileBytes(dir.File("new.bin")), "abc");
    WriteFileBytes(dir.File("old.bin"), "an older and longer file");
    WriteFileWhole(dir.File("old.bin"), [](TStream& out) { out.WriteBuffer("xy", 2); });
    EXPECT_EQ(ReadFileBytes(dir.File("old.bin")), "xy");
    WriteFileWhole(dir.File("empty.bin"), [](TStream&) {});
    EXPECT_EQ(ReadFileBytes(dir.File("empty.bin")), "");
    EXPECT_EQ(FilesIn(dir.Path()), 3u) << "no temporary file stays behind";
}

TEST(WriteFileWhole, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    WriteFileBytes(dir.File("keep.bin"), "previous");
    EXPECT_THROW(WriteFileWhole(dir.File("keep.bin"),
                                [](TStream& out) {
                                    out.WriteBuffer("partial", 7);
                                    throw EReadError();
                                }),
                 EReadError);
    EXPECT_EQ(ReadFileBytes(dir.File("keep.bin")), "previous");
    EXPECT_THROW(WriteFileWhole(dir.File("fresh.bin"),
                                [](TStream& out) {
                                    out.WriteBuffer("partial", 7);
                                    throw EReadError();
                                }),
                 EReadError);
    EXPECT_FALSE(std::filesystem::exists(dir.File("fresh.bin")));
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(WriteFileWhole, AFileThatAppearsWhileWritingIsReplacedWhole) {
    TempDir dir;
    const std::string path = dir.File("race.bin");
    WriteFileWhole(path, [&](TStream& out) {
        out.WriteBuffer("written", 7);
        WriteFileBytes(path, "made by another program meanwhile");
    });
    EXPECT_EQ(ReadFileBytes(path), "written");
    EXPECT_EQ(FilesIn(dir.Path()), 1u) << "no temporary file stays behind";
}

TEST(WriteFileWhole, ADanglingLinkIsReplacedByTheFile) {
    TempDir dir;
    const std::string path = dir.File("link.bin");
    std::filesystem::create_symlink(dir.File("nowhere"), path);
    WriteFileWhole(path, [](TStream& out) { out.WriteBuffer("bytes", 5); });
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadFileBytes(path), "bytes");
    EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(WriteFileWhole, NewFilesGetTheUsualPermissions) {
    TempDir dir;
    const mode_t previous = umask(022);
    WriteFileWhole(dir.File("new.bin"), [](TStream& out) { out.WriteBuffer("x", 1); });
    umask(previous);
    struct stat info {};
    ASSERT_EQ(stat(dir.File("new.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

void ExpectCannotCreate(const std::string& path) {
    try {
        WriteFileWhole(path, [](TStream& out) { out.WriteBuffer("new", 3); });
        ADD_FAILURE() << "expected EFCreateError for " << path;
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.Message(), "Cannot create file " + path);
    }
}

TEST(WriteFileWhole, RefusesTargetsItCannotCreate) {
    TempDir dir;
    ExpectCannotCreate(dir.File("no/such/folder/x.bin"));
    std::filesystem::create_directory(dir.File("folder"));
    ExpectCannotCreate(dir.File("folder"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder")));
}

TEST(WriteFileWhole, RefusesAFileHeldWithSharingDeniedInThisProcess) {
    TempDir dir;
    WriteFileBytes(dir.File("SHvg.PFF"), "archive bytes");
    auto held = TFileStream::OpenExclusive(dir.File("SHvg.PFF"));
    ExpectCannotCreate(dir.File("SHvg.PFF"));
    EXPECT_EQ(ReadFileBytes(dir.File("SHvg.PFF")), "archive bytes");
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(WriteFileWhole, RefusesAFileThatAppearsHeldWhileWriting) {
    TempDir dir;
    const std::string path = dir.File("SHvg.PFF");
    std::unique_ptr<TFileStream> held;
    try {
        WriteFileWhole(path, [&](TStream& out) {
            out.WriteBuffer("new", 3);
            WriteFileBytes(path, "archive bytes");
            held = TFileStream::OpenExclusive(path);
        });
        ADD_FAILURE() << "expected EFCreateError";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.Message(), "Cannot create file " + path);
    }
    EXPECT_EQ(ReadFileBytes(path), "archive bytes");
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

// A caller that read the folder a moment ago expects a new file; a file that
// is there after all is still replaced whole, or refused when held.
TEST(WriteFileWhole, AFileExpectedNewThatExistsIsReplacedOrRefusedAsAnyOther) {
    TempDir dir;
    WriteFileBytes(dir.File("old.bin"), "an older and longer file");
    WriteFileWhole(
        dir.File("old.bin"), [](TStream& out) { out.WriteBuffer("xy", 2); },
        ExpectedFile::NewSmall);
    EXPECT_EQ(ReadFileBytes(dir.File("old.bin")), "xy");

    WriteFileBytes(dir.File("SHvg.PFF"), "archive bytes");
    auto held = TFileStream::OpenExclusive(dir.File("SHvg.PFF"));
    EXPECT_THROW(WriteFileWhole(
                     dir.File("SHvg.PFF"), [](TStream& out) { out.WriteBuffer("new", 3); },
                     ExpectedFile::NewSmall),
                 EFCreateError);
    EXPECT_EQ(ReadFileBytes(dir.File("SHvg.PFF")), "archive bytes");

    std::filesystem::create_directory(dir.File("folder"));
    EXPECT_THROW(WriteFileWhole(
                     dir.File("folder"), [](TStream& out) { out.WriteBuffer("new", 3); },
                     ExpectedFile::NewSmall),
                 EFCreateError);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder")));
    EXPECT_EQ(FilesIn(dir.Path()), 3u) << "no temporary file stays behind";
}

// A small new file is written under its own name; nothing of it stays when
// the write fails or an ending signal comes in the middle.
TEST(WriteFileWhole, ASmallNewFileIsWrittenInPlaceAndRemovedWhenItCannotBeFinished) {
    TempDir dir;
    WriteFileWhole(
        dir.File("new.bin"), [](TStream& out) { out.WriteBuffer("abc", 3); },
        ExpectedFile::NewSmall);
    EXPECT_EQ(ReadFileBytes(dir.File("new.bin")), "abc");

    EXPECT_THROW(WriteFileWhole(
                     dir.File("failed.bin"),
                     [](TStream& out) {
                         out.WriteBuffer("partial", 7);
                         throw EReadError();
                     },
                     ExpectedFile::NewSmall),
                 EReadError);
    EXPECT_FALSE(std::filesystem::exists(dir.File("failed.bin")));

    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string path = dir.File("cut.bin");
        const pid_t child = fork();
        if (child == 0) {
            RemovePartialFilesOnSignals();
            WriteFileWhole(
                path,
                [&](TStream& out) {
                    out.WriteBuffer("partial", 7);
                    ::raise(signal);
                },
                ExpectedFile::NewSmall);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(FileNamesIn, ListsTheFolderAndNothingForAFolderThatCannotBeRead) {
    TempDir dir;
    WriteFileBytes(dir.File("A.WAV"), "a");
    std::filesystem::create_directory(dir.File("sub"));
    const auto names = FileNamesIn(dir.Path().string());
    EXPECT_TRUE(names.contains("A.WAV"));
    EXPECT_TRUE(names.contains("sub"));
    EXPECT_FALSE(names.contains("B.WAV"));
    EXPECT_TRUE(FileNamesIn(dir.File("missing")).empty());
}

TEST(WriteFileWhole, RefusesAFileHeldByAnotherProcess) {
    TempDir dir;
    WriteFileBytes(dir.File("SHvg.PFF"), "archive bytes");
    int locked[2], done[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(dir.File("SHvg.PFF").c_str(), O_RDWR);
        const bool ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        char byte = ok ? 'y' : 'n';
        (void)!write(locked[1], &byte, 1);
        (void)!read(done[0], &byte, 1);
        _exit(ok ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(read(locked[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    ExpectCannotCreate(dir.File("SHvg.PFF"));
    (void)!write(done[1], &byte, 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {locked[0], locked[1], done[0], done[1]})
        close(fd);
    EXPECT_EQ(ReadFileBytes(dir.File("SHvg.PFF")), "archive bytes");
}

TEST(FileStream, CreateRefusesAFileHeldWithSharingDeniedAndLeavesItIntact) {
    TempDir dir;
    WriteFileBytes(dir.File("SHvg.PFF"), "archive bytes");
    auto held = TFileStream::OpenExclusive(dir.File("SHvg.PFF"));
    try {
        TFileStream::Create(dir.File("SHvg.PFF"));
        FAIL() << "expected EFCreateError";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.Message(), "Cannot create file " + dir.File("SHvg.PFF"));
    }
    EXPECT_EQ(ReadFileBytes(dir.File("SHvg.PFF")), "archive bytes");
    held.reset();
    EXPECT_NO_THROW(TFileStream::Create(dir.File("SHvg.PFF")));
    EXPECT_EQ(ReadFileBytes(dir.File("SHvg.PFF")), "");
}

} // namespace
