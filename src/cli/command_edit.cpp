// shxtool add, replace, rename, remove, create and compact: each one change,
// checked whole before anything is written. A typed NAME is the first
// ordinary entry of that name (ASCII case ignored, no wildcards); remove takes
// patterns, as list and extract do. Rows on standard output say what was
// done ("added NAME SIZE"), refusals go to standard error.
#include "cli/command_edit.h"

#include "cli/archive_opening.h"
#include "cli/command_options.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "core/archive_edit.h"
#include "core/typed_name.h"
#include "platform/ansi_text.h"
#include "platform/bytes.h"
#include "platform/file_output.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace shx::cli {

namespace {

const char* OperationWord(EditKind kind) {
    switch (kind) {
    case EditKind::Add:
        return "add";
    case EditKind::Replace:
        return "replace";
    case EditKind::Rename:
        return "rename";
    case EditKind::Remove:
        return "remove";
    }
    return "";
}

// What a done operation's row says it did.
const char* DoneWord(const EditResult& result) {
    switch (result.Kind) {
    case EditKind::Add:
        return result.Replaced ? "replaced" : "added";
    case EditKind::Replace:
        return "replaced";
    case EditKind::Rename:
        return "renamed";
    case EditKind::Remove:
        return "removed";
    }
    return "";
}

// Copies the four optional record words in the order status, attributes, gameAttr, spare; a word
// not given on the command line stays an empty optional, so the core chooses it.
RecordWords WordsOf(const ArchiveChangeOptions& options) {
    return {options.status, options.attributes, options.gameAttr, options.spare};
}

// Only the backup choice reaches the core, inverted from --no-backup, so the default run keeps a
// backup.
shx::EditOptions CoreOptions(const ArchiveChangeOptions& options) {
    shx::EditOptions core;
    core.Backup = !options.noBackup;
    return core;
}

// The first entry that holds a file and is named so, as typed (ASCII case
// ignored); raises CommandError when there is none.
uint32_t EntryNamed(const tBASEPFFFile& archive, const std::string& typed,
                    const std::string& path) {
    // The typed UTF-8 name is turned into ANSI before it is compared, and an index of zero counts
    // as no match, so zero is never returned from here.
    if (const uint32_t index = shx::EntryNamed(archive, Utf8ToAnsi(typed), NamedRecords::Files))
        return index;
    throw CommandError(typed + ": no such entry in " + path);
}

nlohmann::json ResultJson(const EditResult& result) {
    // A result counts as "refused" whenever its outcome is not Done; the keys that follow are
    // added only for the kinds that carry them, so one JSON shape serves every operation.
    nlohmann::json item = {{"operation", OperationWord(result.Kind)},
                           {"result", result.Outcome == EditOutcome::Done ? "done" : "refused"},
                           {"index", result.Index},
                           {"name", NameText(result.Name)}};
    if (result.Kind == EditKind::Rename)
        item["old_name"] = NameText(result.OldName);
    // size is present for every kind, rename and remove included, so readers of the JSON need not
    // test for it.
    item["size"] = result.Bytes;
    if (result.Kind == EditKind::Add)
        item["replaced"] = result.Replaced;
    if (result.Outcome == EditOutcome::Refused)
        item["reason"] = result.Reason;
    return item;
}

// An operation refused before the change could be worked out (no entry of
// the typed name, a pattern that matches nothing), as ResultJson gives it;
// its names are as typed.
nlohmann::json RefusedJson(EditKind kind, const std::string& name, const std::string& reason,
                           const std::string& oldName = {}) {
    // No entry was found, so index and size are zero; the key set is the same as ResultJson builds
    // for the same kind.
    nlohmann::json item = {
        {"operation", OperationWord(kind)}, {"result", "refused"}, {"index", 0}, {"name", name}};
    if (kind == EditKind::Rename)
        item["old_name"] = oldName;
    item["size"] = 0;
    if (kind == EditKind::Add)
        item["replaced"] = false;
    item["reason"] = reason;
    return item;
}

// Ends a change refused before it was worked out: with --json its document
// first, the archive (when open) as it stays; then message as the error.
[[noreturn]] void Refuse(const ArchiveChangeOptions& options, const tPFFFile* archive,
                         nlohmann::json operations, const std::string& message) {
    if (options.json) {
        // The archive counts as open only when the pointer is non-null and it has a stream; create
        // passes nullptr, so records, size and unused_bytes all come out as zero.
        const bool open = archive && archive->ArchiveStream();
        WriteJson(JsonDocument(
            {{"archive", options.archive},
             {"changed", false},
             {"backup", nullptr},
             {"operations", std::move(operations)},
             {"records", open ? archive->FatCount : 0},
             {"size", open ? static_cast<uint64_t>(archive->ArchiveStream()->Size()) : 0},
             {"unused_bytes", open ? UnusedBytes(*archive) : 0}}));
    }
    // The JSON document is written before the throw, so with --json both the document and the
    // error message appear.
    throw CommandError(message);
}

// Tells what the change did, or why it was refused; the exit status.
// unused tells the bytes that no record uses, for JSON and -v only (it reads
// the whole table).
int Tell(const std::string& path, const EditReport& report, const ArchiveChangeOptions& options,
         const std::function<uint64_t()>& unused) {
    // A change that was not committed still goes on to the JSON below, with changed false, and
    // returns ExitFailed; each refused operation is named first, then one line for the whole
    // archive.
    if (!report.Committed) {
        for (const EditResult& result : report.Operations)
            if (result.Outcome == EditOutcome::Refused)
                Complain(result.Reason);
        Complain("nothing was changed: " + path);
    }
    // A warning is told whether or not the change was committed.
    if (!report.Warning.empty())
        Complain(report.Warning);
    // With --json the document is written at any verbosity; unused() is called only here and on
    // -v, since it reads the whole table.
    if (options.json) {
        nlohmann::json operations = nlohmann::json::array();
        for (const EditResult& result : report.Operations)
            operations.push_back(ResultJson(result));
        WriteJson(JsonDocument(
            {{"archive", path},
             {"changed", report.Committed},
             {"backup", report.Backup.empty() ? nlohmann::json() : nlohmann::json(report.Backup)},
             {"operations", operations},
             {"records", report.Records},
             {"size", report.FileSize},
             {"unused_bytes", unused()}}));
    } else if (report.Committed && options.verbosity != Verbosity::Quiet) {
        // Text rows are written only for a committed change and not when quiet, so a refused
        // change writes nothing on standard output.
        RowWriter out;
        for (const EditResult& result : report.Operations) {
            out.Text(DoneWord(result));
            // A rename row reads "renamed OLD NEW"; every other row reads "WORD NAME SIZE", as
            // "added NAME 1234".
            if (result.Kind == EditKind::Rename)
                out.Text(NameText(result.OldName)).Text(NameText(result.Name));
            else
                out.Text(NameText(result.Name)).Text(std::to_string(result.Bytes));
            out.EndRow();
        }
        // The backup row appears only when the core reports a backup path.
        if (!report.Backup.empty())
            out.Text("backup").Text(report.Backup).EndRow();
        if (options.verbosity == Verbosity::Verbose)
            out.Text(path + ": " + Counted(report.Records, "record", "records") + ", " +
                     Counted(report.FileSize, "byte", "bytes") + ", " + std::to_string(unused()) +
                     " unused")
                .EndRow();
    }
    return report.Committed ? ExitOk : ExitFailed;
}

// Opens the archive alone, works out the change on it and makes it.
int Change(const ArchiveChangeOptions& options,
           const std::function<std::vector<EditOperation>(const tPFFFile&)>& plan) {
    // The archive is owned here and lives until Change returns, which covers the unused() lambda
    // that Tell calls while it still runs.
    const std::unique_ptr<tPFFFile> archive =
        OpenArchive(options.archive, ArchiveAccess::ReadWrite);
    // plan may end the run through Refuse before EditArchive is reached, so a refusal found while
    // working out the change writes nothing to the archive.
    const std::vector<EditOperation> change = plan(*archive);
    const EditReport report = EditArchive(*archive, change, CoreOptions(options));
    return Tell(options.archive, report, options, [&] { return UnusedBytes(*archive); });
}

} // namespace

