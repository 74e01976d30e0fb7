// Every archive change and extraction, failed, stopped and cut off from its
// power at each call that changes the disk in turn (crash_disk.h): whatever
// happens, each file is its old self or its new self, a reported success is
// on the disk for certain, a backup is a true copy, and the next run cleans
// up after one that was stopped.
#include "core/archive_edit.h"
#include "core/extraction.h"
#include "crash_disk.h"
#include "edit_fixtures.h"
#include "platform/file_calls.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace shx;
using namespace shx::crash;
using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

// Up to this size a new extracted file may be written in place; a larger
// one takes its name only when whole.
constexpr size_t LargestInPlaceFile = 1 << 20;

// The folders of one run: the archive's, the one extraction writes into,
// and the files that changes add (read only, not under test).
struct Folders {
    fs::path Work;
    fs::path Out;
    fs::path Sources;
    std::string In(const std::string& name) const { return (Work / name).string(); }
    std::string Source(const std::string& name) const { return (Sources / name).string(); }
};

struct RunResult {
    bool Ok = false;
    bool Warning = false; // made, but not promised to outlive a power cut
    std::string Message;
};

struct Operation {
    std::string Label;
    std::string Archive;    // its name in Work; none for extraction, which reads one from Sources
    bool Extracts = false;  // writes into Out, which is then the folder under test
    bool SameAgain = false; // run again over its own result, it gives that result again
    std::function<void(const Folders&)> Prepare;
    std::function<RunResult(const Folders&)> Run;
    bool UnnamedFiles = true; // false: on a file system that cannot make unnamed files
};

void PrintTo(const Operation& operation, std::ostream* os) {
    *os << operation.Label;
}

// The same operation on a file system without unnamed files, where every
// file is written under a temporary name first.
Operation WithoutUnnamedFiles(Operation operation) {
    operation.Label += "_WithoutUnnamedFiles";
    operation.UnnamedFiles = false;
    return operation;
}

// --- The operations ------------------------------------------------------------

const std::string& LargeSourceBytes() {
    static const std::string bytes = PatternBytes((1 << 20) + (300 << 10) + 7, 22);
    return bytes;
}

const char* const ExtractionArchive = "EXTRACT.PFF";

// The files there before an extraction, which it replaces, with their old
// bytes; a batch holds three of them (ExtractionBatch), so that the first
// three take their names in the middle of the run and the last at its end.
struct ReplacedFile {
    const char* Name;
    size_t OldSize;
    size_t NewSize;
    uint32_t Seed;
};
const ReplacedFile ReplacedFiles[] = {
    {"KEPT.TGA", 1800, 2500, 26},
    {"OLD1.WAV", 700, 1500, 29},
    {"OLD2.BMS", 3000, 900, 30},
    {"OLD3.JPG", 600, 1100, 31},
};
constexpr ReplacementLimits ExtractionBatch{.Files = 3};

std::string NewBytesOf(const ReplacedFile& file) {
    return PatternBytes(file.NewSize, file.Seed + 10);
}

// New files of each kind between the replaced ones, one of them after the
// batch that is placed in the middle.
std::string ExtractionArchiveBytes() {
    return PffWriter()
        .Add("SMALL.TXT", PatternBytes(5000, 27))
        .Add(ReplacedFiles[0].Name, NewBytesOf(ReplacedFiles[0]))
        .Add("LARGE.DAT", LargeSourceBytes())
        .Add(ReplacedFiles[1].Name, NewBytesOf(ReplacedFiles[1]))
        .Add(ReplacedFiles[2].Name, NewBytesOf(ReplacedFiles[2]))
        .Add("AFTER.PCX", PatternBytes(1300, 32))
        .Add(ReplacedFiles[3].Name, NewBytesOf(ReplacedFiles[3]))
        .Build();
}

