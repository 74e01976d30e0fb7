#include "core/extraction.h"

#include "platform/errors.h"
#include "platform/file_calls.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shx;
using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

// The names of the files in folder, and nothing else may be anywhere below it.
std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(item.path(), folder).string());
    return names;
}

class Extraction : public ::testing::Test {
protected:
    // Builds the archive from writer, opens it, and makes the output folder.
    void Open(const PffWriter& writer) { Open(writer.Build()); }
    void Open(const std::string& bytes) {
        WriteFileBytes(archivePath, bytes);
        reader.Open(archivePath);
        ASSERT_TRUE(reader.IsOpen());
        fs::create_directory(out);
    }
    ExtractionReport Extract(const std::vector<uint32_t>& indexes,
                             const ExtractionHooks& hooks = {}) {
        std::vector<EntryRef> entries;
        for (uint32_t index : indexes)
            entries.push_back({&reader, index, 1});
        ExtractionReport report;
        ExtractEntries(entries, out.string(), report, hooks);
        return report;
    }
    std::string Written(const std::string& name) const { return ReadFileBytes(out / name); }

    TempDir dir;
    std::string archivePath = dir.File("SHvg.PFF");
    fs::path out = dir.Path() / "out";
    tPFFFile reader;
};

// Each record writes its own bytes, whatever other entries share its name in
// another letter case.
TEST_F(Extraction, NamesThatDifferOnlyInCaseAreTwoFilesWithTheirOwnBytes) {
    ASSERT_NO_FATAL_FAILURE(Open(
        PffWriter().Add("DUP.TXT", std::string(42, 'A')).Add("dup.txt", std::string(43, 'b'))));
    const ExtractionReport report = Extract({2});
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"dup.txt"}));
    EXPECT_EQ(Written("dup.txt"), std::string(43, 'b'));
    EXPECT_EQ(report.Files, 1u);
    EXPECT_EQ(report.Bytes, 43u);

    Extract({1, 2});
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"DUP.TXT", "dup.txt"}));
    EXPECT_EQ(Written("DUP.TXT"), std::string(42, 'A'));
}

TEST_F(Extraction, EntryNamedLikeTheArchiveGivesItsOwnBytes) {
    ASSERT_NO_FATAL_FAILURE(
        Open(PffWriter().Add("SHvg.PFF", "first").Add("shvg.pff", "second entry")));
    Extract({2});
    EXPECT_EQ(Written("shvg.pff"), "second entry");
}

// Two chosen entries that name one file: the later one wins, and the earlier
// is not written at all.
TEST_F(Extraction, LaterEntryOfTheSameFileWins) {
    ASSERT_NO_FATAL_FAILURE(
        Open(PffWriter().Add("SAME.TXT", "one").Add("OTHER.TXT", "x").Add("SAME.TXT", "three")));
    ExtractionReport report = Extract({1, 2, 3});
    EXPECT_EQ(Written("SAME.TXT"), "three");
    EXPECT_EQ(report.Entries[0].Outcome, ExtractionOutcome::Superseded);
    EXPECT_EQ(report.Entries[2].Outcome, ExtractionOutcome::Written);
    EXPECT_EQ(report.Files, 2u);

    report = Extract({3, 1});
    EXPECT_EQ(Written("SAME.TXT"), "one");
    EXPECT_EQ(report.Entries[0].Outcome, ExtractionOutcome::Superseded);
}

struct HostileName {
    const char* title;
    std::string name;
};

void PrintTo(const HostileName& c, std::ostream* out) {
    *out << c.title;
}

class RefusedName : public Extraction, public ::testing::WithParamInterface<HostileName> {};

