// shxtool list and extract on an archive of 200,000 entries, beside unzip -l,
// bsdtar -tf and 7z l listing, and unzip extracting, a zip archive that holds
// the same entries stored (no compression). Each measurement runs the program
// as a user would, with its output going to /dev/null. Needs zip, unzip,
// bsdtar and 7z (apt-get install zip unzip libarchive-tools p7zip-full).
// Besides wall time, each reports child_cpu_ms: the program's own user and
// system time per run, which a busy machine disturbs far less.
#include "writers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

constexpr int EntryCount = 200000;
constexpr size_t EntryBytes = 256;
const char* const Extensions[] = {"wav", "tga", "bms", "trn", "pcx", "jpg", "3di", "pwf"};

double CpuMilliseconds(const rusage& usage) {
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs program with arguments in folder, standard output to /dev/null;
// returns its exit status and adds its CPU time to *cpuMs when given.
int Run(const std::vector<std::string>& arguments, const fs::path& folder,
        double* cpuMs = nullptr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return -1;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (cpuMs)
        *cpuMs += CpuMilliseconds(usage);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The archive and the zip, built once: the same 200,000 entries of 256 bytes.
struct Archives {
    Archives() {
        const fs::path files = dir.Path() / "files";
        fs::create_directories(files);
        PffWriter archive;
        for (int i = 0; i < EntryCount; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "E%07d.%s", i, Extensions[i % 8]);
            std::string data(EntryBytes, static_cast<char>('a' + i % 26));
            WriteFileBytes(files / name, data);
            archive.Add(name, data);
        }
        archive.WriteTo(dir.Path() / "SHvg.PFF");
        if (Run({"zip", "-0", "-q", "-r", "-D", (dir.Path() / "entries.zip").string(), "."},
                files) != 0)
            std::fprintf(stderr, "zip failed: install zip and unzip for this benchmark\n");
        fs::remove_all(files);
    }
    fs::path Archive() const { return dir.Path() / "SHvg.PFF"; }
    fs::path Zip() const { return dir.Path() / "entries.zip"; }
    fs::path Fresh(const char* name) const {
        const fs::path out = dir.Path() / name;
        fs::remove_all(out);
        fs::create_directories(out);
        return out;
    }
    TempDir dir;
};

const Archives& Shared() {
    static const Archives archives;
    return archives;
}

void Check(benchmark::State& state, int status) {
    if (status != 0)
        state.SkipWithError("the program failed");
}

void BM_ShxtoolList(benchmark::State& state) {
    const Archives& a = Shared();
    for (auto _ : state)
        Check(state, Run({SHXTOOL, "list", a.Archive().string()}, a.dir.Path()));
}

void BM_UnzipList(benchmark::State& state) {
    const Archives& a = Shared();
    for (auto _ : state)
        Check(state, Run({"unzip", "-l", a.Zip().string()}, a.dir.Path()));
}

void BM_BsdtarList(benchmark::State& state) {
    const Archives& a = Shared();
    for (auto _ : state)
        Check(state, Run({"bsdtar", "-tf", a.Zip().string()}, a.dir.Path()));
}

void BM_SevenZipList(benchmark::State& state) {
    const Archives& a = Shared();
    for (auto _ : state)
        Check(state, Run({"7z", "l", a.Zip().string()}, a.dir.Path()));
}

void ReportChildCpu(benchmark::State& state, double cpuMs) {
    state.counters["child_cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
}

void BM_ShxtoolExtract(benchmark::State& state) {
    const Archives& a = Shared();
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = a.Fresh("out-shxtool");
        state.ResumeTiming();
        Check(state,
              Run({SHXTOOL, "extract", a.Archive().string(), "-o", out.string()}, out, &cpuMs));
    }
    ReportChildCpu(state, cpuMs);
}

void BM_UnzipExtract(benchmark::State& state) {
    const Archives& a = Shared();
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = a.Fresh("out-unzip");
        state.ResumeTiming();
        Check(state, Run({"unzip", "-q", "-o", a.Zip().string(), "-d", out.string()}, out, &cpuMs));
    }
    ReportChildCpu(state, cpuMs);
}

} // namespace

BENCHMARK(BM_ShxtoolList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BsdtarList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SevenZipList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShxtoolExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnzipExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
