// shxtool check: what is wrong with an archive, or with both archives of a
// game folder, one finding a line ("ARCHIVE: entry N (NAME): what"); exit
// status 1 when anything is.
#include "cli/archive_opening.h"
#include "cli/cli_output.h"
#include "cli/command_options.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/game_folder.h"
#include "core/archive_check.h"
#include "core/archive_edit.h"
#include "core/game.h"
#include "core/game_paths.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace shx::cli {

namespace {

struct Checked {
    std::string path;
    std::vector<ArchiveFinding> findings;
    uint32_t entries = 0;
    uint64_t unused = 0; // bytes that compact would give back
    std::string error;   // why the archive could not be opened; empty when it was
};

std::string FindingLine(const std::string& path, const ArchiveFinding& finding) {
    std::string line = path + ": ";
    if (finding.Index != 0)
        line += "entry " + std::to_string(finding.Index) + " (" + NameText(finding.Name) + "): ";
    return line + NameText(finding.Text);
}

// The archive at path, checked; nothing when it is missing and need not be
// there (one archive of a game folder). A table too large to load is
// checked by its header; an archive that cannot be opened is one finding.
std::optional<Checked> CheckAt(const std::string& path, bool required) {
    tPFFFile reader;
    const PFFOpenStatus status = OpenGameArchive(reader, path, ArchiveAccess::Read);
    Checked checked;
    checked.path = path;
    if (reader.IsOpen()) {
        checked.findings = CheckArchive(reader);
        checked.entries = reader.FatCount;
        checked.unused = UnusedBytes(reader);
        return checked;
    }
    if (status == PFFOpenStatus::NotFound && !required)
        return std::nullopt;
    if (status == PFFOpenStatus::TableTooLarge) {
        checked.findings = CheckUnloadedTable(path, checked.entries);
        if (!checked.findings.empty())
            return checked;
    }
    checked.entries = 0;
    checked.error = WhyArchiveNotOpen(status, path);
    checked.findings = {{FindingKind::CannotOpen, 0, {}, checked.error}};
    return checked;
}

std::vector<Checked> CheckTarget(const CheckOptions& options) {
    std::vector<Checked> checked;
    std::error_code error;
    if (options.target && !std::filesystem::is_directory(*options.target, error)) {
        checked.push_back(*CheckAt(*options.target, true));
        return checked;
    }
    const std::string folder = ChooseGameFolder(options.target);
    const GameArchives paths = GameArchivesIn(folder);
    for (const std::string& path : {paths.MainArchive, paths.TerrainArchive})
        if (!path.empty())
            if (std::optional<Checked> archive = CheckAt(path, false))
                checked.push_back(std::move(*archive));
    if (checked.empty())
        throw CommandError(std::string("no ") + MainArchiveFileName + " or " +
                           TerrainArchiveFileName + " in " + folder);
    return checked;
}

} // namespace

int RunCheck(const CheckOptions& options) {
    const std::vector<Checked> checked = CheckTarget(options);
    size_t findings = 0;
    for (const Checked& archive : checked)
        findings += archive.findings.size();

    if (options.json) {
        nlohmann::json archives = nlohmann::json::array();
        for (const Checked& archive : checked) {
            nlohmann::json list = nlohmann::json::array();
            for (const ArchiveFinding& finding : archive.findings)
                list.push_back({{"kind", FindingKindWord(finding.Kind)},
                                {"index", finding.Index},
                                {"name", NameText(finding.Name)},
                                {"text", NameText(finding.Text)}});
            archives.push_back({{"archive", archive.path},
                                {"entries", archive.entries},
                                {"unused_bytes", archive.unused},
                                {"findings", list}});
        }
        WriteJson(JsonDocument({{"archives", archives}}));
    } else {
        // In text an archive that cannot be opened is an error, as for
        // every other command.
        for (const Checked& archive : checked)
            if (!archive.error.empty())
                throw CommandError(archive.error);
    }
    if (!options.json && options.verbosity != Verbosity::Quiet) {
        RowWriter out;
        for (const Checked& archive : checked) {
            for (const ArchiveFinding& finding : archive.findings)
                out.Text(FindingLine(archive.path, finding)).EndRow();
            if (options.verbosity == Verbosity::Verbose)
                out.Text(archive.path + ": " + Counted(archive.entries, "entry", "entries") + ", " +
                         Counted(archive.findings.size(), "finding", "findings") + ", " +
                         Counted(archive.unused, "unused byte", "unused bytes"))
                    .EndRow();
        }
    }
    return findings == 0 ? ExitOk : ExitFailed;
}

namespace {

CommandRun AddCheckOptions(CLI::App& command) {
    struct Line {
        CheckOptions options;
        std::string target;
    };
    auto line = std::make_shared<Line>();
    command.add_option("ARCHIVE_OR_GAME_FOLDER", line->target,
                       std::string("A PFF archive or a game folder. ") + FolderHelp);
    command.add_flag("--json", line->options.json, "Write one JSON document instead of lines");
    return [line](Verbosity verbosity) {
        line->options.verbosity = verbosity;
        if (!line->target.empty())
            line->options.target = line->target;
        return RunCheck(line->options);
    };
}

} // namespace

extern const CommandRow CheckCommand{
    "check",
    "Report what is wrong with an archive, or with both archives of a game folder, one finding "
    "a line; exit status 1 when anything is.",
    AddCheckOptions};

} // namespace shx::cli