TEST_P(RefusedName, IsReportedAndNothingIsWrittenAnywhere) {
    ASSERT_NO_FATAL_FAILURE(Open(PffWriter().Add(GetParam().name, "evil").Add("GOOD.TXT", "good")));
    const std::set<std::string> before = FilesIn(dir.Path());
    const ExtractionReport report = Extract({1, 2});
    EXPECT_EQ(report.Entries[0].Outcome, ExtractionOutcome::Refused);
    EXPECT_EQ(report.Entries[0].Path, "");
    EXPECT_EQ(report.Entries[0].Name, GetParam().name.substr(0, 12));
    EXPECT_EQ(report.RefusedRecords, 1u);
    EXPECT_EQ(Written("GOOD.TXT"), "good");
    std::set<std::string> after = FilesIn(dir.Path());
    after.erase("out/GOOD.TXT");
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedName,
                         ::testing::Values(HostileName{"ParentFolder", "../ESCAPE"},
                                           HostileName{"DotDot", ".."}, HostileName{"Dot", "."},
                                           HostileName{"Slash", "a/b.txt"},
                                           HostileName{"Backslash", "..\\x.txt"},
                                           HostileName{"Empty", ""},
                                           HostileName{"ControlByte", "bell\x07.txt"},
                                           HostileName{"Absolute", "/tmp/x.txt"}),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(Extraction, EmptySpaceHoldsNoFile) {
    ASSERT_NO_FATAL_FAILURE(
        Open(PffWriter().Add("GAP", std::string(10, '\0'), 1).Add("A.TXT", "a")));
    const ExtractionReport report = Extract({1, 2});
    EXPECT_EQ(report.Entries[0].Outcome, ExtractionOutcome::EmptySpace);
    EXPECT_EQ(report.RefusedRecords, 0u);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"A.TXT"}));
}

// A header that counts records past the end of the file: the zero records
// are chosen as one run, refused as one, and cost nothing per record.
TEST_F(Extraction, RunOfZeroRecordsIsRefusedAsOne) {
    std::string bytes = PffHeader(50'000'000, 20) + PffRecord(0, 56, 3, 0, "A.TXT") + "abc";
    ASSERT_NO_FATAL_FAILURE(Open(bytes));
    std::vector<EntryRef> entries = {{&reader, 1, 1}, {&reader, 2, reader.FatCount - 1}};
    ExtractionReport report;
    ExtractEntries(entries, out.string(), report);
    EXPECT_EQ(report.RefusedRecords, 50'000'000u - 1);
    EXPECT_EQ(report.Entries[1].Outcome, ExtractionOutcome::Refused);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"A.TXT"}));
}

// An entry whose bytes run past the end of the file: without a failure hook
// the run stops and raises; what was written stays, the rest is not reached,
// and no partial file is left.
TEST_F(Extraction, EntryPastTheEndStopsTheRunWithTheReadError) {
    PffWriter writer;
    writer.Add("A.TXT", "aaa").Add("B.TXT", "bbb").Add("C.TXT", "ccc");
    std::string bytes = writer.Build();
    bytes.replace(20 + 36 + 8, 4, Le32(1000)); // B.TXT claims 1000 bytes
    ASSERT_NO_FATAL_FAILURE(Open(bytes));
    ExtractionReport report;
    std::vector<EntryRef> entries = {{&reader, 1, 1}, {&reader, 2, 1}, {&reader, 3, 1}};
    EXPECT_THROW(ExtractEntries(entries, out.string(), report), EReadError);
    EXPECT_EQ(report.Entries[0].Outcome, ExtractionOutcome::Written);
    EXPECT_EQ(report.Entries[1].Outcome, ExtractionOutcome::Failed);
    EXPECT_EQ(report.Entries[1].Reason, "its bytes run past the end of the archive");
    EXPECT_EQ(report.Entries[2].Outcome, ExtractionOutcome::NotReached);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"A.TXT"}));
}

