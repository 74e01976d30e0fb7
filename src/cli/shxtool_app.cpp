// shxtool's command line: the options of every command, parsed into the
// commands' option records, and the run of the chosen command.
#include "cli/shxtool_app.h"

#include "cli/cli_output.h"
#include "cli/command_edit.h"
#include "cli/commands.h"
#include "platform/errors.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>

namespace shx::cli {

namespace {

constexpr std::array<const char*, 15> CommandNames = {
    "list",   "extract", "cat",     "check",  "missions", "activate", "deactivate", "terrains",
    "sounds", "add",     "replace", "rename", "remove",   "create",   "compact"};

constexpr const char* PatternHelp =
    "Shell-style patterns over the whole name, letter case ignored: * any run, ? any one "
    "character, [abc] or [a-z] one of a set, [!a-z] one outside it";
constexpr const char* ArchiveWildcardsHelp =
    "Read the patterns by the archive's own 8.3 wildcard rules, as the game's searches do";
constexpr const char* FolderHelp = "The game folder (default: the current folder, then the "
                                   "default install folder in the Wine prefix)";

struct CommandLine {
    ListOptions list;
    ExtractOptions extract;
    ExtractOptions cat;
    CheckOptions check;
    MissionsOptions missions;
    ActivateOptions activate;
    ActivateOptions deactivate;
    TerrainsOptions terrains;
    SoundsOptions sounds;
    EditCommandLine edit;
    std::string gameFolder; // the optional GAME_FOLDER of missions and terrains
    std::string checkTarget;
    bool quiet = false;
    bool verbose = false;
    bool noClobber = false;
    bool force = false;
};

void AddVerbosity(CLI::App& command, CommandLine& line) {
    auto* quiet = command.add_flag(
        "-q,--quiet", line.quiet, "Say only what was asked for (names only, for lists) and errors");
    command
        .add_flag("-v,--verbose", line.verbose,
                  "Say more: column names, every file written, the archive written to")
        ->excludes(quiet);
}

void AddPatterns(CLI::App& command, PatternOptions& patterns, const char* name,
                 const std::string& what, bool required) {
    auto* option = command.add_option(name, patterns.patterns, what + ". " + PatternHelp);
    if (required)
        option->required();
    command.add_flag("--archive-wildcards", patterns.archiveWildcards, ArchiveWildcardsHelp);
}

void AddList(CLI::App& app, CommandLine& line) {
    auto* list = app.add_subcommand(
        "list", "List the entries of a PFF archive in table order: name, size, type, status, "
                "source, game attribute and offset, tab-separated.");
    list->add_option("ARCHIVE", line.list.archive, "The PFF archive")->required();
    AddPatterns(*list, line.list.patterns, "PATTERN", "Only the entries that match one", false);
    list->add_flag("--json", line.list.json, "Write one JSON document instead of rows");
    list->add_flag("--header", line.list.header, "Start with a line of column names");
    AddVerbosity(*list, line);
}

void AddExtract(CLI::App& app, CommandLine& line) {
    auto* extract = app.add_subcommand(
        "extract", "Write the entries that match any PATTERN (none: every entry) into a folder, "
                   "or to standard output.");
    extract->add_option("ARCHIVE", line.extract.archive, "The PFF archive")->required();
    AddPatterns(*extract, line.extract.patterns, "PATTERN", "Entries to extract", false);
    extract->add_option("-o,--output", line.extract.folder, "Folder to write into")
        ->capture_default_str();
    auto* noClobber = extract->add_flag("-n,--no-clobber", line.noClobber,
                                        "Keep every file that is already there, and say so");
    extract
        ->add_flag("-f,--force", line.force,
                   "Replace every file that is already there without asking (without -n or "
                   "-f a terminal is asked; otherwise files are replaced)")
        ->excludes(noClobber);
    extract->add_flag("-p,--to-stdout", line.extract.toStandardOutput,
                      "Write the entries' bytes to standard output, one after another, and "
                      "nothing else there");
    AddVerbosity(*extract, line);
}

void AddCat(CLI::App& app, CommandLine& line) {
    auto* cat = app.add_subcommand(
        "cat", "Write the bytes of the entries that match any NAME to standard output, in "
               "table order (as extract -p).");
    cat->add_option("ARCHIVE", line.cat.archive, "The PFF archive")->required();
    AddPatterns(*cat, line.cat.patterns, "NAME", "Entries to write", true);
    AddVerbosity(*cat, line);
}

void AddCheck(CLI::App& app, CommandLine& line) {
    auto* check = app.add_subcommand(
        "check", "Report what is wrong with an archive, or with both archives of a game folder, "
                 "one finding a line; exit status 1 when anything is.");
    check->add_option("ARCHIVE_OR_GAME_FOLDER", line.checkTarget,
                      std::string("A PFF archive or a game folder. ") + FolderHelp);
    check->add_flag("--json", line.check.json, "Write one JSON document instead of lines");
    AddVerbosity(*check, line);
}

void AddMissions(CLI::App& app, CommandLine& line) {
    auto* missions = app.add_subcommand(
        "missions", "List the missions of both archives: file, mission name, game types, state "
                    "(active/inactive) and source archive.");
    missions->add_option("GAME_FOLDER", line.gameFolder, FolderHelp);
    missions->add_flag("--json", line.missions.json, "Write one JSON document instead of rows");
    AddVerbosity(*missions, line);
}

void AddRewrite(CLI::App& app, const char* name, const char* what, ActivateOptions& options,
                CommandLine& line) {
    auto* rewrite = app.add_subcommand(name, what);
    rewrite
        ->add_option("[GAME_FOLDER] NAME", options.arguments,
                     std::string("Missions (such as M01.bms, any letter case: the first mission "
                                 "of that name, the main archive first; a pattern: every "
                                 "mission it matches), after an optional game folder. ") +
                         PatternHelp)
        ->required();
    rewrite->add_flag("--archive-wildcards", options.archiveWildcards, ArchiveWildcardsHelp);
    AddVerbosity(*rewrite, line);
}

void AddTerrains(CLI::App& app, CommandLine& line) {
    auto* terrains = app.add_subcommand(
        "terrains", "List the terrains of the terrain archive: terrain file, name, designer "
                    "and colour map.");
    terrains->add_option("GAME_FOLDER", line.gameFolder, FolderHelp);
    terrains->add_flag("--json", line.terrains.json, "Write one JSON document instead of rows");
    AddVerbosity(*terrains, line);
}

void AddSounds(CLI::App& app, CommandLine& line) {
    auto* sounds = app.add_subcommand(
        "sounds", "List the sounds of PWF sound collection entries: name, size and offset.");
    sounds->add_option("ARCHIVE", line.sounds.archive, "The PFF archive")->required();
    AddPatterns(*sounds, line.sounds.entries, "ENTRY",
                "Collections, such as VOICE.PWF (the first entry of that name; a pattern: every "
                "entry it matches)",
                true);
    sounds->add_option("--export", line.sounds.exportFolder,
                       "Write each sound as NAME.wav into this folder (several collections: "
                       "each into a folder of its entry's name inside it)");
    sounds->add_flag("--json", line.sounds.json, "Write one JSON document instead of rows");
    AddVerbosity(*sounds, line);
}

Verbosity ChosenVerbosity(const CommandLine& line) {
    if (line.quiet)
        return Verbosity::Quiet;
    return line.verbose ? Verbosity::Verbose : Verbosity::Normal;
}

int RunChosen(const CLI::App& app, CommandLine& line) {
    const Verbosity verbosity = ChosenVerbosity(line);
    std::optional<std::string> gameFolder;
    if (!line.gameFolder.empty())
        gameFolder = line.gameFolder;
    if (app.got_subcommand("list")) {
        line.list.verbosity = verbosity;
        return RunList(line.list);
    }
    if (app.got_subcommand("extract")) {
        line.extract.verbosity = verbosity;
        line.extract.overwrite = line.noClobber ? Overwrite::Never
                                 : line.force   ? Overwrite::Always
                                                : Overwrite::AskOnATerminal;
        return RunExtract(line.extract);
    }
    if (app.got_subcommand("cat")) {
        line.cat.verbosity = verbosity;
        return RunCat(line.cat);
    }
    if (app.got_subcommand("check")) {
        line.check.verbosity = verbosity;
        if (!line.checkTarget.empty())
            line.check.target = line.checkTarget;
        return RunCheck(line.check);
    }
    if (app.got_subcommand("missions")) {
        line.missions.gameFolder = gameFolder;
        line.missions.verbosity = verbosity;
        return RunMissions(line.missions);
    }
    if (app.got_subcommand("activate")) {
        line.activate.verbosity = verbosity;
        return RunActivate(line.activate);
    }
    if (app.got_subcommand("deactivate")) {
        line.deactivate.verbosity = verbosity;
        return RunActivate(line.deactivate);
    }
    if (const std::optional<int> status = RunEditCommand(app, line.edit, verbosity))
        return *status;
    if (app.got_subcommand("terrains")) {
        line.terrains.gameFolder = gameFolder;
        line.terrains.verbosity = verbosity;
        return RunTerrains(line.terrains);
    }
    line.sounds.verbosity = verbosity;
    return RunSounds(line.sounds);
}

size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The command nearest to a mistyped one: one that starts with it, or the
// closest within two edits; empty when none is near.
std::string NearestCommand(std::string_view typed) {
    std::string nearest;
    size_t best = 3;
    for (const char* name : CommandNames) {
        const std::string_view command = name;
        const size_t distance =
            command.starts_with(typed) && !typed.empty() ? 0 : EditDistance(typed, command);
        if (distance < best) {
            best = distance;
            nearest = command;
        }
    }
    return nearest;
}

// A first word that is no command is told before parsing, with the nearest
// command: the parser's own words ("The following arguments were not
// expected") would not say what went wrong.
void RequireKnownCommand(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word.starts_with("-"))
            continue;
        if (std::find(CommandNames.begin(), CommandNames.end(), word) != CommandNames.end())
            return;
        const std::string nearest = NearestCommand(word);
        throw UsageError("unknown command \"" + std::string(word) + "\"" +
                         (nearest.empty() ? std::string("; the commands are list, extract, cat, "
                                                        "check, missions, activate, deactivate, "
                                                        "terrains, sounds, add, replace, rename, "
                                                        "remove, create and compact")
                                          : "; did you mean " + nearest + "?"));
    }
}

