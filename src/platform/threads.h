// A thread object as the windows use it: created suspended,
// started by Resume, runs its body (Execute) once on a thread of its own and
// releases itself when the body returns.
#pragma once

#include <atomic>
#include <chrono>

namespace shx {

// From the idle class to time-critical; Linux threads take them as nice values.
enum class TThreadPriority {
    tpIdle,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical
};

class TThread {
public:
    // Always created suspended. Create it with new: once resumed it deletes
    // itself, and nothing else may touch it; one never resumed is deleted by
    // its creator.
    TThread();
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the body; a second call does nothing.
    void Resume();

    // Takes effect at once on the running thread, else when it starts.
    // Raising above normal needs a privilege that a desktop user rarely has;
    // the thread then stays at normal priority.
    void SetPriority(TThreadPriority priority);
    TThreadPriority Priority() const { return priority_; }

    // Threads that were resumed and have not yet released themselves.
    static int RunningCount();
    // Waits until every resumed thread has released itself, at most timeout;
    // true when none is left.
    static bool WaitForAll(std::chrono::milliseconds timeout);

protected:
    // The body; it must not raise.
    virtual void Execute() = 0;

private:
    void Run() noexcept;
    void ApplyPriority();

    std::atomic<TThreadPriority> priority_{TThreadPriority::tpNormal};
    std::atomic<int> threadId_{0}; // the kernel's id while running
    bool resumed_ = false;
};

} // namespace shx
