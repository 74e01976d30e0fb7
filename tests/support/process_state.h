// A process state (current folder and environment) that a test sets up and
// gives back when it ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace shx::testing {

// Sets an environment variable (or removes it for nullopt) until destroyed.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Makes folder the process's current folder until destroyed.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::filesystem::path& folder);
    ~ScopedCurrentFolder();
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::filesystem::path saved_;
};

// For a child process that a test ends with SIGINT, SIGTERM or SIGHUP, after
// fork and before exec: those signals get their default action and are not
// blocked. The test program may have been started with them ignored (nohup,
// a shell's trap ''), and ignored signals stay ignored across exec, as does
// the program's own choice to leave them so.
void DefaultEndingSignals();

} // namespace shx::testing
