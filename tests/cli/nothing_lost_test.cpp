// Nothing a change was asked to keep is lost: not the archive when shxtool is
// ended by a signal in the middle of a change, not the backup, not a change
// that another program's compact raced with, not the owner or mode of a
// replaced file, not a damaged archive, and not a file being extracted. Each
// test runs the built program as a user would.
#include "archive/unit_tPFFFile.h"
#include "hostile_cases.h"
#include "run_shxtool.h"
#include "traced_shxtool.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <tuple>
#include <unistd.h>

using namespace shx;
using namespace shx::testing;
using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

constexpr size_t KiB = 1024;
constexpr size_t MiB = 1024 * KiB;
// Extraction writes a new file of at most this size in place (README).
constexpr size_t SmallFileMost = MiB;

// Bytes of a sequence of their own for each seed, so that a file cut short,
// shifted or taken from another entry does not pass for the right one.
std::string Patterned(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::optional<std::string> BytesIfThere(const fs::path& path) {
    if (!fs::exists(fs::symlink_status(path)))
        return std::nullopt;
    return ReadFileBytes(path);
}

std::string Described(const std::optional<std::string>& bytes) {
    return bytes ? std::to_string(bytes->size()) + " bytes" : std::string("absent");
}

fs::path BackupOf(const fs::path& archive) {
    return archive.string() + ".bak";
}

std::optional<struct stat> StatIfThere(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// "" when ARCHIVE.bak is absent or a file of its own, else what is wrong.
std::string BackupSharingTheArchive(const fs::path& archive) {
    const auto live = StatIfThere(archive);
    const auto backup = StatIfThere(BackupOf(archive));
    if (live && backup && SameFile(*live, *backup))
        return BackupOf(archive).string() + " is the archive's own file (inode " +
               std::to_string(live->st_ino) + ")";
    return "";
}

// The temporary files of a writer of the archive or of its backup
// (".NAME.part-XXXXXXXX", ".NAME.bak.part-XXXXXXXX") in the archive's folder.
std::vector<std::string> TemporariesBeside(const fs::path& archive) {
    const std::string name = archive.filename().string();
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(archive.parent_path())) {
        const std::string other = entry.path().filename().string();
        if (other.starts_with("." + name + ".part-") ||
            other.starts_with("." + name + ".bak.part-"))
            found.push_back(other);
    }
    return found;
}

std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// One record and its bytes, as the archive's table gives them.
struct StoredEntry {
    uint32_t status = 0;
    uint32_t attributes = 0;
    uint32_t gameAttr = 0;
    uint32_t spare = 0;
    std::string name;
    std::string bytes; // empty for empty space

    bool operator==(const StoredEntry&) const = default;
};

void PrintTo(const StoredEntry& entry, std::ostream* os) {
    *os << "{" << entry.name << ", status " << entry.status << ", " << entry.bytes.size()
        << " bytes}";
}

std::vector<StoredEntry> StoredEntries(const fs::path& archive) {
    tPFFFile reader;
    reader.OpenForReading(archive.string());
    if (!reader.IsOpen())
        return {};
    const std::string file = ReadFileBytes(archive);
    std::vector<StoredEntry> entries;
    for (uint32_t i = 1; i <= reader.StoredCount(); ++i) {
        const tPFFfatEntry& record = reader.Fat[i];
        StoredEntry entry{record.Status,
                          record.Attributes,
                          record.GameAttr,
                          record.Spare,
                          tBASEPFFFile::EntryName(record.Name),
                          {}};
        if (record.Status != 1 && uint64_t{record.DataOffset} + record.DataSize <= file.size())
            entry.bytes = file.substr(record.DataOffset, record.DataSize);
        entries.push_back(entry);
    }
    return entries;
}

// The ordinary entries by name, with their bytes.
std::map<std::string, std::string> OrdinaryEntries(const fs::path& archive) {
    std::map<std::string, std::string> entries;
    for (const StoredEntry& entry : StoredEntries(archive))
        if (entry.status != 1)
            entries[entry.name] = entry.bytes;
    return entries;
}

// The archive every killed change starts from: a few megabytes of entries
// and a stretch of empty space for compact to give back, so that the backup,
// the new bytes and a new archive each take several calls to write.
std::string ArchiveToChange() {
    return PffWriter()
        .Add("SMALL1.DAT", Patterned(64 * KiB, 1))
        .Add("SMALL2.DAT", Patterned(300 * KiB, 2))
        .Add("", Patterned(512 * KiB, 3), 1)
        .Add("MIDDLE.DAT", Patterned(MiB, 4))
        .Add("KEEP.DAT", Patterned(256 * KiB, 5))
        .Add("LARGE.DAT", Patterned(1536 * KiB, 6))
        .Build();
}

// The files the changes add, in a folder of their own that no change
// touches; an argument "@NAME" names one of them.
class ChangeSources {
public:
    ChangeSources() {
        WriteFileBytes(dir_.Path() / "BIG.DAT", Patterned(4 * MiB, 7));
        WriteFileBytes(dir_.Path() / "EXTRA.DAT", Patterned(300 * KiB, 8));
    }
    std::vector<std::string> Resolved(const std::vector<std::string>& arguments) const {
        std::vector<std::string> resolved;
        for (const std::string& argument : arguments)
            resolved.push_back(
                argument.starts_with("@") ? (dir_.Path() / argument.substr(1)).string() : argument);
        return resolved;
    }

private:
    TempDir dir_;
};

std::string WhyNoProcessCanBeFollowed() {
    std::string why;
    const TracedShxtool probe({"--help"}, ".");
    return probe.Started(&why) ? std::string() : why;
}

// --- Ended in the middle of a change --------------------------------------

struct KilledOperation {
    const char* title;
    std::vector<std::string> arguments;
    const char* archive = "SHvg.PFF"; // the file it writes, in the run's folder
    bool archiveThere = true;         // false: the command makes it
    bool backup = true;               // its first change keeps ARCHIVE.bak
    bool inPlace = true;              // appends to the archive rather than replacing it
    // Run again over the archive it made, it succeeds and writes the same.
    bool repeatable = false;
};

struct Ending {
    const char* title;
    int signal;
};

void PrintTo(const KilledOperation& c, std::ostream* os) {
    *os << c.title;
}

void PrintTo(const Ending& c, std::ostream* os) {
    *os << c.title;
}

using KilledCase = std::tuple<KilledOperation, Ending>;

const KilledOperation KilledOperations[] = {
    {"Add", {"add", "SHvg.PFF", "@BIG.DAT"}},
    {"Replace", {"replace", "SHvg.PFF", "KEEP.DAT", "@BIG.DAT"}},
    {"Rename", {"rename", "SHvg.PFF", "MIDDLE.DAT", "RENAMED.DAT"}},
    {"Remove", {"remove", "SHvg.PFF", "SMALL2.DAT"}},
    {.title = "Compact",
     .arguments = {"compact", "SHvg.PFF"},
     .inPlace = false,
     .repeatable = true},
    {.title = "Create",
     .arguments = {"create", "NEW.PFF", "@BIG.DAT", "@EXTRA.DAT"},
     .archive = "NEW.PFF",
     .archiveThere = false,
     .backup = false,
     .inPlace = false},
    {.title = "CreateOverAnArchive",
     .arguments = {"create", "SHvg.PFF", "@BIG.DAT", "@EXTRA.DAT", "-f"},
     .backup = false,
     .inPlace = false,
     .repeatable = true},
};

const Ending Endings[] = {
    {"Interrupted", SIGINT},
    {"Terminated", SIGTERM},
    {"HungUp", SIGHUP},
    {"Killed", SIGKILL},
};

// The moments, counted in calls that change files, at which a run is ended:
// the first, the middle and the last four, where a change is committed or a
// new file takes the archive's name. SIGKILL, which leaves the disk as that
// call found it with no handler to tidy up, also at each quarter and each of
// the last six.
std::vector<size_t> EndingMoments(size_t changes, int signal) {
    const bool unseen = signal == SIGKILL;
    std::set<size_t> moments = {1, changes / 2};
    if (unseen)
        moments.insert({changes / 4, 3 * changes / 4});
    for (size_t back = 0; back < (unseen ? 6u : 4u) && back < changes; ++back)
        moments.insert(changes - back);
    std::vector<size_t> chosen;
    for (const size_t moment : moments)
        if (moment >= 1 && moment <= changes)
            chosen.push_back(moment);
    return chosen;
}

class KilledChanges : public ::testing::TestWithParam<KilledCase> {
protected:
    const KilledOperation& Operation() const { return std::get<0>(GetParam()); }
    int Signal() const { return std::get<1>(GetParam()).signal; }
    std::vector<std::string> Arguments() const { return sources.Resolved(Operation().arguments); }

    fs::path LaidOut(const TempDir& run) const {
        WriteFileBytes(run.Path() / "SHvg.PFF", original);
        return run.Path() / Operation().archive;
    }

    // Follows the command to its end on a copy, looking at the disk at each
    // call that changes a file: the archive it makes, and how many such
    // calls there were.
    std::pair<std::string, size_t> RunWhole() {
        TempDir run;
        const fs::path archive = LaidOut(run);
        TracedShxtool traced(Arguments(), run.Path());
        size_t changes = 0;
        while (traced.RunToNextChange()) {
            ++changes;
            EXPECT_EQ(BackupSharingTheArchive(archive), "") << "before change " << changes;
        }
        const RunResult whole = traced.Result();
        EXPECT_EQ(whole.status, 0) << ::testing::PrintToString(whole);
        if (Operation().backup) {
            EXPECT_TRUE(BytesIfThere(BackupOf(archive)) == original)
                << BackupOf(archive) << " is not the archive as it was";
        }
        return {ReadFileBytes(archive), changes};
    }

    // What one run ended at moment left; then the same command again.
    void EndAt(size_t moment, const std::string& changed) {
        TempDir run;
        const fs::path archive = LaidOut(run);
        const std::optional<std::string> before =
            Operation().archiveThere ? std::optional(original) : std::nullopt;
        TracedShxtool traced(Arguments(), run.Path());
        bool reached = true;
        for (size_t change = 1; change <= moment && reached; ++change) {
            reached = traced.RunToNextChange();
            if (reached) {
                EXPECT_EQ(BackupSharingTheArchive(archive), "") << "before change " << change;
            }
        }
        traced.EndWith(Signal());
        const RunResult ended = traced.Result();
        if (reached) {
            EXPECT_EQ(ended.signal, Signal()) << ::testing::PrintToString(ended);
        } else {
            EXPECT_EQ(ended.status, 0) << ::testing::PrintToString(ended);
        }

        const std::optional<std::string> now = BytesIfThere(archive);
        const bool old = now == before;
        const bool made = now == changed;
        // SIGKILL allows no cutting back: bytes appended past the old end stay,
        // unused, while the header still names the old table.
        const bool oldWithLeftovers = Signal() == SIGKILL && Operation().inPlace && now &&
                                      now->size() > original.size() && now->starts_with(original);
        EXPECT_TRUE(old || made || oldWithLeftovers)
            << archive << " is " << Described(now) << ", neither the old " << Described(before)
            << " nor the new " << changed.size() << " bytes";

        ExpectBackupOfTheOriginal(archive);
        if (Operation().backup && !old && !oldWithLeftovers) {
            EXPECT_TRUE(fs::exists(BackupOf(archive)))
                << "the archive was changed before its backup was made";
        }
        if (Signal() != SIGKILL) {
            EXPECT_EQ(TemporariesBeside(archive), std::vector<std::string>{});
        }

        if (old || oldWithLeftovers || Operation().repeatable) {
            const RunResult again = RunShxtool(Arguments(), {.folder = run.Path()});
            ASSERT_EQ(again.status, 0) << ::testing::PrintToString(again);
            if (oldWithLeftovers) {
                const fs::path expected = run.Path() / "expected.PFF";
                WriteFileBytes(expected, changed);
                EXPECT_EQ(StoredEntries(archive), StoredEntries(expected));
            } else {
                EXPECT_TRUE(ReadFileBytes(archive) == changed)
                    << "run again, the archive is not the one the command makes";
            }
            if (Operation().backup) {
                EXPECT_TRUE(BytesIfThere(BackupOf(archive)) == original);
            }
            ExpectBackupOfTheOriginal(archive);
        }
        EXPECT_EQ(TemporariesBeside(archive), std::vector<std::string>{});
    }

    void ExpectBackupOfTheOriginal(const fs::path& archive) const {
        const fs::path backup = BackupOf(archive);
        if (!fs::exists(fs::symlink_status(backup)))
            return;
        EXPECT_TRUE(Operation().backup) << "a command that keeps no backup made " << backup;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(backup)));
        EXPECT_TRUE(ReadFileBytes(backup) == original) << backup << " is not the archive as it was";
        EXPECT_EQ(BackupSharingTheArchive(archive), "");
    }

    ChangeSources sources;
    const std::string original = ArchiveToChange();
};

