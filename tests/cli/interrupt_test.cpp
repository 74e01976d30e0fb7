// Ctrl+C, a hangup or a kill in the middle of extracting a large entry: no
// temporary file stays behind, and a file being replaced keeps its old
// content. The archive is sparse, so its gigabyte entry costs no disk.
#include "process_state.h"
#include "run_shxtool.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace shx::testing;
using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t BigSize = 1u << 30;

// The most that the program has written into a file it holds open inside
// folder; empty until it holds one there. (It also holds the file being
// replaced, which keeps its old size.)
std::optional<off_t> WrittenInside(pid_t pid, const fs::path& folder) {
    const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
    std::optional<off_t> most;
    std::error_code error;
    for (const auto& fd : fs::directory_iterator(fds, error)) {
        const fs::path target = fs::read_symlink(fd.path(), error);
        if (error || target.parent_path() != folder)
            continue;
        struct stat info {};
        if (::stat(fd.path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
            most = std::max(most.value_or(0), info.st_size);
    }
    return most;
}

struct InterruptCase {
    const char* title;
    int signal;
    bool replacing; // a file of the entry's name is there before
};

void PrintTo(const InterruptCase& c, std::ostream* os) {
    *os << c.title;
}

class Interrupted : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(Interrupted, LeavesNoTemporaryFileAndTheOldFileWhole) {
    const InterruptCase& c = GetParam();
    TempDir game, out;
    const fs::path archive = game.Path() / "BIG.PFF";
    WriteFileBytes(archive, PffHeader(1, 20) + PffRecord(0, 56, BigSize, 0, "BIG.DAT"));
    fs::resize_file(archive, 56 + uint64_t{BigSize});
    if (c.replacing)
        WriteFileBytes(out.Path() / "BIG.DAT", "the old content");

    const fs::path folder = fs::canonical(out.Path());
    const pid_t child = ::fork();
    if (child == 0) {
        DefaultEndingSignals();
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execl(SHXTOOL, SHXTOOL, "extract", archive.c_str(), "-o", folder.c_str(), nullptr);
        ::_exit(127);
    }
    // Wait until the entry is being written, some megabytes in.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool writing = false;
    while (!writing && std::chrono::steady_clock::now() < deadline) {
        const std::optional<off_t> written = WrittenInside(child, folder);
        writing = written && *written >= (4 << 20);
        if (!writing)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(child, c.signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(writing) << "the extraction was never seen under way";
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended on its own, status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal);

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    if (c.replacing) {
        EXPECT_EQ(left, std::vector<std::string>{"BIG.DAT"});
        EXPECT_EQ(ReadFileBytes(folder / "BIG.DAT"), "the old content");
    } else {
        EXPECT_EQ(left, std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(InterruptCase{"InterruptReplacing", SIGINT, true},
                                           InterruptCase{"TerminateReplacing", SIGTERM, true},
                                           InterruptCase{"HangupReplacing", SIGHUP, true},
                                           InterruptCase{"InterruptNewFile", SIGINT, false},
                                           InterruptCase{"KillReplacing", SIGKILL, true}),
                         [](const auto& info) { return std::string(info.param.title); });

} // namespace