TEST_F(Extraction, FailureHookDecidesWhetherTheRunGoesOn) {
    ASSERT_NO_FATAL_FAILURE(
        Open(PffWriter().Add("A.TXT", "a").Add("B.TXT", "b").Add("C.TXT", "c")));
    fs::create_directory(out / "B.TXT"); // a folder where the file would go
    std::vector<std::string> failed;
    ExtractionHooks goOn;
    goOn.OnFailure = [&](const ExtractedEntry& entry) {
        failed.push_back(entry.Name + ": " + entry.Reason);
        return true;
    };
    ExtractionReport report = Extract({1, 2, 3}, goOn);
    EXPECT_EQ(failed, (std::vector<std::string>{"B.TXT: a folder of that name is in the way"}));
    EXPECT_EQ(report.Files, 2u);
    EXPECT_EQ(report.Failed, 1u);
    EXPECT_EQ(Written("C.TXT"), "c");

    fs::remove(out / "A.TXT");
    fs::remove(out / "C.TXT");
    ExtractionHooks stop;
    stop.OnFailure = [](const ExtractedEntry&) { return false; };
    report = Extract({1, 2, 3}, stop);
    EXPECT_EQ(report.Entries[2].Outcome, ExtractionOutcome::NotReached);
    EXPECT_FALSE(fs::exists(out / "C.TXT"));
}

TEST_F(Extraction, ProgressSeesEachEntryAndCanCancel) {
    ASSERT_NO_FATAL_FAILURE(
        Open(PffWriter().Add("A.TXT", "a").Add("../BAD", "x").Add("B.TXT", "b").Add("C.TXT", "c")));
    std::vector<std::string> seen;
    ExtractionHooks hooks;
    hooks.Progress = [&](size_t done, size_t total, const ExtractedEntry& next) {
        seen.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + next.Name);
        return next.Name != "C.TXT";
    };
    const ExtractionReport report = Extract({1, 2, 3, 4}, hooks);
    // The refused entry is never offered for writing.
    EXPECT_EQ(seen, (std::vector<std::string>{"0/4 A.TXT", "2/4 B.TXT", "3/4 C.TXT"}));
    EXPECT_TRUE(report.Cancelled);
    EXPECT_EQ(report.Entries[3].Outcome, ExtractionOutcome::NotReached);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"A.TXT", "B.TXT"}));
}

// The bytes passed: inside a large entry piece by piece (by the kernel's
// copy and through the window alike), never going back, and reaching the
// bytes of the entries to write; a refused name, empty space and an entry
// that a later one supersedes are not among them.
TEST_F(Extraction, BytesPassedCountsInsideLargeEntriesUpToTheBytesToWrite) {
    constexpr uint32_t Large = 40u << 20;
    // The empty space puts BIG.DAT on a page of the archive (copied by the
    // kernel) and ODD.DAT off one (copied through the window).
    const auto archive = [&](uint32_t gap) {
        PffWriter writer;
        writer.Add("A.TXT", "aa")
            .Add("../BAD", "xxx")
            .Add("GAP", std::string(gap, 'y'), 1)
            .Add("BIG.DAT", std::string(Large + 1, 'b'))
            .Add("ODD.DAT", std::string(Large + 3, 'o'))
            .Add("a.txt", "z")
            .Add("A.TXT", "a");
        return writer;
    };
    Open(archive(4096 - archive(0).DataOffsetOf(3)));
    ASSERT_EQ(reader.Fat[4].DataOffset % 4096, 0u);
    std::vector<uint64_t> seen;
    uint64_t total = 0;
    ExtractionHooks hooks;
    hooks.BytesPassed = [&](uint64_t done, uint64_t all) {
        seen.push_back(done);
        total = all;
    };
    const ExtractionReport report = Extract({1, 2, 3, 4, 5, 6, 7}, hooks);
    ASSERT_EQ(report.Files, 4u);
    const uint64_t toWrite = uint64_t{Large} + 1 + Large + 3 + 1 + 1;
    EXPECT_EQ(total, toWrite);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), toWrite);
    const auto insideOf = [&](uint64_t from, uint64_t to) {
        return std::count_if(seen.begin(), seen.end(),
                             [&](uint64_t done) { return done > from && done < to; });
    };
    EXPECT_GE(insideOf(0, Large), 2);                             // BIG.DAT
    EXPECT_GE(insideOf(uint64_t{Large}, 2 * uint64_t{Large}), 2); // ODD.DAT
}