TEST_P(KilledChanges, LeaveTheOldOrTheNewArchiveAndTheBackupApart) {
    if (const std::string why = WhyNoProcessCanBeFollowed(); !why.empty())
        GTEST_SKIP() << why;
    const auto [changed, changes] = RunWhole();
    ASSERT_GT(changes, 0u);
    for (const size_t moment : EndingMoments(changes, Signal())) {
        SCOPED_TRACE("ended at change " + std::to_string(moment) + " of " +
                     std::to_string(changes));
        ASSERT_NO_FATAL_FAILURE(EndAt(moment, changed));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledChanges,
                         ::testing::Combine(::testing::ValuesIn(KilledOperations),
                                            ::testing::ValuesIn(Endings)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).title) +
                                    std::get<1>(info.param).title;
                         });

// --- Ended in the middle of an extraction ---------------------------------

// Small entries, which extraction writes in place, beside large ones.
PffWriter ArchiveToExtract() {
    return PffWriter()
        .Add("TINY.DAT", Patterned(4 * KiB, 11))
        .Add("SMALL.DAT", Patterned(300 * KiB, 12))
        .Add("ALMOST.DAT", Patterned(SmallFileMost - 1, 13))
        .Add("LIMIT.DAT", Patterned(SmallFileMost, 14))
        .Add("LARGE.DAT", Patterned(SmallFileMost + 1, 15))
        .Add("HUGE.DAT", Patterned(3 * MiB, 16));
}

