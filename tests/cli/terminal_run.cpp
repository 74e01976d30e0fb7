#include "terminal_run.h"

#include "process_state.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace shx::testing {

RunResult RunShxtoolOnTerminal(const std::vector<std::string>& arguments,
                               const std::filesystem::path& folder, const std::string& typed) {
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        throw std::runtime_error("cannot make a pseudo-terminal");
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        DefaultEndingSignals();
        std::vector<std::string> words = arguments;
        std::vector<char*> argv{const_cast<char*>(SHXTOOL)};
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        ::execv(SHXTOOL, argv.data());
        ::_exit(127);
    }
    // The terminal keeps what is typed until the program reads it.
    if (!typed.empty() && ::write(terminal, typed.data(), typed.size()) < 0)
        throw std::runtime_error("cannot type on the pseudo-terminal");
    RunResult result;
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{terminal, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            result.timedOut = true;
            ::kill(child, SIGKILL);
            break;
        }
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            break; // EIO: the program has ended and closed the terminal
        shown.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(terminal);
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    for (size_t i = 0; i < shown.size(); ++i)
        if (!(shown[i] == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n'))
            result.out += shown[i];
    return result;
}

} // namespace shx::testing