TEST_F(Extraction, AKeptFileCountsAsPassed) {
    Open(PffWriter().Add("A.TXT", "aaa").Add("B.TXT", "bb"));
    WriteFileBytes(out / "A.TXT", "old");
    uint64_t done = 0, total = 0;
    ExtractionHooks hooks;
    hooks.OnExisting = [](ExtractedEntry&) { return ExistingFileAnswer::Keep; };
    hooks.BytesPassed = [&](uint64_t passed, uint64_t all) {
        done = passed;
        total = all;
    };
    const ExtractionReport report = Extract({1, 2}, hooks);
    EXPECT_EQ(report.Kept, 1u);
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(total, 5u);
}

// The bytes that Windows-1252 leaves undefined become C1 control characters;
// each is written as "_" (as 7z writes them), where C0 and DEL refuse the
// name. The other bytes above 0x7F keep their characters.
TEST_F(Extraction, C1ControlCharactersInANameAreWrittenAsUnderscores) {
    Open(PffWriter()
             .Add("u\x81\x8D.txt", "c1")
             .Add("v\x8F\x90\x9D.TXT", "more")
             .Add("w\x80\xE9.txt", "euro")
             .Add("x\x7F.txt", "del"));
    const ExtractionReport report = Extract({1, 2, 3, 4});
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"u__.txt", "v___.TXT", "w\u20AC\u00E9.txt"}));
    EXPECT_EQ(Written("u__.txt"), "c1");
    EXPECT_EQ(report.Entries[0].Path, (out / "u__.txt").string());
    EXPECT_EQ(report.Entries[3].Outcome, ExtractionOutcome::Refused);
    EXPECT_EQ(ExtractionTarget("f", "a\x9D"
                                    "b"),
              "f/a_b");
}

// The open archive itself is never replaced, even when an entry names it.
TEST_F(Extraction, OpenArchiveIsNeverReplaced) {
    ASSERT_NO_FATAL_FAILURE(Open(PffWriter().Add("SHvg.PFF", "not the archive")));
    const std::string before = ReadFileBytes(archivePath);
    ExtractionReport report;
    EXPECT_THROW(ExtractEntries({{&reader, 1, 1}}, dir.Path().string(), report), EFCreateError);
    EXPECT_EQ(ReadFileBytes(archivePath), before);
}

} // namespace

namespace {

// Entries of a megabyte and more that start on a page of the archive are
// copied inside the kernel, those that start inside a page through the
// window; either way the bytes must be the same.
TEST_F(Extraction, LargeEntriesCopyEveryByte) {
    std::string large(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7 + i / 4096);
    auto archiveWith = [&](size_t padding) {
        return PffWriter()
            .Add("SMALL.TXT", std::string(padding, 's'))
            .Add("LARGE.BIN", large)
            .Add("AFTER.TXT", "after");
    };
    const uint32_t unpadded = archiveWith(0).DataOffsetOf(1);
    const size_t toThePage = 4096 - unpadded % 4096;
    for (const size_t padding : {toThePage, toThePage + 5}) {
        const PffWriter writer = archiveWith(padding);
        const bool onAPage = padding == toThePage;
        SCOPED_TRACE(onAPage ? "starts on a page" : "starts inside a page");
        ASSERT_EQ(writer.DataOffsetOf(1) % 4096 == 0, onAPage);
        reader.Close();
        fs::remove_all(out);
        ASSERT_NO_FATAL_FAILURE(Open(writer));
        const ExtractionReport report = Extract({1, 2, 3});
        EXPECT_EQ(report.Files, 3u);
        // Not EXPECT_EQ: a difference would print three megabytes.
        EXPECT_TRUE(Written("LARGE.BIN") == large);
        EXPECT_EQ(Written("AFTER.TXT"), "after");
        EXPECT_EQ(Written("SMALL.TXT"), std::string(padding, 's'));
    }
}

TEST_F(Extraction, LargeEntryPastTheEndLeavesNoFile) {
    PffWriter writer;
    writer.Add("LARGE.BIN", std::string(2 * 1024 * 1024, 'x'));
    std::string bytes = writer.Build();
    bytes.resize(bytes.size() - 1000); // the file ends inside the entry
    ASSERT_NO_FATAL_FAILURE(Open(bytes));
    ExtractionReport report;
    EXPECT_THROW(ExtractEntries({{&reader, 1, 1}}, out.string(), report), EReadError);
    EXPECT_TRUE(FilesIn(out).empty());
}

} // namespace