struct ExtractionStart {
    const char* title;
    bool replacing; // a file of each entry's name is there before
};

void PrintTo(const ExtractionStart& c, std::ostream* os) {
    *os << c.title;
}

using KilledExtractionCase = std::tuple<ExtractionStart, Ending>;

const ExtractionStart ExtractionStarts[] = {{"NewFiles", false}, {"ReplacingFiles", true}};

std::string OldContentOf(const std::string& name) {
    return "the old content of " + name;
}

class KilledExtraction : public ::testing::TestWithParam<KilledExtractionCase> {
protected:
    void SetUp() override {
        const PffWriter writer = ArchiveToExtract();
        archive = writer.Build();
        WriteFileBytes(game.Path() / "SHvg.PFF", archive);
        for (const PffEntry& entry : writer.Entries())
            entries[entry.name] = entry.data;
    }
    bool Replacing() const { return std::get<0>(GetParam()).replacing; }
    int Signal() const { return std::get<1>(GetParam()).signal; }
    std::vector<std::string> Arguments(const fs::path& out) const {
        return {"extract", "SHvg.PFF", "-o", out.string()};
    }
    void Prepare(const fs::path& out) const {
        if (Replacing())
            for (const auto& [name, bytes] : entries)
                WriteFileBytes(out / name, OldContentOf(name));
    }

    size_t CountChanges() {
        TempDir out;
        Prepare(out.Path());
        TracedShxtool traced(Arguments(out.Path()), game.Path());
        size_t changes = 0;
        while (traced.RunToNextChange())
            ++changes;
        const RunResult whole = traced.Result();
        EXPECT_EQ(whole.status, 0) << ::testing::PrintToString(whole);
        ExpectEveryEntryWhole(out.Path());
        return changes;
    }

    void ExpectEveryEntryWhole(const fs::path& out) const {
        std::set<std::string> expected;
        for (const auto& [name, bytes] : entries) {
            expected.insert(name);
            EXPECT_TRUE(BytesIfThere(out / name) == bytes) << name << " is not the entry's bytes";
        }
        EXPECT_EQ(NamesIn(out), expected);
    }

    // The entry whose temporary file name is (".NAME.part-XXXXXXXX"), or "".
    std::string TemporaryOf(const std::string& name) const {
        const size_t part = name.rfind(".part-");
        if (!name.starts_with(".") || part == std::string::npos ||
            name.size() != part + std::string(".part-").size() + 8)
            return "";
        const std::string entry = name.substr(1, part - 1);
        return entries.contains(entry) ? entry : "";
    }

