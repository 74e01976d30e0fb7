// shxtool's command line: the options of every command, parsed into the
// commands' option records, and the run of the chosen command.
#include "cli/shxtool_app.h"

#include "cli/cli_output.h"
#include "cli/commands.h"
#include "platform/errors.h"

#include <CLI/CLI.hpp>

#include <exception>

namespace shx::cli {

namespace {

struct CommandLine {
    ListOptions list;
    ExtractOptions extract;
    MissionsOptions missions;
    ActivateOptions activate;
    ActivateOptions deactivate;
    TerrainsOptions terrains;
    SoundsOptions sounds;
    std::string gameFolder; // the optional GAME_FOLDER of missions and terrains
};

void AddList(CLI::App& app, CommandLine& line) {
    auto* list = app.add_subcommand(
        "list", "List every entry of a PFF archive in table order: name, size, type, attr, "
                "source, game attribute and offset, tab-separated.");
    list->add_option("ARCHIVE", line.list.archive, "The PFF archive")->required();
    list->add_flag("--json", line.list.json, "Write one JSON document instead of rows");
    list->add_flag("--header", line.list.header, "Start with a line of column names");
}

void AddExtract(CLI::App& app, CommandLine& line) {
    auto* extract = app.add_subcommand(
        "extract", "Extract the entries whose names match any MASK (\"*\" and \"?\" in the "
                   "archive's 8.3 form; none means all) into a folder.");
    extract->add_option("ARCHIVE", line.extract.archive, "The PFF archive")->required();
    extract->add_option("MASK", line.extract.masks, "Name masks, such as *.wav or m??.bms");
    extract->add_option("-o,--output", line.extract.folder, "Folder to write into")
        ->capture_default_str();
}

void AddMissions(CLI::App& app, CommandLine& line) {
    auto* missions = app.add_subcommand(
        "missions", "List the missions of both archives: file, mission name, game types, state "
                    "(active/inactive) and archive.");
    missions->add_option("GAME_FOLDER", line.gameFolder,
                         "The game folder (default: the current folder, then the default "
                         "install folder in the Wine prefix)");
    missions->add_flag("--json", line.missions.json, "Write one JSON document instead of rows");
}

void AddRewrite(CLI::App& app, const char* name, const char* what, ActivateOptions& options) {
    auto* rewrite = app.add_subcommand(name, what);
    rewrite
        ->add_option("[GAME_FOLDER] NAME", options.arguments,
                     "Mission files (such as M01.bms, any letter case), after an optional game "
                     "folder")
        ->required();
}

void AddTerrains(CLI::App& app, CommandLine& line) {
    auto* terrains = app.add_subcommand(
        "terrains", "List the terrains of the terrain archive: terrain file, name, designer "
                    "and colour map.");
    terrains->add_option("GAME_FOLDER", line.gameFolder,
                         "The game folder (default: the current folder, then the default "
                         "install folder in the Wine prefix)");
    terrains->add_flag("--json", line.terrains.json, "Write one JSON document instead of rows");
}

void AddSounds(CLI::App& app, CommandLine& line) {
    auto* sounds = app.add_subcommand(
        "sounds", "List the sounds of a PWF sound collection entry: name, size and offset.");
    sounds->add_option("ARCHIVE", line.sounds.archive, "The PFF archive")->required();
    sounds->add_option("ENTRY", line.sounds.entry, "The collection's entry, such as VOICE.PWF")
        ->required();
    sounds->add_option("--export", line.sounds.exportFolder,
                       "Write each sound as NAME.wav into this folder");
    sounds->add_flag("--json", line.sounds.json, "Write one JSON document instead of rows");
}

int RunChosen(const CLI::App& app, CommandLine& line) {
    if (app.got_subcommand("list"))
        return RunList(line.list);
    if (app.got_subcommand("extract"))
        return RunExtract(line.extract);
    std::optional<std::string> gameFolder;
    if (!line.gameFolder.empty())
        gameFolder = line.gameFolder;
    if (app.got_subcommand("missions")) {
        line.missions.gameFolder = gameFolder;
        return RunMissions(line.missions);
    }
    if (app.got_subcommand("activate"))
        return RunActivate(line.activate);
    if (app.got_subcommand("deactivate"))
        return RunActivate(line.deactivate);
    if (app.got_subcommand("terrains")) {
        line.terrains.gameFolder = gameFolder;
        return RunTerrains(line.terrains);
    }
    return RunSounds(line.sounds);
}

} // namespace

int RunShxtool(int argc, const char* const* argv) {
    CLI::App app{"shxtool: list, extract and change the PFF archives of Stormhold Vanguard.",
                 "shxtool"};
    app.set_version_flag("--version", std::string("shxtool ") + SHX_VERSION);
    app.require_subcommand(1);
    CommandLine line;
    line.deactivate.activate = false;
    AddList(app, line);
    AddExtract(app, line);
    AddMissions(app, line);
    AddRewrite(app, "activate", "Activate the named missions (marker \"BMS\").", line.activate);
    AddRewrite(app, "deactivate", "Deactivate the named missions (marker \"FwO\").",
               line.deactivate);
    AddTerrains(app, line);
    AddSounds(app, line);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? ExitOk : ExitUsage;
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
