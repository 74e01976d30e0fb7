// Changing a large archive beside copying it with cp: replacing one 100 KiB
// entry of an archive of 100,000 entries should take at most 1/20 of the
// time cp takes to copy the archive, and compacting it at most 1.2 times that
// time. All timed by the clock on the wall, cp started as a program (no
// shell), each run after the others so that both find the archive in the
// page cache alike. Compact syncs its new file before it takes the archive's
// place, cp does not: cp followed by sync of the copy is timed too.
//
// The archive is 1 GiB; SHX_BENCH_ARCHIVE_MIB=64 (say) makes a quick run. The
// ratios are printed after the benchmarks.
#include "core/archive_edit.h"
#include "run_program.h"
#include "writers.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace shx;
using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t EntryCount = 100000;
constexpr size_t ReplacementSize = 100 * 1024;

uint64_t ArchiveBytes() {
    const char* mib = std::getenv("SHX_BENCH_ARCHIVE_MIB");
    const uint64_t size = mib ? std::strtoull(mib, nullptr, 10) : 1024;
    return std::max<uint64_t>(size, 16) << 20;
}

// The archive, written once: header, table, then the entries' bytes one
// after another.
struct BigArchive {
    BigArchive() {
        path = dir.File("SHvg.PFF");
        replacement = dir.File("replacement.dat");
        WriteFileBytes(replacement, std::string(ReplacementSize, 'r'));
        Write();
    }

    void Write() {
        const uint64_t tableEnd = 20 + uint64_t{EntryCount} * 36;
        const uint64_t entrySize = (ArchiveBytes() - tableEnd) / EntryCount;
        std::string head = PffHeader(EntryCount, 20);
        head.reserve(tableEnd);
        for (uint32_t i = 0; i < EntryCount; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "E%07u.DAT", i);
            head += PffRecord(0, static_cast<uint32_t>(tableEnd + i * entrySize),
                              static_cast<uint32_t>(entrySize), 0, name);
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        bool written = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
        const std::string chunk(8 << 20, 'd');
        for (uint64_t left = entrySize * EntryCount; left > 0 && written;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
            written = ::write(fd, chunk.data(), n) == static_cast<ssize_t>(n);
            left -= n;
        }
        ::fsync(fd);
        ::close(fd);
        if (!written)
            std::fprintf(stderr, "cannot write the archive %s\n", path.c_str());
        size = fs::file_size(path);
        header = ReadHeader();
    }

    std::string ReadHeader() const {
        std::string bytes(20, '\0');
        const int fd = ::open(path.c_str(), O_RDONLY);
        (void)!::pread(fd, bytes.data(), bytes.size(), 0);
        ::close(fd);
        return bytes;
    }

    // Back to the archive as written: a change only appends and rewrites the
    // header, so its length and header undo it.
    void Restore() const {
        const int fd = ::open(path.c_str(), O_WRONLY);
        (void)!::pwrite(fd, header.data(), header.size(), 0);
        (void)!::ftruncate(fd, static_cast<off_t>(size));
        ::close(fd);
    }

    TempDir dir;
    std::string path;
    std::string replacement;
    std::string header;
    uint64_t size = 0;
};

BigArchive& Archive() {
    static BigArchive archive;
    return archive;
}

// Runs a program (no shell) and waits for it; true when it succeeded.
bool Copy(const std::string& source, const std::string& target) {
    return RunProgram({"/bin/cp", source, target}) == 0;
}

// Seconds per run of each, for the ratios printed at the end.
double cpSeconds = 0, cpSyncSeconds = 0, replaceSeconds = 0, compactSeconds = 0;
double firstReplaceSeconds = 0, compactWithBackupSeconds = 0, compactHalfRemovedSeconds = 0;

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Copies the archive with cp once a run, then syncs the copy when asked;
// the seconds of a run go to *seconds.
void TimeCopies(benchmark::State& state, bool sync, double* seconds) {
    BigArchive& archive = Archive();
    const std::string copy = archive.dir.File("copy.PFF");
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(copy);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!Copy(archive.path, copy) || (sync && RunProgram({"/bin/sync", copy}) != 0))
            state.SkipWithError("cp or sync failed");
        total += std::chrono::steady_clock::now() - start;
    }
    fs::remove(copy);
    *seconds = Seconds(total) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive.size));
}

void BM_CpArchive(benchmark::State& state) {
    TimeCopies(state, false, &cpSeconds);
}

// cp and then sync of the copy: a copy that, like compact's, is on the disk
// when it ends.
void BM_CpAndSyncArchive(benchmark::State& state) {
    TimeCopies(state, true, &cpSyncSeconds);
}