int RunAdd(const ArchiveChangeOptions& options) {
    // --as with more than one FILE is a usage error, raised before the archive is even opened.
    if (!options.as.empty() && options.files.size() != 1)
        throw UsageError("--as names one entry: give one FILE with it");
    // The plan does not look at the archive: every FILE becomes one Add, all with the same as
    // (empty unless there is one FILE), the same words and the same force.
    return Change(options, [&](const tPFFFile&) {
        std::vector<EditOperation> change;
        for (const std::string& file : options.files)
            change.push_back(
                EditOperation::Add(options.as, {file, {}}, WordsOf(options), options.force));
        return change;
    });
}

// The entry that the typed options.name means, or the refusal of the change.
uint32_t NamedOrRefused(const tPFFFile& archive, const ArchiveChangeOptions& options,
                        EditKind kind) {
    // A missing entry is turned into a JSON refusal; Refuse never returns, so control cannot fall
    // off the end of this function.
    try {
        return EntryNamed(archive, options.name, options.archive);
    } catch (const CommandError& error) {
        // For rename the "name" field holds the NEW name and "old_name" the typed OLD one, as
        // ResultJson lays out a rename.
        const bool rename = kind == EditKind::Rename;
        // One refused operation, in a list (a braced json of one element
        // would be that element itself with some compilers).
        nlohmann::json refused = nlohmann::json::array();
        refused.push_back(
            RefusedJson(kind, rename ? options.newName : options.name, error.what(), options.name));
        Refuse(options, &archive, refused, error.what());
    }
}