void MakeSources(const fs::path& folder) {
    fs::create_directories(folder);
    WriteFileBytes(folder / "NEW.WAV", PatternBytes(2000, 21));
    WriteFileBytes(folder / "BIG.DAT", LargeSourceBytes());
    WriteFileBytes(folder / "PIC.TGA", PatternBytes(3000, 23));
    WriteFileBytes(folder / ExtractionArchive, ExtractionArchiveBytes());
}

EditSource FileSource(const Folders& folders, const std::string& name) {
    return {folders.Source(name), std::nullopt};
}

EditSource HeldBytes(std::string bytes) {
    return {"", std::move(bytes)};
}

RunResult FromReport(const EditReport& report) {
    RunResult result;
    result.Ok = report.Committed;
    result.Warning = !report.Warning.empty();
    result.Message = report.Warning;
    for (const EditResult& operation : report.Operations)
        if (operation.Outcome == EditOutcome::Refused)
            result.Message += "refused: " + operation.Reason + "; ";
    return result;
}

const char* const ArchiveName = "SHvg.PFF";

Operation Change(const std::string& label, bool backup,
                 std::function<std::vector<EditOperation>(const Folders&)> change) {
    return {
        .Label = label + (backup ? "_Backup" : "_NoBackup"),
        .Archive = ArchiveName,
        .Prepare =
            [](const Folders& folders) { EditSampleArchive().WriteTo(folders.In(ArchiveName)); },
        .Run =
            [backup, change](const Folders& folders) {
                return FromReport(
                    EditArchiveFile(folders.In(ArchiveName), change(folders), {.Backup = backup}));
            },
    };
}

Operation Compact(bool backup) {
    return {
        .Label = backup ? "Compact_Backup" : "Compact_NoBackup",
        .Archive = ArchiveName,
        .SameAgain = true,
        .Prepare =
            [](const Folders& folders) {
                WriteFileBytes(folders.In(ArchiveName), SharedBytesArchive());
            },
        .Run =
            [backup](const Folders& folders) {
                CompactArchive(folders.In(ArchiveName), {.Backup = backup});
                return RunResult{true, false, ""};
            },
    };
}

std::vector<EditOperation> NewArchiveEntries(const Folders& folders) {
    return {EditOperation::Add("", FileSource(folders, "NEW.WAV")),
            EditOperation::Add("T.TXT", HeldBytes(PatternBytes(800, 25))),
            EditOperation::Add("", FileSource(folders, "PIC.TGA"))};
}

Operation Create(bool overAnExistingFile) {
    const char* const name = "NEW.PFF";
    return {
        .Label = overAnExistingFile ? "Create_OverAnExistingFile" : "Create_New",
        .Archive = name,
        .SameAgain = overAnExistingFile,
        .Prepare =
            [overAnExistingFile, name](const Folders& folders) {
                if (overAnExistingFile)
                    EditSampleArchive().WriteTo(folders.In(name));
            },
        .Run =
            [overAnExistingFile, name](const Folders& folders) {
                return FromReport(CreateArchive(folders.In(name), NewArchiveEntries(folders),
                                                overAnExistingFile));
            },
    };
}

RunResult ExtractEveryEntry(const Folders& folders) {
    tPFFFile reader;
    reader.OpenForReading(folders.Source(ExtractionArchive));
    if (!reader.IsOpen())
        return {false, false, "cannot open the archive"};
    std::vector<EntryRef> entries;
    for (uint32_t i = 1; i <= reader.FatCount; ++i)
        entries.push_back({&reader, i, 1});
    ExtractionReport report;
    ExtractionHooks hooks;
    hooks.OnFailure = [](const ExtractedEntry&) { return true; };
    ExtractEntries(entries, folders.Out.string(), report, hooks, {}, ExtractionBatch);
    RunResult result;
    result.Ok = report.Failed == 0 && report.Files == entries.size();
    for (const ExtractedEntry& entry : report.Entries)
        if (entry.Outcome != ExtractionOutcome::Written)
            result.Message += entry.Name + ": " + entry.Reason + "; ";
    return result;
}

