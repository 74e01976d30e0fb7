// The commands of shxtool. main() only parses the command line into these
// option records and runs the chosen command; each command writes its rows or
// JSON document to standard output and its complaints to standard error.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace shx::cli {

// Exit statuses: a command that failed (its reason is on standard error)
// ends with 1; a command line that cannot be parsed with 2.
enum ExitStatus : int { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

struct ListOptions {
    std::string archive;
    bool json = false;
    bool header = false;
};
int RunList(const ListOptions& options);

struct ExtractOptions {
    std::string archive;
    std::vector<std::string> masks; // none: every entry
    std::string folder = ".";
};
int RunExtract(const ExtractOptions& options);

struct MissionsOptions {
    std::optional<std::string> gameFolder;
    bool json = false;
};
int RunMissions(const MissionsOptions& options);

struct ActivateOptions {
    // "[GAME_FOLDER] NAME...": the first is the folder when it names one.
    std::vector<std::string> arguments;
    bool activate = true; // false: deactivate
};
int RunActivate(const ActivateOptions& options);

struct TerrainsOptions {
    std::optional<std::string> gameFolder;
    bool json = false;
};
int RunTerrains(const TerrainsOptions& options);

struct SoundsOptions {
    std::string archive;
    std::string entry;
    std::optional<std::string> exportFolder;
    bool json = false;
};
int RunSounds(const SoundsOptions& options);

} // namespace shx::cli