namespace {

// A temporary file that a writer holds, as a running extraction holds its own.
class HeldFile {
public:
    explicit HeldFile(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT, 0644)) {
        ::flock(fd_, LOCK_EX);
    }
    ~HeldFile() { ::close(fd_); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    int fd_;
};

} // namespace

// A run ended by SIGKILL between naming a replacement and renaming it over the
// old file leaves the replacement under a temporary name; the next run that
// writes that file takes it away, and leaves those of other files and those
// that a running writer holds.
TEST_F(Extraction, AbandonedTemporaryFilesOfTheWrittenFilesAreRemoved) {
    ASSERT_NO_FATAL_FAILURE(Open(PffWriter().Add("A.TXT", "new a").Add("B.TXT", "new b")));
    WriteFileBytes(out / "A.TXT", "old a");
    WriteFileBytes(out / ".A.TXT.part-abcd1234", "abandoned");
    WriteFileBytes(out / ".C.TXT.part-abcd1234", "another file's");
    WriteFileBytes(out / ".A.TXT.part-notmine", "not a temporary name");
    const HeldFile held(out / ".B.TXT.part-held0001");
    Extract({1, 2});
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"A.TXT", "B.TXT", ".B.TXT.part-held0001",
                                                   ".C.TXT.part-abcd1234", ".A.TXT.part-notmine"}));
    EXPECT_EQ(Written("A.TXT"), "new a");
}

namespace {

// The system's calls, counting the syncs, with the rename onto one file
// (and the sync of any file system, when asked) refused with an error.
class RefusingCalls : public FileCalls {
public:
    int Rename(const std::string& from, const std::string& to) override {
        if (fs::path(to).filename() == refusedRename) {
            errno = EPERM;
            return -1;
        }
        return FileCalls::Rename(from, to);
    }
    int SyncFileSystem(int fd) override {
        ++fileSystemSyncs;
        if (fileSystemSyncFails) {
            errno = EIO;
            return -1;
        }
        return FileCalls::SyncFileSystem(fd);
    }
    int Sync(int fd) override {
        ++fileSyncs;
        return FileCalls::Sync(fd);
    }
    int SyncFolder(const std::string& folder) override {
        ++folderSyncs;
        return FileCalls::SyncFolder(folder);
    }

    std::string refusedRename;
    bool fileSystemSyncFails = false;
    int fileSystemSyncs = 0;
    int fileSyncs = 0;
    int folderSyncs = 0;
};

// Entries A to E, each of whose files is there already with other bytes.
class ReplacingExtraction : public Extraction {
protected:
    void SetUp() override {
        PffWriter writer;
        for (const std::string& name : names)
            writer.Add(name, "new " + name);
        ASSERT_NO_FATAL_FAILURE(Open(writer));
        for (const std::string& name : names)
            WriteFileBytes(out / name, "old " + name);
    }
    std::vector<uint32_t> Every() const { return {1, 2, 3, 4, 5}; }
    std::set<std::string> Names() const { return {names.begin(), names.end()}; }

