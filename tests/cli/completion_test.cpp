// shxtool's shell completion as a user meets it: each shell runs on a
// pseudo-terminal with the completion loaded, and TAB is pressed twice, for
// the same line more than once in a session.
#include "terminal_run.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using namespace shx::testing;
using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

// The program's path as the shell's search finds it, or "" without it.
fs::path OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((fs::path(folder) / program).c_str(), X_OK) == 0)
            return fs::path(folder) / program;
    return {};
}

struct ShellCase {
    const char* title;
    const char* program;
    std::vector<std::string> options;
    std::string needed; // a file the shell's completion needs besides ours ("" for none)
    std::string load;   // the commands that load the completion
};

void PrintTo(const ShellCase& c, std::ostream* os) {
    *os << c.title;
}

// A line typed up to the TABs, and what the list must then show: its last
// word is waited for, the others must be there too.
struct Probe {
    std::string line;
    std::vector<std::string> listed;
};

class ShellCompletion : public ::testing::TestWithParam<ShellCase> {
protected:
    ShellCompletion() {
        for (const char* name : {"a.Pff", "b.PFF", "c.pff", "notes.txt"})
            WriteFileBytes(folder.Path() / name, "");
        fs::create_directory(folder.Path() / "sub");
    }
    TempDir folder;
};

TEST_P(ShellCompletion, OffersArchivesAndOptionsAtEveryCompletion) {
    const ShellCase& shell = GetParam();
    const fs::path program = OnPath(shell.program);
    if (program.empty())
        GTEST_SKIP() << shell.program << " is not installed (scripts/setup installs it)";
    if (!shell.needed.empty() && !fs::exists(shell.needed))
        GTEST_SKIP() << shell.needed << " is missing (scripts/setup installs it)";

    // The list command twice: the second completion of a session must work
    // as the first did.
    const std::vector<Probe> probes = {
        {"shxtool list ", {"a.Pff", "b.PFF", "sub/", "c.pff"}},
        {"shxtool list ", {"a.Pff", "b.PFF", "sub/", "c.pff"}},
        {"shxtool remove X --", {"--json", "--archive-wildcards", "--no-backup"}},
        {"shxtool extract a.Pff --", {"--output", "--no-clobber", "--force"}},
    };
    TerminalSession session{.folder = folder.Path(),
                            .environment = {{"TERM", "dumb"},
                                            {"HOME", folder.Path().string()},
                                            {"INPUTRC", "/dev/null"}},
                            .timeout = std::chrono::seconds(20)};
    session.command.push_back(program.string());
    session.command.insert(session.command.end(), shell.options.begin(), shell.options.end());
    // The prompt is spelt in two pieces so that its echo is no prompt.
    session.typed = "PS1='READY''> '; " + shell.load + "\n";
    for (size_t i = 0; i < probes.size(); ++i) {
        const std::string mark = "DONE" + std::to_string(i);
        session.steps.push_back({"READY> ", probes[i].line + "\t\t"});
        session.steps.push_back({probes[i].listed.back(), "\x15"
                                                          "echo '" +
                                                              mark + "'.\n"});
        session.steps.push_back({mark + ".", ""});
    }
    session.steps.push_back({"READY> ", "exit\n"});
    const RunResult result = RunOnTerminal(session);
    ASSERT_FALSE(result.timedOut) << ::testing::PrintToString(result.out);

    // What each probe listed: between its TABs and its mark.
    size_t from = 0;
    for (size_t i = 0; i < probes.size(); ++i) {
        const std::string mark = "DONE" + std::to_string(i) + ".";
        const size_t to = result.out.find(mark, from);
        ASSERT_NE(to, std::string::npos) << mark;
        const std::string listed = result.out.substr(from, to - from);
        for (const std::string& word : probes[i].listed)
            EXPECT_NE(listed.find(word), std::string::npos)
                << probes[i].line << " (probe " << i << ") lacks " << word << ": "
                << ::testing::PrintToString(listed);
        EXPECT_EQ(listed.find("notes.txt"), std::string::npos)
            << probes[i].line << " (probe " << i
            << ") offers a file that is no archive: " << ::testing::PrintToString(listed);
        from = to + mark.size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shells, ShellCompletion,
    ::testing::Values(
        ShellCase{"bash",
                  "bash",
                  {"--norc", "--noprofile", "-i"},
                  "/usr/share/bash-completion/bash_completion",
                  "source /usr/share/bash-completion/bash_completion; source " SHX_COMPLETIONS
                  "/shxtool.bash"},
        ShellCase{"zsh",
                  "zsh",
                  {"-f", "-i"},
                  "",
                  "fpath=(" SHX_COMPLETIONS " $fpath); autoload -Uz compinit; compinit -u -D"}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
