/*
 * Tests for the stream layer: creating and exclusively opening files with TFileStream, its error
 * types and messages, short and positioned transfers, and seeking and growth in TMemoryStream.
 * Exclusive opens are checked three ways: within one process, across a forked child, and in
 * read-only mode. A final file test fails allocations made during opening and checks that no
 * descriptor or lock is left behind. Each file test makes its own TempDir and fills it through the
 * fixture writers, so the tests do not depend on the order they run in.
 */
#include "allocation_probe.h"
#include "platform/errors.h"
#include "platform/streams.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <new>

#include <sys/wait.h>
#include <unistd.h>

using namespace shx;
using namespace shx::fixtures;

TEST(FileStream, CreateReplacesAnExistingFileAndWritesThrough) {
    TempDir dir;
    // The old contents are longer than the new ones, so bytes left over from them would show in
    // the final read.
    WriteFileBytes(dir.File("out.bin"), "old contents that are longer");
    {
        auto file = TFileStream::Create(dir.File("out.bin"));
        file->WriteBuffer("new", 3);
        // The size is checked while the stream is still open; the read after the scope checks what
        // reached the file once the stream is gone.
        EXPECT_EQ(file->Size(), 3);
    }
    EXPECT_EQ(ReadFileBytes(dir.File("out.bin")), "new");
}

TEST(FileStream, CreateInAMissingFolderNamesTheFile) {
    TempDir dir;
    // Three folder levels are missing, so the create cannot succeed, and the message must name the
    // full path it was given.
    const std::string name = dir.File("no/such/folder/x.bin");
    try {
        TFileStream::Create(name);
        FAIL() << "expected EFCreateError";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.Message(), "Cannot create file " + name);
    }
}

TEST(FileStream, OpenExclusiveRefusesMissingFilesAndFolders) {
    TempDir dir;
    EXPECT_THROW(TFileStream::OpenExclusive(dir.File("missing.pff")), EFOpenError);
    // The folder's own path is refused as well, not only a missing name.
    EXPECT_THROW(TFileStream::OpenExclusive(dir.Path().string()), EFOpenError);
}

TEST(FileStream, SecondOpenInThisProcessIsRefusedUntilTheFirstCloses) {
    TempDir dir;
    WriteFileBytes(dir.File("a.pff"), "abc");
    {
        auto first = TFileStream::OpenExclusive(dir.File("a.pff"));
        // The second open fails while the first stream lives, and the open after the scope
        // succeeds, so closing the first stream releases the exclusion.
        EXPECT_THROW(TFileStream::OpenExclusive(dir.File("a.pff")), EFOpenError);
    }
    EXPECT_NO_THROW(TFileStream::OpenExclusive(dir.File("a.pff")));
}

TEST(FileStream, OpenIsRefusedWhileAnotherProcessHoldsTheFile) {
    TempDir dir;
    WriteFileBytes(dir.File("a.pff"), "abc");
    auto held = TFileStream::OpenExclusive(dir.File("a.pff"));
    // The child inherits a copy of the open stream, tries its own open, and exits 0 only if that
    // open was refused, so the parent checks the exclusion across processes through the exit
    // status.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int refused = 0;
        try {
            TFileStream::OpenExclusive(dir.File("a.pff"));
        } catch (const EFOpenError&) {
            refused = 1;
        }
        // _exit skips atexit handlers and stdio flushing, so the forked copy of the test program
        // ends without running the parent's shutdown work.
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process could open a held archive";
}

TEST(FileStream, ExactReadsAndWritesRaiseWhenShort) {
    TempDir dir;
    WriteFileBytes(dir.File("a.bin"), "12345");
    auto file = TFileStream::OpenExclusive(dir.File("a.bin"));
    char buffer[8] = {};
    file->Seek(2, soBeginning);
    // Read tolerates a short result: from position 2 of "12345" only 3 bytes remain, so asking for
    // 8 returns 3.
    EXPECT_EQ(file->Read(buffer, 8), 3);
    file->Seek(2, soBeginning);
    try {
        // ReadBuffer asks for 4 from the same position and finds only 3, so it must raise instead
        // of returning short.
        file->ReadBuffer(buffer, 4);
        FAIL() << "expected EReadError";
    } catch (const EReadError& error) {
        EXPECT_EQ(error.Message(), "Stream read error");
    }
    EXPECT_EQ(EWriteError().Message(), "Stream write error");
}