// New small files, a new file over 1 MiB, and files that are there already,
// replaced in two batches.
Operation Extract() {
    return {
        .Label = "Extract",
        .Extracts = true,
        .SameAgain = true,
        .Prepare =
            [](const Folders& folders) {
                for (const ReplacedFile& file : ReplacedFiles)
                    WriteFileBytes(folders.Out / file.Name, PatternBytes(file.OldSize, file.Seed));
            },
        .Run = ExtractEveryEntry,
    };
}

std::vector<Operation> AllOperations() {
    std::vector<Operation> operations;
    for (const bool backup : {true, false}) {
        operations.push_back(Change("Add", backup, [](const Folders& folders) {
            return std::vector{EditOperation::Add("NEW.WAV", FileSource(folders, "NEW.WAV")),
                               EditOperation::Add("", FileSource(folders, "BIG.DAT"))};
        }));
        operations.push_back(Change("Replace", backup, [](const Folders& folders) {
            return std::vector{EditOperation::Replace(3, FileSource(folders, "PIC.TGA"))};
        }));
        operations.push_back(Change("Rename", backup, [](const Folders&) {
            return std::vector{EditOperation::Rename(2, "RENAMED.WAV")};
        }));
        operations.push_back(Change("Remove", backup, [](const Folders&) {
            return std::vector{EditOperation::Remove(1)};
        }));
        operations.push_back(Change("Several", backup, [](const Folders& folders) {
            return std::vector{EditOperation::Add("S.WAV", HeldBytes(PatternBytes(1200, 24))),
                               EditOperation::Replace(1, FileSource(folders, "NEW.WAV")),
                               EditOperation::Rename(3, "R.TGA"), EditOperation::Remove(5)};
        }));
        operations.push_back(Compact(backup));
    }
    operations.push_back(Create(false));
    operations.push_back(Create(true));
    operations.push_back(Extract());
    // Where every file goes through a temporary name: one of each kind.
    for (const char* label :
         {"Replace_Backup", "Compact_Backup", "Create_OverAnExistingFile", "Extract"})
        for (const Operation& operation : std::vector(operations))
            if (operation.Label == label)
                operations.push_back(WithoutUnnamedFiles(operation));
    return operations;
}

// --- What is on a disk ---------------------------------------------------------

// The folders under test as the live disk or a power cut's state holds them.
struct View {
    std::vector<fs::path> Folders;
    // Which file a name reaches (equal for two names of one file), "" for none.
    std::function<std::string(size_t folder, const std::string& name)> Identity;

    std::optional<std::string> Bytes(size_t folder, const std::string& name) const {
        const fs::path path = Folders[folder] / name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return std::nullopt;
        return WholeFile(path);
    }
};

View LiveView(const std::vector<fs::path>& folders) {
    return {folders, [folders](size_t folder, const std::string& name) {
                struct stat info {};
                if (::lstat((folders[folder] / name).c_str(), &info) != 0)
                    return std::string();
                return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
            }};
}

View StateView(const std::vector<fs::path>& folders, const PowerCutState& state) {
    return {folders, [&state](size_t folder, const std::string& name) {
                const auto found = state.Folders[folder].find(name);
                return found == state.Folders[folder].end()
                           ? std::string()
                           : "file " + std::to_string(found->second.Id);
            }};
}

std::map<std::string, std::string> FilesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::directory_iterator(folder))
        if (item.is_regular_file() && !item.is_symlink())
            files[item.path().filename().string()] = WholeFile(item.path());
    return files;
}

std::optional<std::string> Find(const std::map<std::string, std::string>& files,
                                const std::string& name) {
    const auto found = files.find(name);
    return found == files.end() ? std::nullopt : std::optional(found->second);
}

bool IsTemporaryName(const std::string& name) {
    return name.starts_with('.') && name.find(".part-") != std::string::npos;
}

// --- What each file may be -----------------------------------------------------

enum class Role { Archive, Backup, ReplacedFile, NewSmallFile, NewLargeFile };

