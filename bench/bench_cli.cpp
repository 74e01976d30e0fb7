// shxtool list and extract on an archive of 200,000 entries, beside unzip -l,
// bsdtar -tf and 7z l listing, and unzip extracting, a zip archive that holds
// the same entries stored (no compression); and shxtool extract -f beside
// unzip -o over a folder that an earlier extraction filled, where every file
// is replaced (at 5,000 and 200,000 entries). Each measurement runs the
// program as a user would, with its output going to /dev/null. Needs zip,
// unzip, bsdtar and 7z (apt-get install zip unzip libarchive-tools
// p7zip-full). Besides wall time, each reports child_cpu_ms: the program's
// own user and system time per run, which a busy machine disturbs far less.
#include "run_program.h"
#include "writers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

constexpr int EntryCount = 200000;
constexpr size_t EntryBytes = 256;
const char* const Extensions[] = {"wav", "tga", "bms", "trn", "pcx", "jpg", "3di", "pwf"};

// The archive and the zip, built once for each count: the same entries of 256
// bytes.
struct Archives {
    explicit Archives(int count) {
        const fs::path files = dir.Path() / "files";
        fs::create_directories(files);
        PffWriter archive;
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "E%07d.%s", i, Extensions[i % 8]);
            std::string data(EntryBytes, static_cast<char>('a' + i % 26));
            WriteFileBytes(files / name, data);
            archive.Add(name, data);
        }
        archive.WriteTo(dir.Path() / "SHvg.PFF");
        if (RunProgram({"zip", "-0", "-q", "-r", "-D", (dir.Path() / "entries.zip").string(), "."},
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
    // A folder that holds every entry's file already, as an earlier
    // extraction left it a while ago: on the disk, nothing of it waiting in
    // the cache, so that the run over it pays only for its own writes.
    fs::path Extracted(const char* name) const {
        const fs::path out = Fresh(name);
        if (RunProgram({"unzip", "-q", "-o", Zip().string(), "-d", out.string()}, out) != 0)
            std::fprintf(stderr, "unzip failed: install zip and unzip for this benchmark\n");
        ::sync();
        return out;
    }
    TempDir dir;
};

const Archives& Shared(int count = EntryCount) {
    static std::map<int, std::unique_ptr<Archives>> built;
    std::unique_ptr<Archives>& archives = built[count];
    if (!archives)
        archives = std::make_unique<Archives>(count);
    return *archives;
}

void Check(benchmark::State& state, int status) {
    if (status != 0)
        state.SkipWithError("the program failed");
}

void BM_ShxtoolList(benchmark::State& state) {
    const Archives& a = Shared();
    for (auto _ : state)
        Check(state, RunProgram({SHXTOOL, "list", a.Archive().string()}, a.dir.Path()));
}

void BM_UnzipList(benchmark::State& state) {
    const Archives& a = Shared();
    for (auto _ : state)
        Check(state, RunProgram({"unzip", "-l", a.Zip().string()}, a.dir.Path()));
}

void BM_BsdtarList(benchmark::State& state) {
    const Archives& a = Shared();
    for (auto _ : state)
        Check(state, RunProgram({"bsdtar", "-tf", a.Zip().string()}, a.dir.Path()));
}

void BM_SevenZipList(benchmark::State& state) {
    const Archives& a = Shared();
    for (auto _ : state)
        Check(state, RunProgram({"7z", "l", a.Zip().string()}, a.dir.Path()));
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
        Check(state, RunProgram({SHXTOOL, "extract", a.Archive().string(), "-o", out.string()}, out,
                                &cpuMs));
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
        Check(state,
              RunProgram({"unzip", "-q", "-o", a.Zip().string(), "-d", out.string()}, out, &cpuMs));
    }
    ReportChildCpu(state, cpuMs);
}

// Every file is there from an earlier extraction and is replaced: each keeps
// its old bytes or takes the new ones whole, even through a power cut.
void BM_ShxtoolExtractOverExisting(benchmark::State& state) {
    const Archives& a = Shared(static_cast<int>(state.range(0)));
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = a.Extracted("over-shxtool");
        state.ResumeTiming();
        Check(state,
              RunProgram({SHXTOOL, "extract", a.Archive().string(), "-o", out.string(), "-f"}, out,
                         &cpuMs));
    }
    ReportChildCpu(state, cpuMs);
}

// unzip -o removes each file and writes it anew, leaving the bytes to the
// system's cache.
void BM_UnzipExtractOverExisting(benchmark::State& state) {
    const Archives& a = Shared(static_cast<int>(state.range(0)));
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = a.Extracted("over-unzip");
        state.ResumeTiming();
        Check(state,
              RunProgram({"unzip", "-q", "-o", a.Zip().string(), "-d", out.string()}, out, &cpuMs));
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
BENCHMARK(BM_ShxtoolExtractOverExisting)
    ->Arg(5000)
    ->Arg(EntryCount)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_UnzipExtractOverExisting)
    ->Arg(5000)
    ->Arg(EntryCount)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

BENCHMARK_MAIN();
