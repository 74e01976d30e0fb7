// The shxtool commands that change archives: add, replace, rename, remove,
// create and compact. Each command is one change, made whole or not at all
// (core/archive_edit.h); refused operations are named one a line on standard
// error and leave the archive as it was.
#pragma once

#include "cli/cli_output.h"
#include "cli/entry_choice.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shx::cli {

struct ArchiveChangeOptions {
    std::string archive;
    std::vector<std::string> files; // add, create: the files to put in; replace: the one file
    std::string as;                 // add --as: the entry's name for the one file
    std::string name;               // replace, rename: the entry as typed
    std::string newName;            // rename
    PatternOptions patterns;        // remove
    // add, create: the new records' words (default: the archive's most common)
    std::optional<uint32_t> status;
    std::optional<uint32_t> attributes;
    std::optional<uint32_t> gameAttr;
    std::optional<uint32_t> spare;
    bool force = false;    // add: replace an entry of the name; create: replace the file
    bool noBackup = false; // no NAME.bak before the first change
    bool json = false;
    Verbosity verbosity = Verbosity::Normal;
};

int RunAdd(const ArchiveChangeOptions& options);
int RunReplace(const ArchiveChangeOptions& options);
int RunRename(const ArchiveChangeOptions& options);
int RunRemove(const ArchiveChangeOptions& options);
int RunCreate(const ArchiveChangeOptions& options);
int RunCompact(const ArchiveChangeOptions& options);

inline constexpr std::array<const char*, 6> EditCommandNames = {"add",    "replace", "rename",
                                                                "remove", "create",  "compact"};

// The options each of the commands fills while the command line is parsed.
struct EditCommandLine {
    ArchiveChangeOptions add, replace, rename, remove, create, compact;
};

// Adds the six commands to app; addVerbosity gives each -q and -v.
void AddEditCommands(CLI::App& app, EditCommandLine& line,
                     const std::function<void(CLI::App&)>& addVerbosity);

// Runs the command that the parsed line chose, with its exit status; nothing
// when the line chose another command.
std::optional<int> RunEditCommand(const CLI::App& app, EditCommandLine& line, Verbosity verbosity);

} // namespace shx::cli
