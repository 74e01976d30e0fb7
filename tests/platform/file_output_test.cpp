/*
 * Tests the platform's file output: which names count as plain, how paths are joined, and how
 * WriteFileWhole and ReplacementBatch put new content in place. Files are written and read back in
 * a TempDir. Old files must survive failed writes, held files must be refused and no temporary
 * file may stay behind. Forked children raise ending signals or lock a file from another process.
 * A FileCalls subclass refuses unnamed files, so partial files are tested both unnamed and under
 * temporary names.
 */
#include "platform/errors.h"
#include "platform/file_calls.h"
#include "platform/file_output.h"
#include "platform/streams.h"
#include "process_state.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shx;
using namespace shx::fixtures;

namespace {

// plain is the expected answer of IsPlainFileName for name.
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

// Covers a folder with and without a trailing separator, the root, and an empty folder, which
// gives the bare name.
TEST(JoinPath, PutsExactlyOneSeparatorBetweenFolderAndName) {
    EXPECT_EQ(JoinPath("/tmp/out", "A.WAV"), "/tmp/out/A.WAV");
    EXPECT_EQ(JoinPath("/tmp/out/", "A.WAV"), "/tmp/out/A.WAV");
    EXPECT_EQ(JoinPath("/", "A.WAV"), "/A.WAV");
    EXPECT_EQ(JoinPath("", "A.WAV"), "A.WAV");
}

// Counts every entry in folder, temporary or not, so a count above the expected one shows
// something was left behind.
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
    // Writing nothing still creates the file, empty.
    WriteFileWhole(dir.File("empty.bin"), [](TStream&) {});
    EXPECT_EQ(ReadFileBytes(dir.File("empty.bin")), "");
    // Three names were written, so three entries show that each write removed or renamed whatever
    // it used in between.
    EXPECT_EQ(FilesIn(dir.Path()), 3u) << "no temporary file stays behind";
}