    const std::vector<std::string> names = {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"};
};

// The other files of the batch take their names; the one whose rename
// failed keeps its old bytes and is told of as failures are.
TEST_F(ReplacingExtraction, AFailedRenameFailsOnlyItsOwnEntry) {
    RefusingCalls calls;
    calls.refusedRename = "C.TXT";
    std::vector<std::string> told;
    ExtractionHooks hooks;
    hooks.OnFailure = [&](const ExtractedEntry& entry) {
        told.push_back(entry.Name + ": " + entry.Reason);
        return true;
    };
    ExtractionReport report;
    {
        const FileCallsReplaced replaced(calls);
        report = Extract(Every(), hooks);
    }
    EXPECT_EQ(told, (std::vector<std::string>{"C.TXT: Permission denied"}));
    EXPECT_EQ(report.Entries[2].Outcome, ExtractionOutcome::Failed);
    EXPECT_EQ(report.Entries[2].Bytes, 0u);
    EXPECT_EQ(report.Failed, 1u);
    EXPECT_EQ(report.Files, 4u);
    for (const size_t i : {0, 1, 3, 4}) {
        EXPECT_EQ(report.Entries[i].Outcome, ExtractionOutcome::Written) << names[i];
        EXPECT_EQ(Written(names[i]), "new " + names[i]);
    }
    EXPECT_EQ(Written("C.TXT"), "old C.TXT");
    EXPECT_EQ(FilesIn(out), Names());
    // One batch: the disk synced once for all five, their folder once.
    EXPECT_EQ(calls.fileSystemSyncs, 1);
    EXPECT_EQ(calls.fileSyncs, 0);
    EXPECT_EQ(calls.folderSyncs, 1);
}

TEST_F(ReplacingExtraction, AFailedRenameWithoutAFailureHookIsRaisedOnceTheOthersAreIn) {
    RefusingCalls calls;
    calls.refusedRename = "B.TXT";
    std::vector<EntryRef> entries;
    for (const uint32_t index : Every())
        entries.push_back({&reader, index, 1});
    ExtractionReport report;
    {
        const FileCallsReplaced replaced(calls);
        EXPECT_THROW(ExtractEntries(entries, out.string(), report), EFCreateError);
    }
    EXPECT_EQ(report.Entries[1].Outcome, ExtractionOutcome::Failed);
    EXPECT_EQ(report.Files, 4u);
    EXPECT_EQ(Written("B.TXT"), "old B.TXT");
    EXPECT_EQ(Written("E.TXT"), "new E.TXT");
    EXPECT_EQ(FilesIn(out), Names());
}

// Where the sync of the whole file system fails (a write-back of any file
// there), each file is synced on its own and takes its name all the same.
TEST_F(ReplacingExtraction, AFailedSyncOfTheFileSystemFallsBackToEachFile) {
    RefusingCalls calls;
    calls.fileSystemSyncFails = true;
    ExtractionReport report;
    {
        const FileCallsReplaced replaced(calls);
        report = Extract(Every());
    }
    EXPECT_EQ(report.Files, 5u);
    EXPECT_EQ(report.Failed, 0u);
    EXPECT_EQ(calls.fileSystemSyncs, 1);
    EXPECT_EQ(calls.fileSyncs, 5);
    for (const std::string& name : names)
        EXPECT_EQ(Written(name), "new " + name);
    EXPECT_EQ(FilesIn(out), Names());
}

// Batches of two: the disk is synced at each full batch and at the end.
// Progress counts as done only the entries whose outcome is certain.
TEST_F(ReplacingExtraction, ReplacementsTakeTheirNamesABatchAtATime) {
    RefusingCalls calls;
    std::vector<EntryRef> entries;
    for (const uint32_t index : Every())
        entries.push_back({&reader, index, 1});
    ExtractionReport report;
    std::vector<std::string> seen;
    ExtractionHooks hooks;
    hooks.Progress = [&](size_t done, size_t, const ExtractedEntry& next) {
        std::string line = std::to_string(done) + " " + next.Name + ":";
        for (const ExtractedEntry& entry : report.Entries)
            line += entry.Outcome == ExtractionOutcome::Written ? " written" : " -";
        seen.push_back(line);
        return true;
    };
    {
        const FileCallsReplaced replaced(calls);
        ExtractEntries(entries, out.string(), report, hooks, {}, {.Files = 2});
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"0 A.TXT: - - - - -", "0 B.TXT: - - - - -",
                                              "2 C.TXT: written written - - -",
                                              "2 D.TXT: written written - - -",
                                              "4 E.TXT: written written written written -"}));
    EXPECT_EQ(report.Files, 5u);
    EXPECT_EQ(calls.fileSystemSyncs, 3);
    EXPECT_EQ(calls.folderSyncs, 3);
    for (const std::string& name : names)
        EXPECT_EQ(Written(name), "new " + name);
}

