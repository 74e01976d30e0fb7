// shxtool add, replace, rename, remove, create and compact: each one change,
// checked whole before anything is written. A typed NAME is the first
// ordinary entry of that name (ASCII case ignored, no wildcards); remove takes
// patterns, as list and extract do. Rows on standard output say what was
// done ("added NAME SIZE"), refusals go to standard error.
#include "cli/command_edit.h"

#include "cli/archive_opening.h"
#include "cli/commands.h"
#include "core/archive_edit.h"
#include "platform/ansi_text.h"
#include "platform/bytes.h"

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

RecordWords WordsOf(const ArchiveChangeOptions& options) {
    return {options.status, options.attributes, options.gameAttr, options.spare};
}

shx::EditOptions CoreOptions(const ArchiveChangeOptions& options) {
    shx::EditOptions core;
    core.Backup = !options.noBackup;
    return core;
}

// The first ordinary entry named so, as typed (ASCII case ignored); raises
// CommandError when there is none.
uint32_t EntryNamed(const tBASEPFFFile& archive, const std::string& typed,
                    const std::string& path) {
    const std::string wanted = LowerAscii(Utf8ToAnsi(typed));
    for (uint32_t i = 1; i <= archive.StoredCount(); ++i)
        if (!IsEmptySpace(archive.Fat[i]) &&
            LowerAscii(tBASEPFFFile::EntryName(archive.Fat[i].Name)) == wanted)
            return i;
    throw CommandError(typed + ": no such entry in " + path);
}

nlohmann::json ResultJson(const EditResult& result) {
    nlohmann::json item = {{"operation", OperationWord(result.Kind)},
                           {"result", result.Outcome == EditOutcome::Done ? "done" : "refused"},
                           {"index", result.Index},
                           {"name", NameText(result.Name)}};
    if (result.Kind == EditKind::Rename)
        item["old_name"] = NameText(result.OldName);
    if (result.Kind != EditKind::Rename)
        item["size"] = result.Bytes;
    if (result.Kind == EditKind::Add)
        item["replaced"] = result.Replaced;
    if (result.Outcome == EditOutcome::Refused)
        item["reason"] = result.Reason;
    return item;
}

// Tells what the change did, or why it was refused; the exit status.
// unused tells the bytes that no record uses, for JSON and -v only (it reads
// the whole table).
int Tell(const std::string& path, const EditReport& report, const ArchiveChangeOptions& options,
         const std::function<uint64_t()>& unused) {
    if (!report.Committed) {
        for (const EditResult& result : report.Operations)
            if (result.Outcome == EditOutcome::Refused)
                Complain(result.Reason);
        Complain("nothing was changed: " + path);
    }
    if (!report.Warning.empty())
        Complain(report.Warning);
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
        RowWriter out;
        for (const EditResult& result : report.Operations) {
            out.Text(DoneWord(result));
            if (result.Kind == EditKind::Rename)
                out.Text(NameText(result.OldName)).Text(NameText(result.Name));
            else
                out.Text(NameText(result.Name)).Text(std::to_string(result.Bytes));
            out.EndRow();
        }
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
    const std::unique_ptr<tPFFFile> archive =
        OpenArchive(options.archive, ArchiveAccess::ReadWrite);
    const std::vector<EditOperation> change = plan(*archive);
    const EditReport report = EditArchive(*archive, change, CoreOptions(options));
    return Tell(options.archive, report, options, [&] { return UnusedBytes(*archive); });
}

} // namespace

int RunAdd(const ArchiveChangeOptions& options) {
    if (!options.as.empty() && options.files.size() != 1)
        throw UsageError("--as names one entry: give one FILE with it");
    return Change(options, [&](const tPFFFile&) {
        std::vector<EditOperation> change;
        for (const std::string& file : options.files)
            change.push_back(
                EditOperation::Add(options.as, {file, {}}, WordsOf(options), options.force));
        return change;
    });
}

int RunReplace(const ArchiveChangeOptions& options) {
    return Change(options, [&](const tPFFFile& archive) {
        return std::vector{EditOperation::Replace(
            EntryNamed(archive, options.name, options.archive), {options.files.at(0), {}})};
    });
}

int RunRename(const ArchiveChangeOptions& options) {
    return Change(options, [&](const tPFFFile& archive) {
        return std::vector{EditOperation::Rename(EntryNamed(archive, options.name, options.archive),
                                                 options.newName)};
    });
}

int RunRemove(const ArchiveChangeOptions& options) {
    return Change(options, [&](const tPFFFile& archive) {
        const ChosenEntries chosen = ChooseEntries(archive, options.patterns);
        std::vector<EditOperation> change;
        for (const uint32_t index : chosen.stored)
            if (!IsEmptySpace(archive.Fat[index]))
                change.push_back(EditOperation::Remove(index));
        if (!chosen.unmatched.empty()) {
            for (const std::string& pattern : chosen.unmatched)
                Complain(pattern + ": no entry matches");
            throw CommandError("nothing was changed: " + options.archive);
        }
        if (change.empty())
            throw CommandError("only empty space matches; nothing was changed: " + options.archive);
        return change;
    });
}