    // What is wrong with a file that the end left in the folder, or "".
    std::string ProblemWith(const std::string& name, const std::string& bytes) const {
        const auto entry = entries.find(name);
        if (entry == entries.end()) {
            // An end that no handler sees may come between the complete
            // file's temporary name and its rename; the next run removes it.
            if (!TemporaryOf(name).empty())
                return Signal() == SIGKILL ? "" : "a temporary file left behind";
            return "left behind";
        }
        if (bytes == entry->second)
            return "";
        if (Replacing())
            return bytes == OldContentOf(name) ? "" : "neither the old file nor the entry";
        if (Signal() == SIGKILL && entry->second.size() <= SmallFileMost &&
            entry->second.starts_with(bytes))
            return ""; // a small new file written in place, cut by an end no handler sees
        return bytes.empty() ? "empty"
                             : "part-written (" + std::to_string(bytes.size()) + " of " +
                                   std::to_string(entry->second.size()) + " bytes)";
    }

    void EndAt(size_t moment) {
        TempDir out;
        Prepare(out.Path());
        TracedShxtool traced(Arguments(out.Path()), game.Path());
        bool reached = true;
        for (size_t change = 1; change <= moment && reached; ++change)
            reached = traced.RunToNextChange();
        traced.EndWith(Signal());
        const RunResult ended = traced.Result();
        if (reached) {
            EXPECT_EQ(ended.signal, Signal()) << ::testing::PrintToString(ended);
        } else {
            EXPECT_EQ(ended.status, 0) << ::testing::PrintToString(ended);
        }
        for (const std::string& name : NamesIn(out.Path())) {
            EXPECT_EQ(ProblemWith(name, ReadFileBytes(out.Path() / name)), "") << name;
        }
        EXPECT_TRUE(ReadFileBytes(game.Path() / "SHvg.PFF") == archive) << "the archive changed";

        const RunResult again = RunShxtool(Arguments(out.Path()), {.folder = game.Path()});
        ASSERT_EQ(again.status, 0) << ::testing::PrintToString(again);
        ExpectEveryEntryWhole(out.Path());
        EXPECT_EQ(TemporariesBeside(game.Path() / "SHvg.PFF"), std::vector<std::string>{});
    }

    TempDir game;
    std::string archive;
    std::map<std::string, std::string> entries; // by name
};

TEST_P(KilledExtraction, LeavesEveryFileWholeOldOrAbsent) {
    if (const std::string why = WhyNoProcessCanBeFollowed(); !why.empty())
        GTEST_SKIP() << why;
    const size_t changes = CountChanges();
    ASSERT_GT(changes, 0u);
    for (const size_t moment : EndingMoments(changes, Signal())) {
        SCOPED_TRACE("ended at change " + std::to_string(moment) + " of " +
                     std::to_string(changes));
        ASSERT_NO_FATAL_FAILURE(EndAt(moment));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledExtraction,
                         ::testing::Combine(::testing::ValuesIn(ExtractionStarts),
                                            ::testing::ValuesIn(Endings)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).title) +
                                    std::get<1>(info.param).title;
                         });

// --- A writer held back while another program replaces the archive --------

// Three records: an entry, empty space, an entry; the files beside it in
// files/ hold the same bytes, for create to make the archive again.
class WritingBesideReplacement : public ::testing::Test {
protected:
    void SetUp() override {
        PffWriter()
            .Add("KEEP.DAT", "keep these bytes")
            .Add("", "empty space", 1)
            .Add("OTHER.DAT", "other bytes")
            .WriteTo(Archive());
        fs::create_directory(dir.Path() / "files");
        WriteFileBytes(dir.Path() / "files" / "KEEP.DAT", "keep these bytes");
        WriteFileBytes(dir.Path() / "files" / "OTHER.DAT", "other bytes");
        WriteFileBytes(dir.Path() / "files" / "Y.DAT", "the held-back writer's bytes");
    }
    fs::path Archive() const { return dir.Path() / "SHvg.PFF"; }

    TempDir dir;
};

struct HeldBackWriter {
    const char* title;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> entries; // the archive's ordinary entries afterwards
};

struct Replacement {
    const char* title;
    std::vector<std::string> arguments;
    bool keepsBackup; // makes ARCHIVE.bak itself
};

void PrintTo(const HeldBackWriter& c, std::ostream* os) {
    *os << c.title;
}

void PrintTo(const Replacement& c, std::ostream* os) {
    *os << c.title;
}

const HeldBackWriter HeldBackWriters[] = {
    {"Add",
     {"add", "SHvg.PFF", "files/Y.DAT"},
     {{"KEEP.DAT", "keep these bytes"},
      {"OTHER.DAT", "other bytes"},
      {"Y.DAT", "the held-back writer's bytes"}}},
    {"Replace",
     {"replace", "SHvg.PFF", "KEEP.DAT", "files/Y.DAT"},
     {{"KEEP.DAT", "the held-back writer's bytes"}, {"OTHER.DAT", "other bytes"}}},
    {"Rename",
     {"rename", "SHvg.PFF", "KEEP.DAT", "RENAMED.DAT"},
     {{"RENAMED.DAT", "keep these bytes"}, {"OTHER.DAT", "other bytes"}}},
    {"Remove", {"remove", "SHvg.PFF", "OTHER.DAT"}, {{"KEEP.DAT", "keep these bytes"}}},
};

const Replacement Replacements[] = {
    {"Compact", {"compact", "SHvg.PFF"}, true},
    {"CreateOverIt", {"create", "SHvg.PFF", "files/KEEP.DAT", "files/OTHER.DAT", "-f"}, false},
};

class HeldBackWriterDuringReplacement
    : public WritingBesideReplacement,
      public ::testing::WithParamInterface<std::tuple<HeldBackWriter, Replacement>> {};

