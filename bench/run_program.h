// Starting a yardstick program (cp, unzip, sync, ...) as a user would, without
// a shell, for the benchmarks that time it beside ours.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Runs arguments[0] (looked up on PATH unless it holds a "/") with the rest
// as its arguments, its standard output going to /dev/null, in folder unless
// that is empty. Returns its exit status, or -1 when it could not start or
// did not exit by itself; adds its user and system time in milliseconds to
// *cpuMs when given, and sets *peakKb to its peak resident memory in KiB
// (ru_maxrss) when given.
int RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& folder = {},
               double* cpuMs = nullptr, long* peakKb = nullptr);