// A file that the operation may change, as it was before and as the run
// without faults left it.
struct Watch {
    size_t Folder = 0;
    std::string Name;
    Role Kind = Role::Archive;
    std::optional<std::string> Before;
    std::optional<std::string> After;
};

enum class Moment {
    AfterError,          // the operation reported a failure
    AfterSuccess,        // it reported success, promised to outlive a power cut
    AfterWarning,        // it reported success with a warning: made, not promised durable
    AfterCrash,          // its calls stopped reaching the disk at one call
    PowerCut,            // a state that a power cut leaves
    DurableAfterSuccess, // a power cut after a promised success, none of the pending changes
    AfterRerun,          // the operation ran again, without faults, after a crash
};

bool IsLive(Moment moment) {
    return moment != Moment::PowerCut && moment != Moment::DurableAfterSuccess;
}

bool MustBeNew(Moment moment) {
    return moment == Moment::AfterSuccess || moment == Moment::AfterWarning ||
           moment == Moment::DurableAfterSuccess || moment == Moment::AfterRerun;
}

std::string AfterWhat(Moment moment) {
    switch (moment) {
    case Moment::AfterSuccess:
        return "after a reported success";
    case Moment::AfterWarning:
        return "after a success with a warning";
    case Moment::DurableAfterSuccess:
        return "on the disk after a reported success (a power cut right after it)";
    case Moment::AfterRerun:
        return "after the run again";
    default:
        return "";
    }
}

struct Finding {
    std::string Check;
    std::string Detail;
};
using Findings = std::vector<Finding>;

std::string Shown(const std::optional<std::string>& seen, const std::optional<std::string>& before,
                  const std::optional<std::string>& after) {
    if (!seen)
        return "absent";
    if (seen == before)
        return "the old bytes";
    if (seen == after)
        return "the new bytes";
    const std::string size = std::to_string(seen->size());
    if (before && seen->size() > before->size() && seen->starts_with(*before))
        return "the old " + std::to_string(before->size()) + " bytes and " +
               std::to_string(seen->size() - before->size()) + " bytes after them";
    if (after && seen->size() < after->size() && after->starts_with(*seen))
        return "the first " + size + " of the new " + std::to_string(after->size()) + " bytes";
    return size + " bytes, neither the old " +
           (before ? std::to_string(before->size()) : std::string("(absent)")) + " nor the new " +
           (after ? std::to_string(after->size()) : std::string("(absent)"));
}

// The records of an archive's bytes as a fresh reader sees them, each with
// its bytes, but not where in the file they lie.
std::vector<SeenRecord> RecordsWherever(const std::string& bytes) {
    TempDir dir;
    const std::string path = dir.File("SEEN.PFF");
    WriteFileBytes(path, bytes);
    std::vector<SeenRecord> records = RecordsOf(path);
    for (SeenRecord& record : records)
        record.Offset = 0;
    return records;
}

// A change stopped before its commit by an end that no handler sees (a kill,
// a power cut) leaves the bytes it appended after the old end, which no
// table names: the archive reads exactly as before, and compact gives the
// space back. Only a failure that the program sees cuts the file back.
bool OldWithUnnamedBytesAfter(const std::optional<std::string>& seen,
                              const std::optional<std::string>& before) {
    return seen && before && seen->size() > before->size() && seen->starts_with(*before);
}

void CheckArchive(const Watch& archive, const View& view, Moment moment, Findings& findings) {
    const std::optional<std::string> seen = view.Bytes(archive.Folder, archive.Name);
    const std::string shown = Shown(seen, archive.Before, archive.After);
    if (moment == Moment::AfterRerun && seen && archive.After && seen != archive.After) {
        // Run again after such bytes, the change goes after them.
        if (RecordsWherever(*seen) != RecordsWherever(*archive.After))
            findings.push_back(
                {"the archive does not read as the new one " + AfterWhat(moment), shown});
        return;
    }
    if (MustBeNew(moment)) {
        if (seen != archive.After)
            findings.push_back({"the archive is not the new one " + AfterWhat(moment), shown});
        return;
    }
    if (seen == archive.Before || seen == archive.After)
        return;
    if (OldWithUnnamedBytesAfter(seen, archive.Before)) {
        if (moment == Moment::AfterError)
            findings.push_back({"a failure left bytes after the old end of the archive instead "
                                "of cutting it back",
                                shown});
    } else {
        findings.push_back({"the archive is neither the old nor the new one", shown});
    }
}