int RunReplace(const ArchiveChangeOptions& options) {
    return Change(options, [&](const tPFFFile& archive) {
        // files has exactly one element here, since the FILE option of replace is required and
        // expects one value.
        return std::vector{EditOperation::Replace(
            NamedOrRefused(archive, options, EditKind::Replace), {options.files.at(0), {}})};
    });
}

int RunRename(const ArchiveChangeOptions& options) {
    return Change(options, [&](const tPFFFile& archive) {
        return std::vector{EditOperation::Rename(NamedOrRefused(archive, options, EditKind::Rename),
                                                 options.newName)};
    });
}

int RunRemove(const ArchiveChangeOptions& options) {
    return Change(options, [&](const tPFFFile& archive) {
        // Records that are already empty space are left out, because removing one would change
        // nothing.
        const ChosenEntries chosen = ChooseEntries(archive, options.patterns);
        std::vector<EditOperation> change;
        for (const uint32_t index : chosen.stored)
            if (!IsEmptySpace(archive.Fat[index]))
                change.push_back(EditOperation::Remove(index));
        // A single unmatched pattern refuses the whole change, even when the other patterns
        // matched; each such pattern is named on standard error before the one error.
        if (!chosen.unmatched.empty()) {
            nlohmann::json refused = nlohmann::json::array();
            for (const std::string& pattern : chosen.unmatched) {
                Complain(pattern + ": no entry matches");
                refused.push_back(
                    RefusedJson(EditKind::Remove, pattern, pattern + ": no entry matches"));
            }
            Refuse(options, &archive, refused, "nothing was changed: " + options.archive);
        }
        // Every pattern matched, but only empty space: each pattern is reported as refused, and
        // nothing is changed.
        if (change.empty()) {
            nlohmann::json refused = nlohmann::json::array();
            for (const std::string& pattern : options.patterns.patterns)
                refused.push_back(
                    RefusedJson(EditKind::Remove, pattern, pattern + ": only empty space matches"));
            Refuse(options, &archive, refused,
                   "only empty space matches; nothing was changed: " + options.archive);
        }
        return change;
    });
}