int RunCreate(const ArchiveChangeOptions& options) {
    std::vector<EditOperation> entries;
    for (const std::string& file : options.files)
        entries.push_back(EditOperation::Add("", {file, {}}, WordsOf(options)));
    if (!options.force && std::filesystem::exists(std::filesystem::symlink_status(options.archive)))
        throw CommandError("a file is there already (-f replaces it): " + options.archive);
    // A new archive is laid out without a gap.
    return Tell(options.archive,
                CreateArchive(options.archive, entries, options.force, CoreOptions(options)),
                options, [] { return uint64_t{0}; });
}

int RunCompact(const ArchiveChangeOptions& options) {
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

CLI::App* Command(CLI::App& app, const char* name, const char* what, ArchiveChangeOptions& options,
                  const char* archiveHelp = "The PFF archive to change") {
    auto* command = app.add_subcommand(name, what);
    command->add_option("ARCHIVE", options.archive, archiveHelp)->required();
    return command;
}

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

} // namespace

void AddEditCommands(CLI::App& app, EditCommandLine& line,
                     const std::function<void(CLI::App&)>& addVerbosity) {
    auto* add = Command(app, "add",
                        "Add files to an archive as new entries, after the others, each named "
                        "by its file name (or --as NAME).",
                        line.add);
    add->add_option("FILE", line.add.files, "The files to add")->required();
    add->add_option("--as", line.add.as, "The entry's name, for one FILE");
    add->add_flag("-f,--force", line.add.force,
                  "Give an entry of the same name (letter case ignored) the file's bytes "
                  "instead of refusing");
    AddWords(*add, line.add);

    auto* replace = Command(app, "replace", "Give an entry the bytes of a file.", line.replace);
    replace
        ->add_option("NAME", line.replace.name,
                     "The entry (the first of that name, letter case ignored)")
        ->required();
    replace->add_option("FILE", line.replace.files, "The file whose bytes it takes")
        ->required()
        ->expected(1);

    auto* rename = Command(app, "rename", "Rename an entry.", line.rename);
    rename->add_option("OLD", line.rename.name, "The entry (the first of that name)")->required();
    rename
        ->add_option("NEW", line.rename.newName,
                     "Its new name: at most 12 bytes, a plain file "
                     "name, no other entry's (letter case ignored)")
        ->required();

    auto* remove = Command(app, "remove",
                           "Remove the entries that match any PATTERN: each becomes empty space "
                           "(compact gives the space back).",
                           line.remove);
    remove
        ->add_option("PATTERN", line.remove.patterns.patterns,
                     "Entries to remove. Shell-style patterns over the whole name, letter case "
                     "ignored: * any run, ? any one character, [abc] or [a-z] one of a set, "
                     "[!a-z] one outside it")
        ->required();
    remove->add_flag("--archive-wildcards", line.remove.patterns.archiveWildcards,
                     "Read the patterns by the archive's own 8.3 wildcard rules, as the game's "
                     "searches do");

    auto* create = Command(app, "create",
                           "Make a new archive of files, in the order given, each named by its "
                           "file name.",
                           line.create, "The archive to make");
    create->add_option("FILE", line.create.files, "The files to put in")->required();
    create->add_flag("-f,--force", line.create.force, "Replace a file already there");
    AddWords(*create, line.create);

    auto* compact = Command(app, "compact",
                            "Write an archive anew without its unused space (old tables, "
                            "replaced entries, empty space); it takes the archive's place only "
                            "when complete.",
                            line.compact);

    for (auto [command, options] :
         {std::pair{add, &line.add}, std::pair{replace, &line.replace},
          std::pair{rename, &line.rename}, std::pair{remove, &line.remove},
          std::pair{create, &line.create}, std::pair{compact, &line.compact}}) {
        if (command != create)
            command->add_flag("--no-backup", options->noBackup, NoBackupHelp);
        command->add_flag("--json", options->json, JsonHelp);
        addVerbosity(*command);
    }
}

std::optional<int> RunEditCommand(const CLI::App& app, EditCommandLine& line, Verbosity verbosity) {
    const std::pair<const char*,
                    std::pair<int (*)(const ArchiveChangeOptions&), ArchiveChangeOptions*>>
        commands[] = {
            {"add", {RunAdd, &line.add}},          {"replace", {RunReplace, &line.replace}},
            {"rename", {RunRename, &line.rename}}, {"remove", {RunRemove, &line.remove}},
            {"create", {RunCreate, &line.create}}, {"compact", {RunCompact, &line.compact}}};
    for (const auto& [name, command] : commands) {
        if (!app.got_subcommand(name))
            continue;
        command.second->verbosity = verbosity;
        return command.first(*command.second);
    }
    return std::nullopt;
}

} // namespace shx::cli
