// Opening and searching an archive of 100,000 entries, against a plain read
// of the same table bytes as the yardstick.
#include "archive/unit_tPFFFile.h"
#include "writers.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace shx;
using namespace shx::fixtures;

namespace {

// Builds one archive of 100,000 entries with no data bytes on first use, then times a raw read of
// its table as a floor, a full open, and work on a reader that each fixture opens in SetUp:
// walking every entry by index, looking up the last name, and counting the matches of two wildcard
// searches. Archive() and SetUp run outside the timed loops, so writing and opening the file are
// not counted there.
constexpr int EntryCount = 100000;
const char* const Extensions[] = {"wav", "tga", "bms", "trn", "pcx", "jpg", "3di", "pwf"};

// One archive for the whole run; the entries hold no bytes, so the file is
// the header and the 3.6 MB table.
struct BigArchive {
    BigArchive() {
        std::string table;
        // Reserves 36 bytes per record, the same size BM_PlainTableRead reads from offset 20.
        table.reserve(EntryCount * 36);
        for (int i = 0; i < EntryCount; ++i)
            table += PffRecord(i % 50 == 0 ? 1 : 0, 0, 0, 0, NameOf(i));
        path = dir.File("SHvg.PFF");
        WriteFileBytes(path, PffHeader(EntryCount, 20) + table);
        // IndexOfLastName looks this name up and expects the index EntryCount, the 1-based
        // position of the final record.
        lastName = NameOf(EntryCount - 1);
    }
    static std::string NameOf(int i) {
        char name[16];
        // For example, i = 99,999 gives "E0099999.pwf", because 99,999 % 8 = 7; the 12 characters
        // and the terminator fit in 16.
        std::snprintf(name, sizeof name, "E%07d.%s", i, Extensions[i % 8]);
        return name;
    }
    TempDir dir;
    std::string path;
    std::string lastName;
};

BigArchive& Archive() {
    // Function-local static: built on the first call, then shared by every benchmark until the
    // program exits.
    static BigArchive archive;
    return archive;
}

void BM_PlainTableRead(benchmark::State& state) {
    const std::string& path = Archive().path;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        // The buffer is allocated and zeroed inside the loop, so that cost is timed along with
        // open, pread and close.
        std::vector<char> table(EntryCount * 36);
        benchmark::DoNotOptimize(::pread(fd, table.data(), table.size(), 20));
        ::close(fd);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainTableRead)->Unit(benchmark::kMillisecond);

void BM_OpenArchive(benchmark::State& state) {
    const std::string& path = Archive().path;
    for (auto _ : state) {
        tPFFFile reader;
        reader.Open(path);
        // A short or failed open marks the run as an error rather than timing an empty reader.
        if (reader.FatCount != EntryCount)
            state.SkipWithError("archive did not open");
        benchmark::DoNotOptimize(reader.Fat.data());
    }
}
BENCHMARK(BM_OpenArchive)->Unit(benchmark::kMillisecond);

class OpenArchive : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        reader = std::make_unique<tPFFFile>();
        reader->Open(Archive().path);
    }
    void TearDown(const benchmark::State&) override { reader.reset(); }
    std::unique_ptr<tPFFFile> reader;
};

BENCHMARK_DEFINE_F(OpenArchive, WalkWithGetEntry)(benchmark::State& state) {
    uint32_t status, offset, size, attributes, gameAttr;
    std::string name;
    for (auto _ : state) {
        // Entry indices run from 1 to FatCount inclusive, not from 0.
        for (uint32_t i = 1; i <= reader->FatCount; ++i)
            reader->GetEntry(i, status, offset, size, attributes, gameAttr, name);
        benchmark::DoNotOptimize(name.data());
    }
}
BENCHMARK_REGISTER_F(OpenArchive, WalkWithGetEntry)->Unit(benchmark::kMillisecond);

BENCHMARK_DEFINE_F(OpenArchive, IndexOfLastName)(benchmark::State& state) {
    const std::string name = Archive().lastName;
    for (auto _ : state) {
        const int index = reader->IndexOf(name);
        if (index != EntryCount)
            state.SkipWithError("last name not found");
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK_REGISTER_F(OpenArchive, IndexOfLastName)->Unit(benchmark::kMillisecond);

void FullSearch(benchmark::State& state, tPFFFile& reader, const char* mask, int expected) {
    for (auto _ : state) {
        PFFSearchRec rec;
        int hits = 0;
        // FindFirst and FindNext return 0 for each match; the first nonzero result ends the count.
        for (int r = reader.FindFirst(mask, 0, rec); r == 0; r = reader.FindNext(rec))
            ++hits;
        if (hits != expected)
            state.SkipWithError("wrong number of hits");
    }
}

BENCHMARK_DEFINE_F(OpenArchive, SearchEveryEntry)(benchmark::State& state) {
    FullSearch(state, *reader, "*.*", EntryCount);
}
BENCHMARK_REGISTER_F(OpenArchive, SearchEveryEntry)->Unit(benchmark::kMillisecond);

BENCHMARK_DEFINE_F(OpenArchive, SearchTrn)(benchmark::State& state) {
    // Only i % 8 == 3 gets "trn", so 100,000 / 8 = 12,500 hits.
    FullSearch(state, *reader, "*.trn", EntryCount / 8);
}
BENCHMARK_REGISTER_F(OpenArchive, SearchTrn)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
