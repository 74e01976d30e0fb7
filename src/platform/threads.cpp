#include "platform/threads.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace shx {

namespace {

// The count of running threads outlives every static object: a thread may
// release itself while the process is ending.
struct RunningThreads {
    std::mutex mutex;
    std::condition_variable released;
    int count = 0;
};

RunningThreads& Running() {
    static RunningThreads* running = new RunningThreads();
    return *running;
}

// Two nice steps for each step of the original's priorities: a lowest
// thread yields to normal ones without starving on a busy machine.
int NiceValue(TThreadPriority priority) {
    switch (priority) {
    case TThreadPriority::tpIdle:
        return 19;
    case TThreadPriority::tpLowest:
        return 4;
    case TThreadPriority::tpLower:
        return 2;
    case TThreadPriority::tpNormal:
        return 0;
    case TThreadPriority::tpHigher:
        return -2;
    case TThreadPriority::tpHighest:
        return -4;
    case TThreadPriority::tpTimeCritical:
        return -20;
    }
    return 0;
}

int CurrentThreadId() {
    return static_cast<int>(syscall(SYS_gettid));
}

} // namespace

TThread::TThread() = default;
TThread::~TThread() = default;

void TThread::Resume() {
    if (resumed_)
        return;
    resumed_ = true;
    {
        std::lock_guard lock(Running().mutex);
        ++Running().count;
    }
    try {
        std::thread([this] { Run(); }).detach();
    } catch (...) {
        // No thread: the object stays its creator's, and counts as never started.
        resumed_ = false;
        std::lock_guard lock(Running().mutex);
        --Running().count;
        throw;
    }
}

void TThread::SetPriority(TThreadPriority priority) {
    priority_ = priority;
    if (threadId_ != 0)
        ApplyPriority();
}

void TThread::ApplyPriority() {
    // A refused change (raising without the privilege) leaves the priority as it was.
    setpriority(PRIO_PROCESS, static_cast<id_t>(threadId_.load()), NiceValue(priority_));
}

void TThread::Run() noexcept {
    threadId_ = CurrentThreadId();
    if (priority_ != TThreadPriority::tpNormal)
        ApplyPriority();
    Execute();
    delete this;
    RunningThreads& running = Running();
    std::lock_guard lock(running.mutex);
    --running.count;
    running.released.notify_all();
}

int TThread::RunningCount() {
    std::lock_guard lock(Running().mutex);
    return Running().count;
}

bool TThread::WaitForAll(std::chrono::milliseconds timeout) {
    RunningThreads& running = Running();
    std::unique_lock lock(running.mutex);
    return running.released.wait_for(lock, timeout, [&] { return running.count == 0; });
}

} // namespace shx