// The writer has opened the archive and not yet locked it when the other
// program writes the archive anew and renames the new file over it: the
// file the writer opened has no name any more. The writer must notice and
// open the archive that the name reaches, and make its change there.
TEST_P(HeldBackWriterDuringReplacement, PutsItsChangeIntoTheArchiveTheNameReaches) {
    const auto& [writerCase, replacement] = GetParam();
    const std::string original = ReadFileBytes(Archive());
    TracedShxtool writer(writerCase.arguments, dir.Path());
    if (std::string why; !writer.Started(&why))
        GTEST_SKIP() << why;
    const std::string archivePath = fs::canonical(Archive()).string();
    const bool heldBeforeItsLock = writer.RunTo([&](const SystemCall& call) {
        return call.number == SYS_flock &&
               PathOfDescriptor(writer.Pid(), static_cast<int>(call.arguments[0])) == archivePath;
    });
    ASSERT_TRUE(heldBeforeItsLock) << ::testing::PrintToString(writer.Result());

    const RunResult replaced = RunShxtool(replacement.arguments, {.folder = dir.Path()});
    ASSERT_EQ(replaced.status, 0) << ::testing::PrintToString(replaced);
    const std::string afterReplacement = ReadFileBytes(Archive());
    writer.Release();

    const RunResult written = writer.Result();
    EXPECT_EQ(written.status, 0) << ::testing::PrintToString(written);
    EXPECT_EQ(OrdinaryEntries(Archive()), writerCase.entries);
    // The backup is the archive before the first change: the replacement's
    // own, or, where it keeps none, the one the writer made of its result.
    EXPECT_TRUE(BytesIfThere(BackupOf(Archive())) ==
                (replacement.keepsBackup ? original : afterReplacement));
}

INSTANTIATE_TEST_SUITE_P(Races, HeldBackWriterDuringReplacement,
                         ::testing::Combine(::testing::ValuesIn(HeldBackWriters),
                                            ::testing::ValuesIn(Replacements)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).title) + "During" +
                                    std::get<1>(info.param).title;
                         });

// Compacts and adds started side by side, the adds at moments spread over
// the compact's run: each add that says it added its entry has it in the
// archive that the name reaches; the others were refused as a whole.
TEST_F(WritingBesideReplacement, NoAddReportedDoneIsLostToACompactBesideIt) {
    PffWriter()
        .Add("KEEP.DAT", Patterned(4 * MiB, 21))
        .Add("", Patterned(MiB, 22), 1)
        .WriteTo(Archive());
    const std::vector<std::string> compact = {"compact", "SHvg.PFF", "--no-backup"};
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(RunShxtool(compact, {.folder = dir.Path()}).status, 0);
    const auto compactTakes = std::chrono::steady_clock::now() - started;

    std::vector<std::string> reported;
    constexpr int Rounds = 20;
    for (int round = 0; round <= Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string name = "Y" + std::to_string(round) + ".DAT";
        WriteFileBytes(dir.Path() / "files" / name, "added in round " + std::to_string(round));
        RunResult compacted;
        // The last round adds after the compact, so that one add at least
        // is sure to be made.
        const bool sideBySide = round < Rounds;
        std::thread compacting([&] { compacted = RunShxtool(compact, {.folder = dir.Path()}); });
        if (sideBySide)
            std::this_thread::sleep_for(compactTakes * round / Rounds);
        else
            compacting.join();
        const RunResult added =
            RunShxtool({"add", "SHvg.PFF", "files/" + name, "--no-backup"}, {.folder = dir.Path()});
        if (sideBySide)
            compacting.join();
        EXPECT_TRUE(compacted.status == 0 || compacted.status == 1)
            << ::testing::PrintToString(compacted);
        EXPECT_TRUE(added.status == 0 || added.status == 1) << ::testing::PrintToString(added);
        if (added.status == 0)
            reported.push_back(name);
        const std::map<std::string, std::string> now = OrdinaryEntries(Archive());
        for (const std::string& done : reported)
            EXPECT_TRUE(now.contains(done)) << done << " was reported added, and is not there";
    }
    EXPECT_FALSE(reported.empty());
}

