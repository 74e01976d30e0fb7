// Options and help texts that several commands share: patterns over entry
// names, and the optional game folder.
#pragma once

#include "cli/entry_choice.h"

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

} // namespace shx::cli
