// The built shxtool in a process of its own that the test follows call by
// call (ptrace): it stops at the entry of the system calls a test picks, so
// that the test can look at the disk at that moment, run another program
// while it waits there, or end it there with a signal. Moments chosen so do
// not depend on how fast the machine is.
#pragma once

#include "run_shxtool.h"
#include "writers.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace shx::testing {

// A system call as the traced program enters it.
struct SystemCall {
    long number = -1;
    std::array<uint64_t, 6> arguments{};
};

// Whether the call writes, syncs, truncates, renames, links, removes or
// creates a file, or changes a file's mode or owner: the moments at which
// what is on the disk can change.
bool ChangesFiles(const SystemCall& call);

// The path that the traced process's descriptor fd stands for ("" when it
// has none).
std::string PathOfDescriptor(pid_t pid, int fd);

class TracedShxtool {
public:
    // Starts shxtool with arguments in folder and stops it before its first
    // instruction. Standard input is /dev/null; the output is kept for
    // Result().
    TracedShxtool(const std::vector<std::string>& arguments, const std::filesystem::path& folder);
    // A program still running is killed.
    ~TracedShxtool();
    TracedShxtool(const TracedShxtool&) = delete;
    TracedShxtool& operator=(const TracedShxtool&) = delete;

    // False when this system lets no process follow another (a container
    // without ptrace); why says so.
    bool Started(std::string* why = nullptr) const;
    pid_t Pid() const { return pid_; }

    // Lets the program run to the entry of its next call that stopHere
    // accepts: true when it waits there, false when it ended first.
    bool RunTo(const std::function<bool(const SystemCall&)>& stopHere);
    bool RunToNextChange() { return RunTo(ChangesFiles); }
    // The call it waits at.
    const SystemCall& Waiting() const { return waiting_; }

    // Sends signal while it waits, lets it go and waits for its end.
    void EndWith(int signal);
    // Lets it go on, no longer followed, and waits for its end.
    void Release();
    // How it ended and what it wrote; only after EndWith, Release or a RunTo
    // that returned false.
    RunResult Result() const;

private:
    void Wait();

    fixtures::TempDir capture_;
    pid_t pid_ = -1;
    bool started_ = false;
    bool ended_ = false;
    int waitStatus_ = 0;
    int passOn_ = 0; // a signal meant for the program, given back when it goes on
    SystemCall waiting_;
};

} // namespace shx::testing
