// The main of the benchmarks that need windows: a Qt application, offscreen
// and with the dummy sound driver unless the environment names others.
#pragma once

#include <functional>

namespace benchmark {
class BenchmarkReporter;
}

struct TWindowBenchmarks {
    std::function<void()> AddBenchmarks;              // after the flags are read
    benchmark::BenchmarkReporter* Reporter = nullptr; // the console's when null
    std::function<void()> BeforeQuit;                 // while the application still exists
};

// Runs the benchmarks that the flags choose; 1 for a flag it does not know.
int RunWindowBenchmarks(int argc, char** argv, const TWindowBenchmarks& how = {});