// compact keeps the old file's bytes in a backup of its own: the old file,
// which a program may still hold, is never the backup.
TEST_F(WritingBesideReplacement, CompactsBackupIsACopyNotTheReplacedFile) {
    const std::string original = ReadFileBytes(Archive());
    const int held = ::open(Archive().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct stat old {};
    ASSERT_EQ(::fstat(held, &old), 0);
    const RunResult compacted = RunShxtool({"compact", "SHvg.PFF"}, {.folder = dir.Path()});
    ASSERT_EQ(compacted.status, 0) << ::testing::PrintToString(compacted);
    const auto backup = StatIfThere(BackupOf(Archive()));
    ASSERT_TRUE(backup);
    EXPECT_FALSE(SameFile(old, *backup)) << "the backup is the replaced file itself";
    EXPECT_EQ(ReadFileBytes(BackupOf(Archive())), original);
    ::close(held);
}

// --- A symbolic link to the archive ---------------------------------------

struct ThroughALink {
    const char* title;
    std::vector<std::string> arguments; // the archive as game/SHvg.PFF
    bool backup;
};

void PrintTo(const ThroughALink& c, std::ostream* os) {
    *os << c.title;
}

class SymlinkedArchive : public ::testing::TestWithParam<ThroughALink> {
protected:
    // game/SHvg.PFF -> ../shared/SHvg.PFF, with empty space to compact away.
    void LayOut(const fs::path& root, bool linked) const {
        fs::create_directories(root / "game");
        fs::create_directories(root / "shared");
        fs::create_directories(root / "files");
        WriteFileBytes(root / "files" / "Y.DAT", "new entry");
        const fs::path where = linked ? root / "shared" / "SHvg.PFF" : root / "game" / "SHvg.PFF";
        WriteFileBytes(where, original);
        if (linked)
            fs::create_symlink("../shared/SHvg.PFF", root / "game" / "SHvg.PFF");
    }

    const std::string original = PffWriter()
                                     .Add("KEEP.DAT", "keep")
                                     .Add("", "empty space", 1)
                                     .Add("OTHER.DAT", "other")
                                     .Build();
};

TEST_P(SymlinkedArchive, ChangesTheLinksTargetAndKeepsTheLink) {
    TempDir plain;
    LayOut(plain.Path(), false);
    const RunResult reference = RunShxtool(GetParam().arguments, {.folder = plain.Path()});
    ASSERT_EQ(reference.status, 0) << ::testing::PrintToString(reference);
    const std::string expected = ReadFileBytes(plain.Path() / "game" / "SHvg.PFF");

    TempDir dir;
    LayOut(dir.Path(), true);
    const RunResult result = RunShxtool(GetParam().arguments, {.folder = dir.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    const fs::path link = dir.Path() / "game" / "SHvg.PFF";
    const fs::path target = dir.Path() / "shared" / "SHvg.PFF";
    ASSERT_TRUE(fs::is_symlink(link)) << "the link was replaced by a file";
    EXPECT_EQ(fs::read_symlink(link), "../shared/SHvg.PFF");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_TRUE(ReadFileBytes(target) == expected);
    EXPECT_EQ(NamesIn(dir.Path() / "game"), std::set<std::string>{"SHvg.PFF"});
    if (GetParam().backup) {
        EXPECT_EQ(NamesIn(dir.Path() / "shared"),
                  (std::set<std::string>{"SHvg.PFF", "SHvg.PFF.bak"}));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(BackupOf(target))))
            << "the backup is not a file of its own";
        EXPECT_EQ(BytesIfThere(BackupOf(target)), original);
    } else {
        EXPECT_EQ(NamesIn(dir.Path() / "shared"), std::set<std::string>{"SHvg.PFF"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SymlinkedArchive,
    ::testing::Values(ThroughALink{"Compact", {"compact", "game/SHvg.PFF"}, true},
                      ThroughALink{
                          "CreateOverIt", {"create", "game/SHvg.PFF", "files/Y.DAT", "-f"}, false},
                      ThroughALink{"Add", {"add", "game/SHvg.PFF", "files/Y.DAT"}, true}),
    [](const auto& info) { return std::string(info.param.title); });

// --- Owner, group and mode -------------------------------------------------

struct KeptAttributes {
    const char* title;
    std::vector<std::string> arguments;
    bool backup; // makes SHvg.PFF.bak, which keeps them too
};

void PrintTo(const KeptAttributes& c, std::ostream* os) {
    *os << c.title;
}

const KeptAttributes AttributeKeepers[] = {
    {"Compact", {"compact", "SHvg.PFF"}, true},
    {"CreateOverIt", {"create", "SHvg.PFF", "Y.DAT", "-f"}, false},
    {"Add", {"add", "SHvg.PFF", "Y.DAT"}, true},
};

// A folder with an archive (with empty space) and a file to add.
void LayOutArchiveAndFile(const fs::path& folder) {
    PffWriter().Add("KEEP.DAT", "keep").Add("", "empty", 1).WriteTo(folder / "SHvg.PFF");
    WriteFileBytes(folder / "Y.DAT", "new entry");
}

class OwnerKept : public ::testing::TestWithParam<KeptAttributes> {};

TEST_P(OwnerKept, ByTheArchiveAndItsBackupWhenRootWritesIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    constexpr uid_t Owner = 65534;
    constexpr gid_t Group = 65534;
    TempDir dir;
    LayOutArchiveAndFile(dir.Path());
    const fs::path archive = dir.Path() / "SHvg.PFF";
    ASSERT_EQ(::chown(archive.c_str(), Owner, Group), 0);
    ASSERT_EQ(::chmod(archive.c_str(), 0640), 0);

    const RunResult result = RunShxtool(GetParam().arguments, {.folder = dir.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    std::vector<fs::path> kept = {archive};
    if (GetParam().backup)
        kept.push_back(BackupOf(archive));
    for (const fs::path& file : kept) {
        const auto info = StatIfThere(file);
        ASSERT_TRUE(info) << file;
        EXPECT_EQ(info->st_uid, Owner) << file;
        EXPECT_EQ(info->st_gid, Group) << file;
        EXPECT_EQ(info->st_mode & 07777, 0640u) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, OwnerKept, ::testing::ValuesIn(AttributeKeepers),
                         [](const auto& info) { return std::string(info.param.title); });

// The process's file mode creation mask, set while it lives; the programs it
// starts inherit it.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : before_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(before_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t before_;
};

struct BackupModeCase {
    const char* title;
    mode_t mode;
    mode_t umask;
    std::vector<std::string> arguments;
};

void PrintTo(const BackupModeCase& c, std::ostream* os) {
    *os << c.title;
}

class BackupMode : public ::testing::TestWithParam<BackupModeCase> {};

// The backup holds what the archive holds: whoever may not read the
// archive may not read its backup either, whatever the mask.
TEST_P(BackupMode, IsTheArchivesMode) {
    const BackupModeCase& c = GetParam();
    TempDir dir;
    LayOutArchiveAndFile(dir.Path());
    const fs::path archive = dir.Path() / "SHvg.PFF";
    ASSERT_EQ(::chmod(archive.c_str(), c.mode), 0);
    const ScopedUmask mask(c.umask);
    const RunResult result = RunShxtool(c.arguments, {.folder = dir.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    for (const fs::path& file : {archive, BackupOf(archive)}) {
        const auto info = StatIfThere(file);
        ASSERT_TRUE(info) << file;
        EXPECT_EQ(info->st_mode & 07777, c.mode) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BackupMode,
    ::testing::Values(BackupModeCase{"PrivateArchiveAdd", 0600, 022, {"add", "SHvg.PFF", "Y.DAT"}},
                      BackupModeCase{"PrivateArchiveCompact", 0600, 022, {"compact", "SHvg.PFF"}},
                      BackupModeCase{"GroupArchiveAdd", 0640, 022, {"add", "SHvg.PFF", "Y.DAT"}},
                      BackupModeCase{"GroupArchiveCompact", 0640, 022, {"compact", "SHvg.PFF"}},
                      BackupModeCase{
                          "OpenArchiveUnderAStrictMask", 0644, 077, {"add", "SHvg.PFF", "Y.DAT"}}),
    [](const auto& info) { return std::string(info.param.title); });

// --- Sources that are not regular files -----------------------------------

struct NotAFileCase {
    const char* title;
    std::vector<std::string> arguments;
    const char* source; // as given
    const char* made;   // the archive a create would make, else nullptr
};

void PrintTo(const NotAFileCase& c, std::ostream* os) {
    *os << c.title;
}

class SourceNotAFile : public ::testing::TestWithParam<NotAFileCase> {
protected:
    void SetUp() override {
        PffWriter().Add("KEEP.DAT", "keep").WriteTo(dir.Path() / "SHvg.PFF");
        ASSERT_EQ(::mkfifo((dir.Path() / "fifo").c_str(), 0644), 0);
        fs::create_directory(dir.Path() / "folder");
    }
    TempDir dir;
};

TEST_P(SourceNotAFile, IsRefusedAtOnceByName) {
    const NotAFileCase& c = GetParam();
    const std::string before = ReadFileBytes(dir.Path() / "SHvg.PFF");
    const RunResult result =
        RunShxtool(c.arguments, {.folder = dir.Path(), .timeout = std::chrono::seconds(20)});
    ASSERT_FALSE(result.timedOut) << "waited on " << c.source;
    EXPECT_EQ(result.status, 1) << ::testing::PrintToString(result);
    EXPECT_NE(result.err.find(std::string("\"") + c.source + "\""), std::string::npos)
        << result.err;
    EXPECT_TRUE(result.err.starts_with("shxtool: ")) << result.err;
    EXPECT_EQ(ReadFileBytes(dir.Path() / "SHvg.PFF"), before);
    EXPECT_FALSE(fs::exists(dir.Path() / "SHvg.PFF.bak"));
    if (c.made) {
        EXPECT_FALSE(fs::exists(dir.Path() / c.made));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SourceNotAFile,
    ::testing::Values(
        NotAFileCase{"AddFifo", {"add", "SHvg.PFF", "fifo"}, "fifo", nullptr},
        NotAFileCase{"AddFolder", {"add", "SHvg.PFF", "folder"}, "folder", nullptr},
        NotAFileCase{"AddDevice", {"add", "SHvg.PFF", "/dev/null"}, "/dev/null", nullptr},
        NotAFileCase{
            "ReplaceFromFifo", {"replace", "SHvg.PFF", "KEEP.DAT", "fifo"}, "fifo", nullptr},
        NotAFileCase{"CreateFromFifo", {"create", "NEW.PFF", "fifo"}, "fifo", "NEW.PFF"}),
    [](const auto& info) { return std::string(info.param.title); });

// --- Many files in one change ---------------------------------------------

// The soft limit of open files, set while it lives; the programs it starts
// inherit it.
class ScopedOpenFileLimit {
public:
    explicit ScopedOpenFileLimit(rlim_t soft) {
        if (::getrlimit(RLIMIT_NOFILE, &before_) != 0)
            return;
        rlimit lowered = before_;
        lowered.rlim_cur = std::min(soft, before_.rlim_max);
        set_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~ScopedOpenFileLimit() {
        if (set_)
            ::setrlimit(RLIMIT_NOFILE, &before_);
    }
    ScopedOpenFileLimit(const ScopedOpenFileLimit&) = delete;
    ScopedOpenFileLimit& operator=(const ScopedOpenFileLimit&) = delete;
    bool Set() const { return set_; }

private:
    rlimit before_{};
    bool set_ = false;
};

class ManyFilesInOneChange : public ::testing::Test {
protected:
    static constexpr int Count = 2000;

    void SetUp() override {
        fs::create_directory(dir.Path() / "files");
        for (int i = 1; i <= Count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%04d.DAT", i);
            names.push_back(name);
            WriteFileBytes(dir.Path() / "files" / name, std::string("bytes of ") + name);
            arguments.push_back("files/" + names.back());
        }
    }
    // Under the soft limit most systems start programs with, far below the
    // number of files.
    RunResult RunUnderTheDefaultLimit(std::vector<std::string> command) const {
        command.insert(command.end(), arguments.begin(), arguments.end());
        const ScopedOpenFileLimit limit(1024);
        EXPECT_TRUE(limit.Set()) << "the open-file limit could not be lowered";
        return RunShxtool(command, {.folder = dir.Path()});
    }
    void ExpectEveryFileIn(const fs::path& archive, std::vector<std::string> before) const {
        std::vector<std::string> expected = std::move(before);
        expected.insert(expected.end(), names.begin(), names.end());
        std::vector<std::string> stored;
        for (const StoredEntry& entry : StoredEntries(archive)) {
            stored.push_back(entry.name);
            if (entry.name.starts_with("F")) {
                EXPECT_EQ(entry.bytes, "bytes of " + entry.name);
            }
        }
        EXPECT_EQ(stored, expected);
    }

    TempDir dir;
    std::vector<std::string> names;
    std::vector<std::string> arguments;
};

TEST_F(ManyFilesInOneChange, AddTakesThemAllUnderTheOpenFileLimit) {
    PffWriter().Add("KEEP.DAT", "keep").WriteTo(dir.Path() / "SHvg.PFF");
    const RunResult result = RunUnderTheDefaultLimit({"add", "SHvg.PFF", "-q"});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    ExpectEveryFileIn(dir.Path() / "SHvg.PFF", {"KEEP.DAT"});
}

TEST_F(ManyFilesInOneChange, CreateTakesThemAllUnderTheOpenFileLimit) {
    const RunResult result = RunUnderTheDefaultLimit({"create", "NEW.PFF", "-q"});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    ExpectEveryFileIn(dir.Path() / "NEW.PFF", {});
}

// --- A damaged archive ----------------------------------------------------

struct Damage {
    const char* title;
    std::function<std::string()> archive; // GOOD.DAT, BAD.DAT, OTHER.DAT
    const char* kind;                     // as check --json names the finding
    std::string finding;                  // as check words it
};

struct RefusedChange {
    const char* title;
    std::vector<std::string> arguments;
};

void PrintTo(const Damage& c, std::ostream* os) {
    *os << c.title;
}

void PrintTo(const RefusedChange& c, std::ostream* os) {
    *os << c.title;
}

// Three records after the header; BAD.DAT lies where badOffset and badSize
// put it, the others after the table.
std::string ThreeRecords(uint32_t badOffset, uint32_t badSize) {
    const uint32_t dataStart = 20 + 3 * 36;
    return PffHeader(3, 20) + PffRecord(0, dataStart, 4, 0, "GOOD.DAT") +
           PffRecord(0, badOffset, badSize, 0, "BAD.DAT") +
           PffRecord(0, dataStart + 4, 5, 0, "OTHER.DAT") + "goodother";
}

const Damage Damages[] = {
    {"PastTheEnd", [] { return ThreeRecords(130, 1000); }, "past-end-of-file",
     "its 1000 bytes at offset 130 run past the end of the file (137 bytes)"},
    {"OverTheHeader", [] { return ThreeRecords(4, 10); }, "overlap",
     "its bytes overlap the archive's header"},
    {"OverTheTable", [] { return ThreeRecords(30, 10); }, "overlap", "its bytes overlap the table"},
};

const RefusedChange ChangesOfADamagedArchive[] = {
    {"Add", {"add", "SHvg.PFF", "NEW.DAT"}},
    {"Replace", {"replace", "SHvg.PFF", "GOOD.DAT", "NEW.DAT"}},
    {"Rename", {"rename", "SHvg.PFF", "GOOD.DAT", "G.DAT"}},
    {"Remove", {"remove", "SHvg.PFF", "OTHER.DAT"}},
};

class DamagedArchive : public ::testing::TestWithParam<std::tuple<Damage, RefusedChange>> {};

TEST_P(DamagedArchive, IsRefusedWithWhatCheckFinds) {
    const auto& [damage, change] = GetParam();
    TempDir dir;
    const fs::path archive = dir.Path() / "SHvg.PFF";
    const std::string before = damage.archive();
    WriteFileBytes(archive, before);
    WriteFileBytes(dir.Path() / "NEW.DAT", "new");

    // The finding, as check tells it.
    const RunResult checked = RunShxtool({"check", "SHvg.PFF", "--json"}, {.folder = dir.Path()});
    const auto document = nlohmann::json::parse(checked.out);
    bool found = false;
    for (const auto& finding : document["archives"][0]["findings"])
        found = found || (finding["kind"] == damage.kind && finding["name"] == "BAD.DAT" &&
                          finding["text"] == damage.finding);
    ASSERT_TRUE(found) << checked.out;

    const RunResult result = RunShxtool(change.arguments, {.folder = dir.Path()});
    EXPECT_EQ(result.status, 1) << ::testing::PrintToString(result);
    EXPECT_NE(result.err.find(damage.finding), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("shxtool check"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadFileBytes(archive), before);
    EXPECT_FALSE(fs::exists(BackupOf(archive)));
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedArchive,
                         ::testing::Combine(::testing::ValuesIn(Damages),
                                            ::testing::ValuesIn(ChangesOfADamagedArchive)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).title) +
                                    std::get<1>(info.param).title;
                         });

// --- Temporary files that a killed writer left ----------------------------

struct NextOperation {
    const char* title;
    std::vector<std::string> arguments;
};

void PrintTo(const NextOperation& c, std::ostream* os) {
    *os << c.title;
}

class LeftoverTemporary : public ::testing::TestWithParam<NextOperation> {
protected:
    void SetUp() override {
        LayOutArchiveAndFile(dir.Path());
        for (const char* name : {".SHvg.PFF.part-abcd1234", ".SHvg.PFF.bak.part-wxyz5678",
                                 ".SHvg.PFF.part-held0000", ".OTHER.PFF.part-abcd1234"})
            WriteFileBytes(dir.Path() / name, "part of a file a killed writer left");
    }
    TempDir dir;
};

TEST_P(LeftoverTemporary, IsRemovedByTheNextOperationUnlessAWriterHoldsIt) {
    const LockingProcess writer((dir.Path() / ".SHvg.PFF.part-held0000").string());
    ASSERT_TRUE(writer.Locked());
    const RunResult result = RunShxtool(GetParam().arguments, {.folder = dir.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_FALSE(fs::exists(dir.Path() / ".SHvg.PFF.part-abcd1234"));
    EXPECT_FALSE(fs::exists(dir.Path() / ".SHvg.PFF.bak.part-wxyz5678"))
        << "a part-written backup stays";
    EXPECT_TRUE(fs::exists(dir.Path() / ".SHvg.PFF.part-held0000"))
        << "the file of a writer at work was removed";
    EXPECT_TRUE(fs::exists(dir.Path() / ".OTHER.PFF.part-abcd1234"))
        << "another archive's temporary file was removed";
}

INSTANTIATE_TEST_SUITE_P(
    Operations, LeftoverTemporary,
    ::testing::Values(NextOperation{"Add", {"add", "SHvg.PFF", "Y.DAT"}},
                      NextOperation{"Replace", {"replace", "SHvg.PFF", "KEEP.DAT", "Y.DAT"}},
                      NextOperation{"Rename", {"rename", "SHvg.PFF", "KEEP.DAT", "K.DAT"}},
                      NextOperation{"Remove", {"remove", "SHvg.PFF", "KEEP.DAT"}},
                      NextOperation{"Compact", {"compact", "SHvg.PFF"}},
                      NextOperation{"CreateOverIt", {"create", "SHvg.PFF", "Y.DAT", "-f"}}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