TEST(FileStream, PositionedTransfersLeaveThePositionAlone) {
    TempDir dir;
    WriteFileBytes(dir.File("a.bin"), "abcdefgh");
    auto file = TFileStream::OpenExclusive(dir.File("a.bin"));
    file->Seek(1, soBeginning);
    char buffer[3] = {};
    // ReadAt 5 of "abcdefgh" gives "fgh", WriteAt 0 replaces "ab", and neither moves the position
    // the Seek set to 1.
    EXPECT_EQ(file->ReadAt(5, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "fgh");
    EXPECT_EQ(file->WriteAt(0, "XY", 2), 2);
    EXPECT_EQ(file->Position(), 1);
    // A negative offset reads nothing and returns 0.
    EXPECT_EQ(file->ReadAt(-1, buffer, 3), 0);
    // Resetting closes the stream before the file is read back.
    file.reset();
    EXPECT_EQ(ReadFileBytes(dir.File("a.bin")), "XYcdefgh");
}

TEST(Stream, CopyFromCopiesExactlyTheCountAndZeroCopiesNothing) {
    TMemoryStream source(std::string("0123456789"));
    TMemoryStream target;
    source.Seek(3, soBeginning);
    // The source stands at 3, so 4 bytes copy "3456"; a count of 0 adds nothing, and asking for 10
    // when fewer are left raises EReadError rather than copying short.
    EXPECT_EQ(target.CopyFrom(source, 4), 4);
    EXPECT_EQ(target.Bytes(), "3456");
    EXPECT_EQ(target.CopyFrom(source, 0), 0);
    EXPECT_EQ(target.Bytes(), "3456");
    EXPECT_THROW(target.CopyFrom(source, 10), EReadError);
}

TEST(MemoryStream, SeeksReadsAndGrowsOnWrite) {
    TMemoryStream stream(std::string("abc"));
    char buffer[4] = {};
    // Seeking -1 from the end of "abc" gives 2, leaving 1 byte to read; a seek to 10 past the end
    // is allowed, reads nothing, and the write there fills positions 3 to 9 with zeros, making 11
    // bytes.
    EXPECT_EQ(stream.Seek(-1, soEnd), 2);
    EXPECT_EQ(stream.Read(buffer, 4), 1);
    EXPECT_EQ(stream.Seek(10, soBeginning), 10);
    EXPECT_EQ(stream.Read(buffer, 4), 0);
    stream.WriteBuffer("Z", 1);
    EXPECT_EQ(stream.Size(), 11);
    EXPECT_EQ(stream.Bytes(), std::string("abc\0\0\0\0\0\0\0Z", 11));
}

TEST(FileStream, ARefusedOpenNamesTheSystemError) {
    TempDir dir;
    WriteFileBytes(dir.File("a.pff"), "abc");
    const auto held = TFileStream::OpenExclusive(dir.File("a.pff"));
    struct Case {
        const char* what;
        std::string path;
        int systemError;
    };
    // Each case pairs a path with the errno the refusal must carry: a missing file, the file held
    // above, and a folder.
    const Case cases[] = {
        {"missing", dir.File("missing.pff"), ENOENT},
        {"held", dir.File("a.pff"), EWOULDBLOCK},
        {"folder", dir.Path().string(), EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            TFileStream::OpenExclusive(c.path);
            ADD_FAILURE() << "expected EFOpenError";
        } catch (const EFOpenError& error) {
            EXPECT_EQ(error.SystemError(), c.systemError);
            // rfind at position 0 checks that the message starts with the open prefix and path,
            // whatever system text follows.
            EXPECT_EQ(error.Message().rfind("Cannot open file " + c.path + ". ", 0), 0u);
        }
    }
}

TEST(FileStream, ReadOnlyOpenIsExclusiveAndWritesNothing) {
    TempDir dir;
    WriteFileBytes(dir.File("a.pff"), "abcdef");
    {
        // A read-only open still shuts out both kinds of open; Write and WriteAt return 0, and
        // WriteBuffer, which needs every byte written, raises.
        auto file = TFileStream::OpenExclusiveReadOnly(dir.File("a.pff"));
        EXPECT_TRUE(file->ReadOnly());
        EXPECT_THROW(TFileStream::OpenExclusive(dir.File("a.pff")), EFOpenError);
        EXPECT_THROW(TFileStream::OpenExclusiveReadOnly(dir.File("a.pff")), EFOpenError);
        char bytes[3] = {};
        EXPECT_EQ(file->ReadAt(3, bytes, 3), 3);
        EXPECT_EQ(std::string(bytes, 3), "def");
        EXPECT_EQ(file->Write("XY", 2), 0);
        EXPECT_EQ(file->WriteAt(0, "XY", 2), 0);
        EXPECT_THROW(file->WriteBuffer("XY", 2), EWriteError);
    }
    EXPECT_EQ(ReadFileBytes(dir.File("a.pff")), "abcdef");
    // The later open is a plain exclusive one and reports writable, so the read-only flag comes
    // from how the stream was opened.
    EXPECT_FALSE(TFileStream::OpenExclusive(dir.File("a.pff"))->ReadOnly());
}

namespace {

// Counts this process's open descriptors from /proc/self/fd; both counts are taken the same way,
// so any descriptor the iteration itself uses appears in each.
int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace

// Whichever allocation of the opening fails, the descriptor and its lock go with it.
TEST(FileStream, AFailedConstructionReleasesTheDescriptorAndTheLock) {
    TempDir dir;
    WriteFileBytes(dir.File("a.pff"), "abc");
    const int before = OpenDescriptors();
    int failures = 0;
    // Every n from 1 to 8 is tried with both open modes; after each attempt the descriptor count
    // must match the baseline and a fresh exclusive open must succeed, showing the lock went with
    // the descriptor.
    for (size_t n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        for (bool readOnly : {false, true}) {
            {
                FailingAllocation fail(n);
                try {
                    // An open that succeeds returns a temporary that is destroyed at the end of
                    // this statement, so only failed constructions can leave anything open.
                    readOnly ? TFileStream::OpenExclusiveReadOnly(dir.File("a.pff"))
                             : TFileStream::OpenExclusive(dir.File("a.pff"));
                } catch (const std::bad_alloc&) {
                }
                failures += fail.Failed() ? 1 : 0;
            }
            EXPECT_EQ(OpenDescriptors(), before);
            EXPECT_NO_THROW(TFileStream::OpenExclusive(dir.File("a.pff")));
        }
    }
    // If every n lies past the allocations an open makes, every open succeeds and the loop checks
    // nothing, so at least one failure is required.
    EXPECT_GT(failures, 0) << "no allocation failed: the test shows nothing";
}

TEST(MemoryStream, SeekSaturatesInsteadOfOverflowing) {
    // From position 5, adding the largest int64 would overflow, so the seek saturates at that
    // maximum.
    TMemoryStream stream(std::string("abcdefgh"));
    stream.Seek(5, soBeginning);
    EXPECT_EQ(stream.Seek(std::numeric_limits<int64_t>::max(), soCurrent),
              std::numeric_limits<int64_t>::max());
    char byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1), 0);
    // At that position Read and Write both return 0 and the bytes stay as they were.
    EXPECT_EQ(stream.Write("x", 1), 0) << "no room can be made that far";
    EXPECT_EQ(stream.Bytes(), "abcdefgh");
    stream.Seek(5, soBeginning);
    // Adding the smallest int64 from 5 would go below zero, so the seek is refused and the
    // position stays 5.
    EXPECT_EQ(stream.Seek(std::numeric_limits<int64_t>::min(), soCurrent), 5) << "refused";
    EXPECT_EQ(stream.Seek(std::numeric_limits<int64_t>::max(), soEnd),
              std::numeric_limits<int64_t>::max());
}
