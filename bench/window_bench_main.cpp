/*
 * Sets defaults for Qt and SDL, creates the application before Google Benchmark reads the flags,
 * then runs the chosen benchmarks while the application still exists.
 */
#include "window_bench_main.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

int RunWindowBenchmarks(int argc, char** argv, const TWindowBenchmarks& how) {
    // The last argument, 0, keeps any value the environment already gives.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (how.AddBenchmarks)
        how.AddBenchmarks();
    if (how.Reporter)
        benchmark::RunSpecifiedBenchmarks(how.Reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (how.BeforeQuit)
        how.BeforeQuit();
    return 0;
}