// The parser's complaint as a usage error of shxtool's own: "shxtool: ..."
// and where the usage is told.
int ReportParseError(const CLI::App& app, const CLI::ParseError& error) {
    std::string command;
    for (const CLI::App* sub : app.get_subcommands())
        command = sub->get_name();
    std::string message = error.what();
    if (dynamic_cast<const CLI::RequiredError*>(&error) && app.get_subcommands().empty())
        message = "no command given";
    Complain(message);
    Complain("see \"shxtool " + (command.empty() ? std::string() : command + " ") +
             "--help\" for the usage");
    return ExitUsage;
}

} // namespace

int RunShxtool(int argc, const char* const* argv) {
    CLI::App app{"shxtool: list, extract, check and change the PFF archives of Stormhold "
                 "Vanguard.",
                 "shxtool"};
    app.set_version_flag("--version", std::string("shxtool ") + SHX_VERSION);
    app.require_subcommand(1);
    CommandLine line;
    line.deactivate.activate = false;
    AddVerbosity(app, line);
    AddList(app, line);
    AddExtract(app, line);
    AddCat(app, line);
    AddCheck(app, line);
    AddMissions(app, line);
    AddRewrite(app, "activate", "Activate the named missions (marker \"BMS\").", line.activate,
               line);
    AddRewrite(app, "deactivate", "Deactivate the named missions (marker \"FwO\").",
               line.deactivate, line);
    AddTerrains(app, line);
    AddSounds(app, line);
    AddEditCommands(app, line.edit, [&](CLI::App& command) { AddVerbosity(command, line); });

    try {
        RequireKnownCommand(argc, argv);
        app.parse(argc, argv);
    } catch (const UsageError& error) {
        Complain(error.what());
        return ExitUsage;
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0)
            return app.exit(error) == 0 ? ExitOk : ExitUsage; // --help, --version
        return ReportParseError(app, error);
    }
    if (line.quiet && line.verbose) {
        Complain("-q and -v ask for opposite things; give one");
        return ExitUsage;
    }
    try {
        return RunChosen(app, line);
    } catch (const UsageError& error) {
        Complain(error.what());
        return ExitUsage;
    } catch (const CommandError& error) {
        Complain(error.what());
    } catch (const shx::Exception& error) {
        Complain(error.what());
    }
    return ExitFailed;
}

} // namespace shx::cli