int RunCreate(const ArchiveChangeOptions& options) {
    // Each file is named by its own file name (an empty as), and force is not passed to these
    // adds; with create it only replaces the file at the path.
    std::vector<EditOperation> entries;
    for (const std::string& file : options.files)
        entries.push_back(EditOperation::Add("", {file, {}}, WordsOf(options)));
    // symlink_status makes a link count as a file that is already there, even when it points
    // nowhere; with -f the check is skipped and force goes to CreateArchive instead.
    if (!options.force &&
        std::filesystem::exists(std::filesystem::symlink_status(options.archive))) {
        const std::string reason = "a file is there already (-f replaces it): " + options.archive;
        nlohmann::json refused = nlohmann::json::array();
        for (const std::string& file : options.files)
            refused.push_back(RefusedJson(EditKind::Add, FileNameOfPath(file), reason));
        // There is no archive open yet, so nullptr is passed and the JSON counts are zero.
        Refuse(options, nullptr, refused, reason);
    }
    // A new archive is laid out without a gap.
    return Tell(options.archive,
                CreateArchive(options.archive, entries, options.force, CoreOptions(options)),
                options, [] { return uint64_t{0}; });
}

int RunCompact(const ArchiveChangeOptions& options) {
    // This function returns ExitOk whenever CompactArchive returns; any failure has to leave
    // through CompactArchive itself.
    const CompactReport report = CompactArchive(options.archive, CoreOptions(options));
    if (options.json) {
        WriteJson(
            JsonDocument({{"archive", options.archive},
                          {"old_size", report.OldSize},
                          {"size", report.NewSize},
                          {"records", report.Records},
                          {"dropped_records", report.DroppedRecords},
                          {"backup", report.Backup.empty() ? nlohmann::json()
                                                           : nlohmann::json(report.Backup)}}));
    } else if (options.verbosity != Verbosity::Quiet) {
        RowWriter out;
        // One row: "compacted ARCHIVE OLD_SIZE NEW_SIZE".
        out.Text("compacted")
            .Text(options.archive)
            .Text(std::to_string(report.OldSize))
            .Text(std::to_string(report.NewSize))
            .EndRow();
        if (!report.Backup.empty())
            out.Text("backup").Text(report.Backup).EndRow();
        if (options.verbosity == Verbosity::Verbose)
            out.Text(options.archive + ": " + Counted(report.Records, "record", "records") +
                     " kept, " +
                     Counted(report.DroppedRecords, "empty-space record", "empty-space records") +
                     " left out")
                .EndRow();
    }
    return ExitOk;
}

