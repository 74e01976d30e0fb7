#include "cli/command_options.h"

#include <CLI/CLI.hpp>

namespace shx::cli {

void AddPatterns(CLI::App& command, PatternOptions& patterns, const char* name,
                 const std::string& what, bool required) {
    auto* option = command.add_option(name, patterns.patterns, what + ". " + PatternHelp);
    if (required)
        option->required();
    command.add_flag("--archive-wildcards", patterns.archiveWildcards, ArchiveWildcardsHelp);
}

} // namespace shx::cli
