// shxtool as a function: parses argv as the program's command line, runs the
// chosen command and returns the exit status (0, 1 or 2; see ExitStatus). It
// never ends the process, so the program's main() and the argument fuzzer run
// the very same parsing and dispatch.
#pragma once

namespace shx::cli {

int RunShxtool(int argc, const char* const* argv);

} // namespace shx::cli
