// The shxtool commands that change archives: add, replace, rename, remove,
// create and compact. Each command is one change, made whole or not at all
// (core/archive_edit.h); refused operations are named one a line on standard
// error and leave the archive as it was.
#pragma once

#include "cli/cli_output.h"
#include "cli/entry_choice.h"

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

} // namespace shx::cli