void CheckBackup(const Watch& backup, const Watch& archive, const View& view, Moment moment,
                 Findings& findings) {
    const std::optional<std::string> seen = view.Bytes(backup.Folder, backup.Name);
    if (seen && seen != archive.Before)
        findings.push_back({"the backup is not a byte-for-byte copy of the original archive",
                            Shown(seen, std::nullopt, archive.Before)});
    if (seen && view.Bytes(archive.Folder, archive.Name) &&
        view.Identity(backup.Folder, backup.Name) == view.Identity(archive.Folder, archive.Name))
        findings.push_back({"the backup and the archive are one file under two names",
                            view.Identity(backup.Folder, backup.Name)});
    if (IsLive(moment) && MustBeNew(moment) && seen.has_value() != backup.After.has_value())
        findings.push_back({seen ? "a backup was made though none was asked for"
                                 : "no backup " + AfterWhat(moment),
                            ""});
}

void CheckExtracted(const Watch& file, const View& view, Moment moment, Findings& findings) {
    const std::optional<std::string> seen = view.Bytes(file.Folder, file.Name);
    const std::string shown = file.Name + ": " + Shown(seen, file.Before, file.After);
    if (IsLive(moment) && MustBeNew(moment)) {
        if (seen != file.After)
            findings.push_back(
                {"an extracted file is not the new one " + AfterWhat(moment), shown});
        return;
    }
    if (file.Kind == Role::ReplacedFile) {
        if (seen != file.Before && seen != file.After)
            findings.push_back({"a replaced file is neither its old nor its new bytes", shown});
        return;
    }
    // A power cut may leave a new file empty or part-written.
    if (!IsLive(moment) || !seen || seen == file.After)
        return;
    if (moment == Moment::AfterCrash && file.Kind == Role::NewSmallFile &&
        file.After->starts_with(*seen))
        return;
    findings.push_back({file.Kind == Role::NewLargeFile
                            ? "a new file over 1 MiB is there but not whole"
                            : "a new file is there but not whole",
                        shown});
}

void CheckNoTemporaries(const View& view, Findings& findings) {
    for (const fs::path& folder : view.Folders)
        for (const auto& item : fs::directory_iterator(folder))
            if (IsTemporaryName(item.path().filename().string()))
                findings.push_back({"a temporary file is left", item.path().filename().string()});
}

void CheckAll(const std::vector<Watch>& watches, const View& view, Moment moment,
              Findings& findings) {
    // A backup is watched only beside an archive, which comes first.
    const Watch& archive = watches.front();
    for (const Watch& watch : watches) {
        switch (watch.Kind) {
        case Role::Archive:
            CheckArchive(watch, view, moment, findings);
            break;
        case Role::Backup:
            CheckBackup(watch, archive, view, moment, findings);
            break;
        default:
            CheckExtracted(watch, view, moment, findings);
            break;
        }
    }
    if (IsLive(moment) && moment != Moment::AfterCrash)
        CheckNoTemporaries(view, findings);
}

// --- Findings, summed up -------------------------------------------------------

std::string CallRanges(const std::set<size_t>& calls) {
    std::string text;
    for (auto it = calls.begin(); it != calls.end();) {
        const size_t first = *it;
        size_t last = first;
        while (++it != calls.end() && *it == last + 1)
            ++last;
        text += (text.empty() ? "" : ",") + std::to_string(first) +
                (last != first ? "-" + std::to_string(last) : std::string());
    }
    return text;
}

