// Runs the built shxtool as a user would, in a chosen folder and environment,
// and collects what it wrote and how it ended.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace shx::testing {

struct RunResult {
    int status = -1; // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

struct RunSetup {
    std::filesystem::path folder = "."; // the working folder
    // Variables to set ("" unsets one); the rest of the environment is kept.
    std::map<std::string, std::string> environment;
};

RunResult RunShxtool(const std::vector<std::string>& arguments, const RunSetup& setup = {});

std::vector<std::string> Lines(const std::string& text);

void PrintTo(const RunResult& result, std::ostream* os);

} // namespace shx::testing
