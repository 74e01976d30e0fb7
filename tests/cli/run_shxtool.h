// Runs the built shxtool as a user would, in a chosen folder and environment,
// and collects what it wrote and how it ended.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace shx::testing {

struct RunResult {
    int status = -1; // exit status; -1 when it did not exit normally
    int signal = 0;  // the signal that ended it, if one did
    bool timedOut = false;
    std::string out;
    std::string err;
};

struct RunSetup {
    std::filesystem::path folder = "."; // the working folder
    // Variables to set ("" unsets one); the rest of the environment is kept.
    std::map<std::string, std::string> environment;
    // A run still going after this long is killed and reported as timedOut:
    // no command may hang.
    std::chrono::milliseconds timeout = std::chrono::seconds(120);
    // The address space the program may map, in bytes (ulimit -v); 0: no limit.
    uint64_t addressSpaceLimit = 0;
    // Runs the program wholly as this user and its group (the tests run as
    // root, who may write every file), so that file permissions apply to it.
    std::optional<uid_t> user;
};

RunResult RunShxtool(const std::vector<std::string>& arguments, const RunSetup& setup = {});

// Runs shxtool until it has written outputBytes to standard output (out holds
// them) and then ends it; a run that ends before keeps its status. For
// commands whose whole output would be far too long to collect.
RunResult RunShxtoolForOutput(const std::vector<std::string>& arguments, size_t outputBytes,
                              const RunSetup& setup = {});

std::vector<std::string> Lines(const std::string& text);

void PrintTo(const RunResult& result, std::ostream* os);

} // namespace shx::testing
