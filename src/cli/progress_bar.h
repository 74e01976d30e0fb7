// A progress bar on standard error for long runs: it appears only when
// standard error is a terminal and the run has taken more than half a second
// (SHXTOOL_PROGRESS_DELAY milliseconds, when set), and it redraws at most
// ten times a second. It fills by bytes when it is told of them, else by
// items, and counts the items either way.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace shx::cli {

class ProgressBar {
public:
    // shown: false keeps the bar away even on a terminal (--quiet).
    explicit ProgressBar(uint64_t total, bool shown = true);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // done items so far; current is the name being worked on.
    void Update(uint64_t done, const std::string& current);
    // done bytes so far of total; the bar fills by them from then on.
    void UpdateBytes(uint64_t done, uint64_t total);
    // Clears the bar's line, if it was drawn: whatever is written to the
    // terminal next starts on a line of its own.
    void Finish();

private:
    using Clock = std::chrono::steady_clock;
    void DrawIfDue();
    void Draw();

    uint64_t total_;
    bool enabled_;
    bool drawn_ = false;
    uint64_t done_ = 0;
    std::string current_;
    bool byBytes_ = false;
    uint64_t doneBytes_ = 0;
    uint64_t totalBytes_ = 0;
    Clock::duration quietTime_;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
};

// bytes as a person reads them: "512 B", "600.0 MiB", "1.5 GiB".
std::string ByteAmount(uint64_t bytes);

} // namespace shx::cli
