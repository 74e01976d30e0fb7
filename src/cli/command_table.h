// The commands of shxtool, one row each in command_table.cpp. Each command
// file gives its row: the command's name and summary for the help, and the
// function that adds the command's own options to its subcommand. The command
// line, its dispatch, "did you mean" and the list of commands in the help all
// come from these rows, so a command is registered in one place.
#pragma once

#include "cli/cli_output.h"

#include <functional>
#include <span>

namespace CLI {
class App;
}

namespace shx::cli {

// The run of a command whose options the parsed line has filled, with the
// verbosity that -q or -v chose; returns the exit status (see ExitStatus).
using CommandRun = std::function<int(Verbosity verbosity)>;

struct CommandRow {
    const char* name;
    const char* summary; // its line in "shxtool --help"
    // Adds the command's own options to its subcommand, bound to a record that
    // the returned run reads once the line is parsed. -q and -v come after
    // them, for every command alike.
    CommandRun (*addOptions)(CLI::App& command);
};

// Every command, in the order that the help lists them.
std::span<const CommandRow* const> ShxtoolCommands();

} // namespace shx::cli
