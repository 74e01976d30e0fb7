// shxtool list of 1,000,000 and 5,000,000 entries beside the least a lister
// does (mapped_lister: a mapped read of the table, name and size a row, padded
// to the same output), with each program's peak memory; shxtool list and
// extract on an archive of 200,000 entries, beside unzip -l,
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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sched.h>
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

// --- list at millions of entries, beside a mapped read of the table --------

// An archive of count entries that holds only its table, the entries' bytes a
// hole in the file: list reads no entry, and the table is made in moments.
struct TableOnly {
    explicit TableOnly(uint32_t count) : count(count) {
        const uint32_t first = 20 + count * 36;
        std::ofstream out(Archive(), std::ios::binary);
        out << PffHeader(count, 20);
        std::string piece;
        for (uint32_t i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "E%07u.%s", i % 10'000'000u, Extensions[i % 8]);
            piece += PffRecord(0, first + i * 16, 16, 0, name);
            if (piece.size() >= (1u << 20) || i + 1 == count) {
                out << piece;
                piece.clear();
            }
        }
        out.close();
        fs::resize_file(Archive(), uint64_t{first} + uint64_t{count} * 16);
        listBytes = OutputBytes({SHXTOOL, "list", Archive().string()});
        const uint64_t bare = OutputBytes({MAPPED_LISTER, Archive().string(), "0", "--by-hand"});
        pad = std::to_string((listBytes - bare + count / 2) / count);
        listerBytes = OutputBytes({MAPPED_LISTER, Archive().string(), pad, "--by-hand"});
    }
    fs::path Archive() const { return dir.Path() / "SHvg.PFF"; }
    // The bytes a program writes to its standard output.
    static uint64_t OutputBytes(const std::vector<std::string>& arguments) {
        std::string command;
        for (const std::string& argument : arguments)
            command += "'" + argument + "' ";
        std::FILE* output = ::popen(command.c_str(), "r");
        uint64_t total = 0;
        char buffer[1 << 16];
        for (size_t n; output && (n = std::fread(buffer, 1, sizeof buffer, output)) > 0;)
            total += n;
        if (output)
            ::pclose(output);
        return total;
    }
    uint32_t count;
    TempDir dir;
    uint64_t listBytes = 0, listerBytes = 0;
    std::string pad;
};

const TableOnly& TableOf(const benchmark::State& state) {
    static std::unique_ptr<TableOnly> made;
    const auto count = static_cast<uint32_t>(state.range(0));
    if (!made || made->count != count) {
        made.reset(); // one on disk at a time
        made = std::make_unique<TableOnly>(count);
    }
    return *made;
}

// The measured program runs on one processor, as a user's listing would
// compete with everything else.
class OnOneProcessor {
public:
    OnOneProcessor() {
        ::sched_getaffinity(0, sizeof saved_, &saved_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        ::sched_setaffinity(0, sizeof one, &one);
    }
    ~OnOneProcessor() { ::sched_setaffinity(0, sizeof saved_, &saved_); }

private:
    cpu_set_t saved_{};
};

// Child processor time and peak resident memory per run, and the output's
// size (the same for the listing and its yardsticks).
void RunListing(benchmark::State& state, const std::vector<std::string>& arguments,
                uint64_t outputBytes) {
    OnOneProcessor pinned;
    double cpuMs = 0;
    long peakKb = 0, highestKb = 0;
    for (auto _ : state) {
        Check(state, RunProgram(arguments, {}, &cpuMs, &peakKb));
        highestKb = std::max(highestKb, peakKb);
    }
    ReportChildCpu(state, cpuMs);
    state.counters["peak_MiB"] = static_cast<double>(highestKb) / 1024.0;
    state.counters["output_MiB"] = static_cast<double>(outputBytes) / (1024.0 * 1024.0);
}

void BM_ShxtoolListMillions(benchmark::State& state) {
    const TableOnly& t = TableOf(state);
    RunListing(state, {SHXTOOL, "list", t.Archive().string()}, t.listBytes);
}

// Another build of shxtool (the environment's OTHER_SHXTOOL, such as one
// from before a change) on the same tables, in the same run.
void BM_OtherShxtoolListMillions(benchmark::State& state) {
    const char* other = std::getenv("OTHER_SHXTOOL");
    if (!other || !*other) {
        state.SkipWithError("OTHER_SHXTOOL is not set");
        for (auto _ : state) {
        }
        return;
    }
    const TableOnly& t = TableOf(state);
    RunListing(state, {other, "list", t.Archive().string()}, t.listBytes);
}

// printf for each record, as a small C tool prints.
void BM_MappedListerStdio(benchmark::State& state) {
    const TableOnly& t = TableOf(state);
    RunListing(state, {MAPPED_LISTER, t.Archive().string(), t.pad}, t.listerBytes);
}

// Rows made by hand into a buffer: the floor of a listing.
void BM_MappedListerByHand(benchmark::State& state) {
    const TableOnly& t = TableOf(state);
    RunListing(state, {MAPPED_LISTER, t.Archive().string(), t.pad, "--by-hand"}, t.listerBytes);
}

} // namespace

BENCHMARK(BM_ShxtoolListMillions)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OtherShxtoolListMillions)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MappedListerStdio)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MappedListerByHand)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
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