// Where a finding came from: the kind of run ("after a crash"), the call it stopped or failed
// at ("ENOSPC at WriteAt"), and for a power cut which pending changes the
// state holds.
struct Circumstance {
    std::string Run;
    std::string Call;
    std::string State;
};

std::string Joined(const std::set<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts)
        joined += (joined.empty() ? "" : " / ") + text;
    return joined;
}

// The findings of every run of an operation, one group for each check and
// kind of run, so that a fault met at many calls and in many states reads as
// one line.
class FailureLog {
public:
    void Add(const Finding& finding, const Circumstance& circumstance, size_t call,
             const std::string& where) {
        Group& group = groups_[finding.Check + " -- " + circumstance.Run];
        ++group.Count;
        group.Calls.insert(call);
        if (!circumstance.Call.empty())
            group.CallKinds.insert(circumstance.Call);
        if (!circumstance.State.empty())
            group.States.insert(circumstance.State);
        if (group.Example.empty())
            group.Example = "call " + std::to_string(call) +
                            (circumstance.Call.empty() ? "" : " (" + circumstance.Call + ")") +
                            (where.empty() ? "" : ", " + where) +
                            (finding.Detail.empty() ? "" : ": " + finding.Detail);
    }

    void Report(const std::string& operation) const {
        for (const auto& [key, group] : groups_)
            ADD_FAILURE() << operation << ": " << key << ": " << group.Count
                          << " time(s), at call(s) " << CallRanges(group.Calls)
                          << (group.CallKinds.empty() ? "" : " (" + Joined(group.CallKinds) + ")")
                          << (group.States.empty() ? "" : "; states: " + Joined(group.States))
                          << "\n    e.g. " << group.Example;
    }

private:
    struct Group {
        size_t Count = 0;
        std::set<size_t> Calls;
        std::set<std::string> CallKinds;
        std::set<std::string> States;
        std::string Example;
    };
    std::map<std::string, Group> groups_;
};

// --- The runs --------------------------------------------------------------------

class CrashSimulation : public ::testing::TestWithParam<Operation> {
protected:
    void SetUp() override { MakeSources(root.Path() / "sources"); }

    // Runs the operation once without faults: its calls, and what each file
    // becomes.
    std::vector<CallKind> RunWithoutFaults() {
        const Operation& operation = GetParam();
        const Folders folders = FreshFolders("expected");
        operation.Prepare(folders);
        const std::vector<std::map<std::string, std::string>> before = Contents(folders);
        CrashDisk disk(UnderTest(folders), Fault::Nothing(), GetParam().UnnamedFiles);
        const RunResult result = RunThrough(disk, folders);
        EXPECT_TRUE(result.Ok && !result.Warning) << result.Message;
        Findings findings;
        NoteDifferences(disk, findings);
        Record(findings, {"in the run without faults", "", ""}, 0, "");
        const std::vector<std::map<std::string, std::string>> after = Contents(folders);
        WatchFiles(before, after);
        cleanCalls = disk.Calls().size();
        return disk.Calls();
    }

    void RunWithError(size_t call, CallKind kind, int error) {
        const Folders folders = Prepared();
        CrashDisk disk(UnderTest(folders), Fault::ErrorAt(call, error), GetParam().UnnamedFiles);
        const RunResult result = RunThrough(disk, folders);
        Findings findings;
        if (OnlyRefusesTheKernelsCopy(kind, error) && !(result.Ok && !result.Warning))
            findings.push_back(
                {"the operation failed where only the kernel's copy was refused", result.Message});
        CheckAll(watches, LiveView(UnderTest(folders)), MomentOf(result), findings);
        NoteDifferences(disk, findings);
        const std::string where = ErrorName(error) + " at " + CallName(kind);
        Record(findings, {"after an injected error", where, ""}, call, "");
        // A success that a fallback reached must be on the disk all the same.
        if (result.Ok && !result.Warning) {
            ++statesMade;
            CheckState(disk.DurableState(), Moment::DurableAfterSuccess,
                       {"after a power cut right after a reported success", where, ""}, call);
        }
    }