TEST(WriteFileWhole, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    WriteFileBytes(dir.File("keep.bin"), "previous");
    // The callback writes bytes before throwing; the exception must pass out unchanged and none of
    // the partial content may reach keep.bin.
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
    // With no file before, a failed write must leave neither an empty nor a partial file under the
    // target name.
    EXPECT_FALSE(std::filesystem::exists(dir.File("fresh.bin")));
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(WriteFileWhole, AFileThatAppearsWhileWritingIsReplacedWhole) {
    TempDir dir;
    const std::string path = dir.File("race.bin");
    // The callback creates the target while WriteFileWhole is still writing; the finished write
    // must still replace that file whole.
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
    // A link to a name that does not exist: the write replaces the link itself and creates nothing
    // at the link's destination.
    std::filesystem::create_symlink(dir.File("nowhere"), path);
    WriteFileWhole(path, [](TStream& out) { out.WriteBuffer("bytes", 5); });
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadFileBytes(path), "bytes");
    EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(WriteFileWhole, NewFilesGetTheUsualPermissions) {
    TempDir dir;
    // umask is process-wide, so it is set to 022 only around the write. The expected 0644 means
    // read and write for the owner and read for everyone else.
    const mode_t previous = umask(022);
    WriteFileWhole(dir.File("new.bin"), [](TStream& out) { out.WriteBuffer("x", 1); });
    umask(previous);
    struct stat info {};
    ASSERT_EQ(stat(dir.File("new.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// Checks both the exception type and its exact message, which names the path as given; a missing
// throw is recorded and the test goes on.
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
    // A missing parent folder and an existing directory are both refused, and the directory stays
    // in place.
    ExpectCannotCreate(dir.File("no/such/folder/x.bin"));
    std::filesystem::create_directory(dir.File("folder"));
    ExpectCannotCreate(dir.File("folder"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder")));
}

TEST(WriteFileWhole, RefusesAFileHeldWithSharingDeniedInThisProcess) {
    TempDir dir;
    WriteFileBytes(dir.File("SHvg.PFF"), "archive bytes");
    // OpenExclusive holds the file within this process; the write must fail without touching its
    // content or leaving a temporary beside it.
    auto held = TFileStream::OpenExclusive(dir.File("SHvg.PFF"));
    ExpectCannotCreate(dir.File("SHvg.PFF"));
    EXPECT_EQ(ReadFileBytes(dir.File("SHvg.PFF")), "archive bytes");
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(WriteFileWhole, RefusesAFileThatAppearsHeldWhileWriting) {
    TempDir dir;
    const std::string path = dir.File("SHvg.PFF");
    // Declared outside the try so the hold lasts past the write and through the checks below.
    std::unique_ptr<TFileStream> held;
    try {
        // The file appears and is taken exclusively while the new bytes are still being written,
        // so the refusal must come when the new file is put in place.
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
    // NewSmall says the caller expects no file here. The write must still replace an existing
    // file, refuse a held one and leave a directory alone.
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
    // old.bin, SHvg.PFF and folder are the three entries.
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

    // Each signal is raised in a forked child so the test process survives. The child resets the
    // ending signals, installs the handler that removes partial files and raises the signal
    // halfway through writing.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string path = dir.File("cut.bin");
        const pid_t child = fork();
        if (child == 0) {
            shx::testing::DefaultEndingSignals();
            RemovePartialFilesOnSignals();
            WriteFileWhole(
                path,
                [&](TStream& out) {
                    out.WriteBuffer("partial", 7);
                    ::raise(signal);
                },
                ExpectedFile::NewSmall);
            // Reached only if the signal did not end the child; the exit status then fails the
            // check below.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must end by that very signal, and cut.bin must not exist afterwards.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Only new.bin remains of everything this test wrote.
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

// --- Replacements that wait for their names ---------------------------------

std::function<void(TStream&)> Writing(const std::string& bytes) {
    // bytes is copied into the closure, so the writer stays valid after the caller's string is
    // gone.
    return [bytes](TStream& out) {
        out.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    };
}

// The temporary files in folder (".NAME.part-XXXXXXXX").
size_t TemporariesIn(const std::filesystem::path& folder) {
    // Matches the ".part-" marker in the name, so only temporaries are counted and not the target
    // files.
    size_t found = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        if (item.path().filename().string().find(".part-") != std::string::npos)
            ++found;
    return found;
}

TEST(ReplacementBatch, AReplacementKeepsTheOldFileUntilItTakesItsName) {
    TempDir dir;
    WriteFileBytes(dir.File("A.WAV"), "old a");
    WriteFileBytes(dir.File("B.WAV"), "old b");
    ReplacementBatch batch;
    // Write returns true when the replacement waits in the batch; the last argument is a tag that
    // PlaceAll hands back.
    EXPECT_TRUE(batch.Write(dir.File("A.WAV"), Writing("new a"), ExpectedFile::Unknown, 7));
    EXPECT_TRUE(batch.Write(dir.File("B.WAV"), Writing("new b"), ExpectedFile::Unknown, 9));
    EXPECT_TRUE(batch.Waits(dir.File("A.WAV")));
    EXPECT_EQ(ReadFileBytes(dir.File("A.WAV")), "old a");
    // Two entries show that the waiting files add nothing to the folder's listing.
    EXPECT_EQ(FilesIn(dir.Path()), 2u) << "a waiting file has a name";

    // PlaceAll puts every waiting file under its name and reports each by tag, here in the order
    // written, with Failure empty on success; the batch is then empty and waits for nothing.
    const std::vector<ReplacementBatch::Placed> placed = batch.PlaceAll();
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].Tag, 7u);
    EXPECT_EQ(placed[1].Tag, 9u);
    EXPECT_FALSE(placed[0].Failure);
    EXPECT_FALSE(placed[1].Failure);
    EXPECT_TRUE(batch.Empty());
    EXPECT_FALSE(batch.Waits(dir.File("A.WAV")));
    EXPECT_EQ(ReadFileBytes(dir.File("A.WAV")), "new a");
    EXPECT_EQ(ReadFileBytes(dir.File("B.WAV")), "new b");
    EXPECT_EQ(FilesIn(dir.Path()), 2u);
}

TEST(ReplacementBatch, ANewFileIsWrittenAtOnce) {
    TempDir dir;
    ReplacementBatch batch;
    // A target that does not exist is written at once, whether declared NewSmall or Unknown, so
    // Write returns false and nothing waits.
    EXPECT_FALSE(batch.Write(dir.File("small.bin"), Writing("s"), ExpectedFile::NewSmall, 0));
    EXPECT_FALSE(batch.Write(dir.File("other.bin"), Writing("o"), ExpectedFile::Unknown, 1));
    EXPECT_TRUE(batch.Empty());
    EXPECT_EQ(ReadFileBytes(dir.File("small.bin")), "s");
    EXPECT_EQ(ReadFileBytes(dir.File("other.bin")), "o");
    EXPECT_EQ(FilesIn(dir.Path()), 2u);
}

TEST(ReplacementBatch, IsFullAtItsLimitOfFilesOrBytes) {
    TempDir dir;
    for (const char* name : {"A", "B", "C"})
        WriteFileBytes(dir.File(name), "old");
    // Only the file limit is set. The batch is full once two files wait, and PlaceAll empties it,
    // so it is no longer full.
    ReplacementBatch byFiles({.Files = 2});
    byFiles.Write(dir.File("A"), Writing("a"), ExpectedFile::Unknown, 0);
    EXPECT_FALSE(byFiles.Full());
    byFiles.Write(dir.File("B"), Writing("b"), ExpectedFile::Unknown, 1);
    EXPECT_TRUE(byFiles.Full());
    byFiles.PlaceAll();
    EXPECT_FALSE(byFiles.Full());

    ReplacementBatch byBytes({.Bytes = 10});
    // Ten bytes against a limit of ten make the batch full after one write, so reaching the limit
    // counts as full.
    byBytes.Write(dir.File("C"), Writing(std::string(10, 'c')), ExpectedFile::Unknown, 0);
    EXPECT_TRUE(byBytes.Full());
}

// The file being replaced stays held as while it is written: no reader
// takes it in the meantime, to find it replaced under its hold.
TEST(ReplacementBatch, TheReplacedFileStaysHeldUntilItsRename) {
    TempDir dir;
    WriteFileBytes(dir.File("SHvg.PFF"), "archive bytes");
    ReplacementBatch batch;
    batch.Write(dir.File("SHvg.PFF"), Writing("new"), ExpectedFile::Unknown, 0);
    // While the replacement waits, a shared open of the old file fails with EFOpenError; after
    // PlaceAll the name opens again.
    EXPECT_THROW(TFileStream::OpenShared(dir.File("SHvg.PFF")), EFOpenError);
    batch.PlaceAll();
    EXPECT_NO_THROW(TFileStream::OpenShared(dir.File("SHvg.PFF")));
}

TEST(ReplacementBatch, AFolderInTheWayIsRefusedBeforeAnyByteIsWritten) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("folder"));
    ReplacementBatch batch;
    bool written = false;
    try {
        // The directory is found before writing starts: the callback is never called, the error
        // carries EISDIR and nothing enters the batch.
        batch.Write(
            dir.File("folder"), [&](TStream&) { written = true; }, ExpectedFile::Unknown, 0);
        ADD_FAILURE() << "expected EFCreateError";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.SystemError(), EISDIR);
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(batch.Empty());
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(ReplacementBatch, FilesThatNeverTookTheirNamesGoWithTheBatch) {
    TempDir dir;
    WriteFileBytes(dir.File("A.WAV"), "old a");
    {
        // The batch ends without PlaceAll, so its waiting file must go and the old content remain.
        ReplacementBatch batch;
        batch.Write(dir.File("A.WAV"), Writing("new a"), ExpectedFile::Unknown, 0);
    }
    EXPECT_EQ(ReadFileBytes(dir.File("A.WAV")), "old a");
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

// The system's calls, on a file system that cannot make unnamed files.
class WithoutUnnamedFiles : public FileCalls {
public:
    // Refuses only the opens that ask for an unnamed file and fails them with EOPNOTSUPP. All bits
    // of O_TMPFILE are compared because it includes O_DIRECTORY's bit, so a plain directory open
    // still goes through.
    int Open(const std::string& path, int flags, mode_t mode) override {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return FileCalls::Open(path, flags, mode);
    }
};

// With unnamedFiles false the child routes file calls through WithoutUnnamedFiles, so waiting
// files get temporary names; signal is the one the child raises.
struct WaitingCase {
    const char* label;
    bool unnamedFiles;
    int signal;
};

void PrintTo(const WaitingCase& c, std::ostream* out) {
    *out << c.label;
}

class EndedWhileFilesWait : public ::testing::TestWithParam<WaitingCase> {};

// A hundred files wait when the program is ended: each old file stays, and
// nothing of the new ones. Unnamed files vanish with the program; those under
// a temporary name are removed by the handler, each from a slot of its own,
// which SIGKILL leaves no time for.
TEST_P(EndedWhileFilesWait, LeavesEveryOldFileAndNothingBeside) {
    constexpr int Count = 100;
    const WaitingCase& c = GetParam();
    TempDir dir;
    for (int i = 0; i < Count; ++i)
        WriteFileBytes(dir.File(std::to_string(i)), "old " + std::to_string(i));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        shx::testing::DefaultEndingSignals();
        RemovePartialFilesOnSignals();
        WithoutUnnamedFiles named;
        // Emplaced only in the named cases, so only there must the batch fall back to temporary
        // names.
        std::optional<FileCallsReplaced> replaced;
        if (!c.unnamedFiles)
            replaced.emplace(named);
        ReplacementBatch batch({.Files = Count});
        for (int i = 0; i < Count; ++i)
            if (!batch.Write(dir.File(std::to_string(i)), Writing("new"), ExpectedFile::Unknown,
                             static_cast<size_t>(i)))
                _exit(1);
        ::raise(c.signal);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    for (int i = 0; i < Count; ++i)
        EXPECT_EQ(ReadFileBytes(dir.File(std::to_string(i))), "old " + std::to_string(i));
    // SIGKILL cannot be handled, so under temporary names all 100 stay; unnamed files, or a
    // handled signal, leave none.
    EXPECT_EQ(TemporariesIn(dir.Path()), c.signal == SIGKILL && !c.unnamedFiles ? Count : 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedWhileFilesWait,
                         ::testing::Values(WaitingCase{"UnnamedInterrupted", true, SIGINT},
                                           WaitingCase{"UnnamedTerminated", true, SIGTERM},
                                           WaitingCase{"UnnamedHungUp", true, SIGHUP},
                                           WaitingCase{"UnnamedKilled", true, SIGKILL},
                                           WaitingCase{"NamedInterrupted", false, SIGINT},
                                           WaitingCase{"NamedTerminated", false, SIGTERM},
                                           WaitingCase{"NamedHungUp", false, SIGHUP},
                                           WaitingCase{"NamedKilled", false, SIGKILL}),
                         [](const ::testing::TestParamInfo<WaitingCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(FileNamesIn, ListsTheFolderAndNothingForAFolderThatCannotBeRead) {
    TempDir dir;
    WriteFileBytes(dir.File("A.WAV"), "a");
    std::filesystem::create_directory(dir.File("sub"));
    // A subfolder is listed like a file, and a missing folder gives an empty result rather than an
    // error.
    const auto names = FileNamesIn(dir.Path().string());
    EXPECT_TRUE(names.contains("A.WAV"));
    EXPECT_TRUE(names.contains("sub"));
    EXPECT_FALSE(names.contains("B.WAV"));
    EXPECT_TRUE(FileNamesIn(dir.File("missing")).empty());
}

TEST(WriteFileWhole, RefusesAFileHeldByAnotherProcess) {
    TempDir dir;
    WriteFileBytes(dir.File("SHvg.PFF"), "archive bytes");
    // Two pipes order the processes. The child reports through locked whether it took the lock,
    // then blocks on done, so the lock lasts until the parent has tried the write.
    int locked[2], done[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(dir.File("SHvg.PFF").c_str(), O_RDWR);
        // LOCK_NB makes flock fail at once instead of waiting if the file is already locked.
        const bool ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        char byte = ok ? 'y' : 'n';
        (void)!write(locked[1], &byte, 1);
        (void)!read(done[0], &byte, 1);
        _exit(ok ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(read(locked[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    // The write must be refused while another process holds the flock, and the file keeps its
    // content.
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
    // Create is refused too while the file is held, and the content stays; once held is reset, the
    // same Create succeeds and truncates the file to empty.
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
