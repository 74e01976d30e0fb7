// Options and help texts that several commands share: patterns over entry
// names, and the optional game folder with --json of the listing commands.
#pragma once

#include "cli/command_table.h"
#include "cli/entry_choice.h"

#include <memory>
#include <string>

namespace CLI {
class App;
}

namespace shx::cli {

inline constexpr const char* PatternHelp =
    "Shell-style patterns over the whole name, letter case ignored: * any run, ? any one "
    "character, [abc] or [a-z] one of a set, [!a-z] one outside it";
inline constexpr const char* ArchiveWildcardsHelp =
    "Read the patterns by the archive's own 8.3 wildcard rules, as the game's searches do";
inline constexpr const char* FolderHelp = "The game folder (default: the current folder, then "
                                          "the default install folder in the Wine prefix)";

// The positional patterns (named name in the usage, described by what and
// PatternHelp) and --archive-wildcards.
void AddPatterns(CLI::App& command, PatternOptions& patterns, const char* name,
                 const std::string& what, bool required);

// The optional GAME_FOLDER and --json.
void AddGameFolderAndJson(CLI::App& command, std::string& gameFolder, bool& json);

// The options of a command that lists what the game holds (its Options have
// gameFolder, json and verbosity), and the run that hands them to run.
template <typename Options>
CommandRun AddGameListingOptions(CLI::App& command, int (*run)(const Options&)) {
    struct Line {
        Options options;
        std::string gameFolder;
    };
    auto line = std::make_shared<Line>();
    AddGameFolderAndJson(command, line->gameFolder, line->options.json);
    return [line, run](Verbosity verbosity) {
        line->options.verbosity = verbosity;
        if (!line->gameFolder.empty())
            line->options.gameFolder = line->gameFolder;
        return run(line->options);
    };
}

} // namespace shx::cli