    // Stops the calls at call (none when it is past the last one), then
    // checks the disk as the stop left it, every state that a power cut there
    // could leave, and the operation run again.
    void RunWithCrash(size_t call, const std::string& kind) {
        const Folders folders = Prepared();
        CrashDisk disk(UnderTest(folders), Fault::CrashAt(call), GetParam().UnnamedFiles);
        const RunResult result = RunThrough(disk, folders);
        const bool crashed = disk.FaultCame();
        Findings findings;
        if (!crashed && !result.Ok)
            findings.push_back({"the run without faults failed", result.Message});
        CheckAll(watches, LiveView(UnderTest(folders)),
                 crashed ? Moment::AfterCrash : MomentOf(result), findings);
        NoteDifferences(disk, findings);
        Record(findings, {crashed ? "after a crash" : "in the run without faults", kind, ""}, call,
               "");
        CheckPowerCuts(disk, call, kind, !crashed && result.Ok && !result.Warning);
        if (crashed)
            RunAgain(folders, call, kind);
    }

    void Report() {
        log.Report(GetParam().Label);
        std::cout << "[ crash simulation ] " << GetParam().Label << ": " << cleanCalls
                  << " calls without faults; " << runs << " runs of the operation making " << calls
                  << " calls; " << statesChecked << " power-cut states checked (" << statesMade
                  << " made, the rest repeats)" << std::endl;
    }

private:
    Folders FreshFolders(const std::string& name) {
        const fs::path base = root.Path() / name;
        fs::remove_all(base);
        Folders folders{base / "work", base / "out", root.Path() / "sources"};
        fs::create_directories(folders.Work);
        fs::create_directories(folders.Out);
        return folders;
    }

    Folders Prepared() {
        const Folders folders = FreshFolders("run");
        GetParam().Prepare(folders);
        return folders;
    }

    std::vector<fs::path> UnderTest(const Folders& folders) const {
        return {GetParam().Extracts ? folders.Out : folders.Work};
    }

    std::vector<std::map<std::string, std::string>> Contents(const Folders& folders) const {
        std::vector<std::map<std::string, std::string>> contents;
        for (const fs::path& folder : UnderTest(folders))
            contents.push_back(FilesIn(folder));
        return contents;
    }

    void WatchFiles(const std::vector<std::map<std::string, std::string>>& before,
                    const std::vector<std::map<std::string, std::string>>& after) {
        const Operation& operation = GetParam();
        if (!operation.Extracts) {
            const std::string backup = operation.Archive + ".bak";
            watches.push_back({0, operation.Archive, Role::Archive,
                               Find(before[0], operation.Archive),
                               Find(after[0], operation.Archive)});
            watches.push_back(
                {0, backup, Role::Backup, Find(before[0], backup), Find(after[0], backup)});
            ASSERT_TRUE(watches[0].After.has_value()) << "the run without faults left no archive";
            ASSERT_NE(watches[0].Before, watches[0].After) << "the run without faults did nothing";
            ASSERT_FALSE(watches[1].Before.has_value()) << "a backup was there before the run";
            return;
        }
        ASSERT_FALSE(after[0].empty()) << "the run without faults extracted nothing";
        for (const auto& [name, bytes] : after[0]) {
            const std::optional<std::string> old = Find(before[0], name);
            const Role role = old                                 ? Role::ReplacedFile
                              : bytes.size() > LargestInPlaceFile ? Role::NewLargeFile
                                                                  : Role::NewSmallFile;
            watches.push_back({0, name, role, old, bytes});
        }
    }

    RunResult RunThrough(CrashDisk& disk, const Folders& folders) {
        RunResult result;
        {
            const FileCallsReplaced replaced(disk);
            try {
                result = GetParam().Run(folders);
            } catch (const std::exception& error) {
                result = {false, false, error.what()};
            }
        }
        ++runs;
        calls += disk.Calls().size();
        return result;
    }