namespace {

constexpr const char* NoBackupHelp =
    "Change the archive without keeping a copy of it first (by default the first change keeps "
    "ARCHIVE.bak beside it, and later changes leave that copy alone)";
constexpr const char* JsonHelp = "Write one JSON document instead of rows";

// A fresh options record for the command, and its ARCHIVE option.
std::shared_ptr<ArchiveChangeOptions>
ArchiveOption(CLI::App& command, const char* archiveHelp = "The PFF archive to change") {
    // Shared ownership keeps the options alive after setup: the fields are bound to the parser's
    // options, and the run closure holds the same pointer.
    auto options = std::make_shared<ArchiveChangeOptions>();
    command.add_option("ARCHIVE", options->archive, archiveHelp)->required();
    return options;
}

// --no-backup (where the archive is there before), --json, and the run.
CommandRun Finish(CLI::App& command, std::shared_ptr<ArchiveChangeOptions> options,
                  int (*run)(const ArchiveChangeOptions&), bool backup = true) {
    // create passes false: the archive it makes did not exist before, so there is nothing to back
    // up.
    if (backup)
        command.add_flag("--no-backup", options->noBackup, NoBackupHelp);
    command.add_flag("--json", options->json, JsonHelp);
    // Verbosity is known only when the command runs, so it is stored into the shared options just
    // before run is called.
    return [options, run](Verbosity verbosity) {
        options->verbosity = verbosity;
        return run(*options);
    };
}

// Each word is optional; one that is not given keeps its empty optional, which WordsOf passes on
// unchanged.
void AddWords(CLI::App& command, ArchiveChangeOptions& options) {
    command.add_option("--status", options.status,
                       "The new records' Status word (default: the most common among the "
                       "archive's entries with the same extension; 1 marks empty space)");
    command.add_option("--attributes", options.attributes,
                       "The new records' Attributes word (default as for --status)");
    command.add_option("--game-attribute", options.gameAttr,
                       "The new records' GameAttr word (default as for --status)");
    command.add_option("--spare", options.spare,
                       "The new records' last word (default as for --status)");
}

CommandRun AddAddOptions(CLI::App& command) {
    auto options = ArchiveOption(command);
    command.add_option("FILE", options->files, "The files to add")->required();
    command.add_option("--as", options->as, "The entry's name, for one FILE");
    command.add_flag("-f,--force", options->force,
                     "Give an entry of the same name (letter case ignored) the file's bytes "
                     "instead of refusing");
    AddWords(command, *options);
    return Finish(command, options, RunAdd);
}

CommandRun AddReplaceOptions(CLI::App& command) {
    auto options = ArchiveOption(command);
    command
        .add_option("NAME", options->name,
                    "The entry (the first of that name, letter case ignored)")
        ->required();
    // expected(1) makes replace take exactly one FILE, which RunReplace relies on when it reads
    // files.at(0).
    command.add_option("FILE", options->files, "The file whose bytes it takes")
        ->required()
        ->expected(1);
    return Finish(command, options, RunReplace);
}

CommandRun AddRenameOptions(CLI::App& command) {
    auto options = ArchiveOption(command);
    command.add_option("OLD", options->name, "The entry (the first of that name)")->required();
    command
        .add_option("NEW", options->newName,
                    "Its new name: at most 12 bytes, a plain file "
                    "name, no other entry's (letter case ignored)")
        ->required();
    return Finish(command, options, RunRename);
}

CommandRun AddRemoveOptions(CLI::App& command) {
    auto options = ArchiveOption(command);
    AddPatterns(command, options->patterns, "PATTERN", "Entries to remove", true);
    return Finish(command, options, RunRemove);
}

CommandRun AddCreateOptions(CLI::App& command) {
    auto options = ArchiveOption(command, "The archive to make");
    command.add_option("FILE", options->files, "The files to put in")->required();
    command.add_flag("-f,--force", options->force, "Replace a file already there");
    AddWords(command, *options);
    return Finish(command, options, RunCreate, false);
}

CommandRun AddCompactOptions(CLI::App& command) {
    // compact takes only ARCHIVE, --no-backup and --json.
    return Finish(command, ArchiveOption(command), RunCompact);
}

} // namespace

// Each row pairs a command name and its help text with the function that adds its options and
// returns the run.
extern const CommandRow AddCommand{"add",
                                   "Add files to an archive as new entries, after the others, "
                                   "each named by its file name (or --as NAME).",
                                   AddAddOptions};
extern const CommandRow ReplaceCommand{"replace", "Give an entry the bytes of a file.",
                                       AddReplaceOptions};
extern const CommandRow RenameCommand{"rename", "Rename an entry.", AddRenameOptions};
extern const CommandRow RemoveCommand{
    "remove",
    "Remove the entries that match any PATTERN: each becomes empty space (compact gives the "
    "space back).",
    AddRemoveOptions};
extern const CommandRow CreateCommand{
    "create", "Make a new archive of files, in the order given, each named by its file name.",
    AddCreateOptions};
extern const CommandRow CompactCommand{
    "compact",
    "Write an archive anew without its unused space (old tables, replaced entries, empty "
    "space); it takes the archive's place only when complete.",
    AddCompactOptions};

} // namespace shx::cli
