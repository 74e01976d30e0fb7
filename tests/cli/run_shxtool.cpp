#include "run_shxtool.h"

#include "writers.h"

#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace shx::testing {

namespace {

[[noreturn]] void RunChild(const std::vector<std::string>& arguments, const RunSetup& setup,
                           int outFd, int errFd) {
    if (::chdir(setup.folder.c_str()) != 0)
        ::_exit(127);
    for (const auto& [name, value] : setup.environment) {
        if (value.empty())
            ::unsetenv(name.c_str());
        else
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    const int nullFd = ::open("/dev/null", O_RDONLY);
    ::dup2(nullFd, STDIN_FILENO);
    std::vector<char*> argv;
    std::string program = SHXTOOL;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

} // namespace

RunResult RunShxtool(const std::vector<std::string>& arguments, const RunSetup& setup) {
    fixtures::TempDir capture;
    const std::string outPath = capture.File("out");
    const std::string errPath = capture.File("err");
    const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (outFd < 0 || errFd < 0)
        throw std::runtime_error("cannot capture the program's output");
    const pid_t child = ::fork();
    if (child == 0)
        RunChild(arguments, setup, outFd, errFd);
    ::close(outFd);
    ::close(errFd);
    int waitStatus = 0;
    ::waitpid(child, &waitStatus, 0);
    RunResult result;
    result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    result.out = fixtures::ReadFileBytes(outPath);
    result.err = fixtures::ReadFileBytes(errPath);
    return result;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

void PrintTo(const RunResult& result, std::ostream* os) {
    *os << "exit " << result.status << "\n--- stdout\n"
        << result.out << "--- stderr\n"
        << result.err;
}

} // namespace shx::testing