    static Moment MomentOf(const RunResult& result) {
        if (!result.Ok)
            return Moment::AfterError;
        return result.Warning ? Moment::AfterWarning : Moment::AfterSuccess;
    }

    void CheckPowerCuts(const CrashDisk& disk, size_t call, const std::string& kind,
                        bool successPromised) {
        statesMade += disk.ForEachPowerCutState([&](const PowerCutState& state) {
            const bool promised = successPromised && state.DurableOnly;
            CheckState(state, promised ? Moment::DurableAfterSuccess : Moment::PowerCut,
                       {successPromised ? "after a power cut right after a reported success"
                                        : "after a power cut",
                        kind.empty() ? "after the last call" : kind, state.Kind},
                       call);
        });
    }

    // Writes the state into folders of its own and checks them there.
    void CheckState(const PowerCutState& state, Moment moment, const Circumstance& circumstance,
                    size_t call) {
        const fs::path where = root.Path() / "state";
        fs::remove_all(where);
        const std::vector<fs::path> folders = Materialize(state, where);
        Findings findings;
        CheckAll(watches, StateView(folders, state), moment, findings);
        Record(findings, circumstance, call, state.Label);
        ++statesChecked;
        fs::remove_all(where);
    }

    // After a crash the next run cleans up; where the crash left the old
    // archive (perhaps with bytes after it that no table names), or where
    // the operation gives its result again over its own result, the run
    // again must give exactly the new files.
    void RunAgain(const Folders& folders, size_t call, const std::string& kind) {
        const bool mustGiveTheNewFiles = GetParam().SameAgain || CrashLeftTheOldArchive(folders);
        CrashDisk disk(UnderTest(folders), Fault::Nothing(), GetParam().UnnamedFiles);
        const RunResult result = RunThrough(disk, folders);
        Findings findings;
        const View view = LiveView(UnderTest(folders));
        if (mustGiveTheNewFiles) {
            if (!result.Ok || result.Warning)
                findings.push_back(
                    {"the run again after a crash did not go through", result.Message});
            CheckAll(watches, view, Moment::AfterRerun, findings);
        } else {
            CheckNoTemporaries(view, findings);
        }
        NoteDifferences(disk, findings);
        Record(findings, {"in the run again after a crash", kind, ""}, call, "");
    }

    // The archive as it was, or with bytes after it that its table does not
    // name: the change had not been made.
    bool CrashLeftTheOldArchive(const Folders& folders) const {
        const Watch& archive = watches.front();
        const std::optional<std::string> left =
            LiveView(UnderTest(folders)).Bytes(archive.Folder, archive.Name);
        return left == archive.Before ||
               (left && archive.Before && left->starts_with(*archive.Before));
    }

    static void NoteDifferences(const CrashDisk& disk, Findings& findings) {
        for (const std::string& difference : disk.DifferencesFromDisk())
            findings.push_back({"the disk changed outside shx::Files()", difference});
    }

    void Record(const Findings& findings, const Circumstance& circumstance, size_t call,
                const std::string& where) {
        for (const Finding& finding : findings)
            log.Add(finding, circumstance, call, where);
    }

    TempDir root;
    std::vector<Watch> watches;
    FailureLog log;
    size_t cleanCalls = 0;
    size_t runs = 0;
    size_t calls = 0;
    size_t statesMade = 0;
    size_t statesChecked = 0;
};

TEST_P(CrashSimulation, EachFileIsOldOrNewThroughEveryErrorCrashAndPowerCut) {
    const std::vector<CallKind> kinds = RunWithoutFaults();
    if (HasFatalFailure())
        return;
    for (size_t call = 0; call < kinds.size(); ++call)
        for (const int error : ErrorsOf(kinds[call]))
            RunWithError(call, kinds[call], error);
    for (size_t call = 0; call <= kinds.size(); ++call)
        RunWithCrash(call, call < kinds.size() ? CallName(kinds[call]) : "");
    Report();
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashSimulation, ::testing::ValuesIn(AllOperations()),
                         [](const auto& info) { return info.param.Label; });

} // namespace