// A cancel leaves the files written so far: those that wait take their
// names first; the entries after it keep their old files.
TEST_F(ReplacingExtraction, ACancelGivesTheWaitingFilesTheirNames) {
    ExtractionHooks hooks;
    hooks.Progress = [](size_t, size_t, const ExtractedEntry& next) {
        return next.Name != "D.TXT";
    };
    const ExtractionReport report = Extract(Every(), hooks);
    EXPECT_TRUE(report.Cancelled);
    EXPECT_EQ(report.Files, 3u);
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
        EXPECT_EQ(Written(name), "new " + std::string(name));
    EXPECT_EQ(report.Entries[3].Outcome, ExtractionOutcome::NotReached);
    EXPECT_EQ(Written("D.TXT"), "old D.TXT");
    EXPECT_EQ(Written("E.TXT"), "old E.TXT");
    EXPECT_EQ(FilesIn(out), Names());
}

// An error that ends the run comes after the waiting files took their names.
TEST_F(Extraction, AnErrorThatEndsTheRunLeavesTheWaitingFilesInPlace) {
    PffWriter writer;
    writer.Add("A.TXT", "new a").Add("B.TXT", "new b").Add("C.TXT", "ccc").Add("D.TXT", "new d");
    std::string bytes = writer.Build();
    bytes.replace(20 + 2 * 36 + 8, 4, Le32(1000)); // C.TXT claims 1000 bytes
    ASSERT_NO_FATAL_FAILURE(Open(bytes));
    for (const char* name : {"A.TXT", "B.TXT", "D.TXT"})
        WriteFileBytes(out / name, "old");
    ExtractionReport report;
    std::vector<EntryRef> entries = {
        {&reader, 1, 1}, {&reader, 2, 1}, {&reader, 3, 1}, {&reader, 4, 1}};
    EXPECT_THROW(ExtractEntries(entries, out.string(), report), EReadError);
    EXPECT_EQ(report.Entries[0].Outcome, ExtractionOutcome::Written);
    EXPECT_EQ(report.Entries[1].Outcome, ExtractionOutcome::Written);
    EXPECT_EQ(report.Entries[2].Outcome, ExtractionOutcome::Failed);
    EXPECT_EQ(report.Entries[3].Outcome, ExtractionOutcome::NotReached);
    EXPECT_EQ(report.Files, 2u);
    EXPECT_EQ(Written("A.TXT"), "new a");
    EXPECT_EQ(Written("B.TXT"), "new b");
    EXPECT_EQ(Written("D.TXT"), "old");
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"A.TXT", "B.TXT", "D.TXT"}));
}

} // namespace

namespace {

// Each file that waits for its name holds descriptors: under a low limit of
// open files the batch is kept small enough that every file is written.
TEST_F(Extraction, ReplacementsWaitWithinTheOpenFileLimit) {
    constexpr uint32_t Count = 100;
    PffWriter writer;
    for (uint32_t i = 0; i < Count; ++i)
        writer.Add("F" + std::to_string(i), "new " + std::to_string(i));
    ASSERT_NO_FATAL_FAILURE(Open(writer));
    std::vector<EntryRef> entries;
    for (uint32_t i = 1; i <= Count; ++i) {
        WriteFileBytes(out / ("F" + std::to_string(i - 1)), "old");
        entries.push_back({&reader, i, 1});
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 64;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            _exit(2);
        ExtractionReport report;
        ExtractionHooks hooks;
        hooks.OnFailure = [](const ExtractedEntry&) { return true; };
        ExtractEntries(entries, out.string(), report, hooks);
        _exit(report.Files == Count && report.Failed == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "not every file was written (2: no lower limit)";
    for (uint32_t i = 0; i < Count; ++i)
        EXPECT_EQ(Written("F" + std::to_string(i)), "new " + std::to_string(i));
    EXPECT_EQ(FilesIn(out).size(), Count);
}

} // namespace