void BM_ReplaceOneEntry(benchmark::State& state) {
    BigArchive& archive = Archive();
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        state.PauseTiming();
        archive.Restore();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const EditReport report = EditArchiveFile(
            archive.path, {EditOperation::Replace(EntryCount / 2, {archive.replacement, {}})},
            {.Backup = false, .BeforeWrite = {}});
        total += std::chrono::steady_clock::now() - start;
        if (!report.Committed)
            state.SkipWithError("the replacement was refused");
    }
    archive.Restore();
    replaceSeconds = Seconds(total) / static_cast<double>(state.iterations());
}

// The first change of an archive: its backup is copied (a reflink where the
// file system can), synced and named before the replacement is written.
void BM_FirstReplaceWithBackup(benchmark::State& state) {
    BigArchive& archive = Archive();
    const std::string backup = archive.path + ".bak";
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        state.PauseTiming();
        archive.Restore();
        fs::remove(backup);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const EditReport report = EditArchiveFile(
            archive.path, {EditOperation::Replace(EntryCount / 2, {archive.replacement, {}})});
        total += std::chrono::steady_clock::now() - start;
        if (!report.Committed || report.Backup.empty())
            state.SkipWithError("the replacement was refused or kept no backup");
    }
    fs::remove(backup);
    archive.Restore();
    firstReplaceSeconds = Seconds(total) / static_cast<double>(state.iterations());
}

// The change compact then undoes: one entry replaced (its live bytes stay
// in one run), or every other entry removed (half the archive, live in
// 50,000 pieces).
enum class Before { OneReplaced, HalfRemoved };

void TimeCompacts(benchmark::State& state, bool backup, double* seconds,
                  Before before = Before::OneReplaced) {
    BigArchive& archive = Archive();
    std::chrono::steady_clock::duration total{};
    std::vector<EditOperation> change;
    if (before == Before::OneReplaced)
        change.push_back(EditOperation::Replace(EntryCount / 2, {archive.replacement, {}}));
    else
        for (uint32_t index = 2; index <= EntryCount; index += 2)
            change.push_back(EditOperation::Remove(index));
    for (auto _ : state) {
        // The archive as written, changed: the bytes and the old table that
        // the change left behind are what compact leaves out.
        state.PauseTiming();
        archive.Write();
        EditArchiveFile(archive.path, change, {.Backup = false, .BeforeWrite = {}});
        fs::remove(archive.path + ".bak");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        CompactArchive(archive.path, {.Backup = backup, .BeforeWrite = {}});
        total += std::chrono::steady_clock::now() - start;
    }
    fs::remove(archive.path + ".bak");
    *seconds = Seconds(total) / static_cast<double>(state.iterations());
    archive.Write();
}

void BM_Compact(benchmark::State& state) {
    TimeCompacts(state, false, &compactSeconds);
}

void BM_CompactHalfRemoved(benchmark::State& state) {
    TimeCompacts(state, false, &compactHalfRemovedSeconds, Before::HalfRemoved);
}

// Compact as the first change: the backup is a copy of the old archive made
// before the new one is written.
void BM_CompactWithBackup(benchmark::State& state) {
    TimeCompacts(state, true, &compactWithBackupSeconds);
}

} // namespace

BENCHMARK(BM_CpArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CpAndSyncArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReplaceOneEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FirstReplaceWithBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Compact)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CompactHalfRemoved)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CompactWithBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (cpSeconds > 0) {
        std::printf("archive of %llu bytes, %u entries\n",
                    static_cast<unsigned long long>(Archive().size), EntryCount);
        if (replaceSeconds > 0)
            std::printf("replace one 100 KiB entry / cp: %.4f (goal: at most 0.05)\n",
                        replaceSeconds / cpSeconds);
        if (compactSeconds > 0)
            std::printf("compact / cp: %.3f (goal: at most 1.2)\n", compactSeconds / cpSeconds);
        if (compactSeconds > 0 && cpSyncSeconds > 0)
            std::printf("compact / (cp and sync): %.3f\n", compactSeconds / cpSyncSeconds);
        if (compactHalfRemovedSeconds > 0 && cpSyncSeconds > 0)
            std::printf("compact, half the entries removed / (cp and sync): %.3f (goal: at most "
                        "1.2)\n",
                        compactHalfRemovedSeconds / cpSyncSeconds);
        if (firstReplaceSeconds > 0 && cpSyncSeconds > 0)
            std::printf("first replace, with its backup / (cp and sync): %.3f\n",
                        firstReplaceSeconds / cpSyncSeconds);
        if (compactWithBackupSeconds > 0 && cpSyncSeconds > 0)
            std::printf("compact with its backup / (cp and sync): %.3f\n",
                        compactWithBackupSeconds / cpSyncSeconds);
    }
    return 0;
}
