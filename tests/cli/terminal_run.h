// Runs the built shxtool (or another program, such as a shell) on a
// pseudo-terminal, as a user at a terminal runs it: standard input, output
// and error are the terminal, and what the user types is there to be read.
#pragma once

#include "run_shxtool.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace shx::testing {

// typed is what the user types, line ends included; out holds all the
// terminal showed (output, errors and the echo of what was typed), with the
// terminal's "\r\n" line ends made "\n".
RunResult RunShxtoolOnTerminal(const std::vector<std::string>& arguments,
                               const std::filesystem::path& folder, const std::string& typed);

// What the user types once the terminal shows a text: after shown appears
// (past where the step before found its own), typed is typed.
struct TerminalStep {
    std::string shown;
    std::string typed;
};

struct TerminalSession {
    std::vector<std::string> command;   // the program and its arguments
    std::filesystem::path folder = "."; // the working folder
    // Variables to set; the rest of the environment is kept.
    std::map<std::string, std::string> environment;
    std::string typed; // typed at once, before any step
    std::vector<TerminalStep> steps;
    // Once it says true of what the terminal showed so far (as it came,
    // "\r\n" kept), the program is ended with SIGTERM.
    std::function<bool(const std::string& shown)> endWhen;
    // What still runs after this long is killed (timedOut).
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

// Runs the session to its end (the program's, the one endWhen asks for, or
// its timeout). out is as above.
RunResult RunOnTerminal(const TerminalSession& session);

} // namespace shx::testing
