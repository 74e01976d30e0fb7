// Every bulk operation at 10,000, 100,000 and 1,000,000 entries (and more
// with --sizes), with its cost per entry at each size: no operation may grow
// faster than its work. At the end a table gives the cost per entry at each
// size and its ratio to the cost at the smallest size. The browser's list,
// sort and find line also run at 5,000,000 entries (--browser-sizes; empty
// for none), over an archive that holds only its table (the entries' bytes
// are a hole in the file), since they read no entry.
//
//     bench_scaling [--sizes=10000,100000,1000000] [--browser-sizes=5000000]
//                   [benchmark options]
//
// The game folder of each size holds a main archive of N entries (every
// twentieth a mission) and a terrain archive of N entries (every hundredth a
// terrain descriptor); the entries hold a few bytes each, so the work is the
// table, the names and the files, not the bytes.
#include "archive/unit_tPFFFile.h"
#include "browser/form_pffbrowser.h"
#include "cli/shxtool_app.h"
#include "core/extraction.h"
#include "format_writers.h"
#include "formats/unit_trnfile.h"
#include "missions/form_MissionManager.h"
#include "run_program.h"
#include "widgets/form_SelectXtractdir.h"
#include "window_bench_main.h"
#include "writers.h"

#include <QApplication>
#include <QLineEdit>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

using namespace shx;
using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

std::vector<int64_t> Sizes = {10'000, 100'000, 1'000'000};
std::vector<int64_t> BrowserSizes = {5'000'000};

const char* const Extensions[] = {"wav", "tga", "pcx", "jpg", "txt", "3di", "def", "anm", "pwf"};
constexpr uint32_t EntryBytes = 16;

std::string EntryName(uint32_t i, const char* extension) {
    char name[16];
    std::snprintf(name, sizeof name, "E%07u.%s", i % 10'000'000u, extension);
    return name;
}

// Writes an archive of count entries; special(i) gives the bytes and
// extension of entry i when it is not an ordinary one.
template <typename Special>
void WriteArchive(const fs::path& path, uint32_t count, Special special) {
    std::vector<std::string> data(count);
    std::string table;
    table.reserve(size_t{count} * 36);
    uint32_t offset = 20 + count * 36;
    for (uint32_t i = 0; i < count; ++i) {
        std::string extension = Extensions[i % 9];
        data[i] = std::string(EntryBytes, static_cast<char>('a' + i % 26));
        special(i, data[i], extension);
        table += PffRecord(0, offset, static_cast<uint32_t>(data[i].size()), 0,
                           EntryName(i, extension.c_str()));
        offset += static_cast<uint32_t>(data[i].size());
    }
    std::ofstream out(path, std::ios::binary);
    out << PffHeader(count, 20) << table;
    for (const std::string& bytes : data)
        out << bytes;
}

// The same table as WriteArchive writes without special entries, the
// entries' bytes left a hole: a table of millions of records is made in
// moments and takes no room for the bytes.
void WriteTableOnly(const fs::path& path, uint32_t count) {
    std::ofstream out(path, std::ios::binary);
    out << PffHeader(count, 20);
    std::string piece;
    const uint32_t first = 20 + count * 36;
    for (uint32_t i = 0; i < count; ++i) {
        piece +=
            PffRecord(0, first + i * EntryBytes, EntryBytes, 0, EntryName(i, Extensions[i % 9]));
        if (piece.size() >= (1u << 20) || i + 1 == count) {
            out << piece;
            piece.clear();
        }
    }
    out.close();
    fs::resize_file(path, uint64_t{first} + uint64_t{count} * EntryBytes);
}

std::string Descriptor(uint32_t i) {
    return TrnText({{"terrain_name", "Terrain " + std::to_string(i)},
                    {"terrain_creator", "Bench"},
                    {"color_map", "C" + std::to_string(i)}});
}

// A game folder of one size, made once and kept for all its benchmarks.
struct Game {
    Game(uint32_t count, bool tableOnly) : count(count) {
        fs::create_directories(out);
        if (tableOnly) {
            WriteTableOnly(dir.Path() / "SHvg.PFF", count);
            return;
        }
        WriteArchive(dir.Path() / "SHvg.PFF", count,
                     [](uint32_t i, std::string& data, std::string& ext) {
                         if (i % 20 == 0) {
                             data = BmsHeader(i % 40 == 0 ? "BMS" : "FwO",
                                              "Mission " + std::to_string(i), GameTypeDM);
                             ext = "bms";
                         }
                     });
        WriteArchive(dir.Path() / "TERRAINS.PFF", count,
                     [](uint32_t i, std::string& data, std::string& ext) {
                         if (i % 100 == 0) {
                             data = Descriptor(i);
                             ext = "trn";
                         }
                     });
    }
    void EmptyOut() {
        fs::remove_all(out);
        fs::create_directories(out);
    }
    std::string Main() const { return (dir.Path() / "SHvg.PFF").string(); }
    std::string Folder() const { return dir.Path().string(); }

    uint32_t count;
    TempDir dir;
    fs::path out = dir.Path() / "out";
};

std::map<uint32_t, std::unique_ptr<Game>> games;
Game& GameOf(const benchmark::State& state) {
    const auto count = static_cast<uint32_t>(state.range(0));
    auto& game = games[count];
    if (!game) {
        games.clear(); // one size on disk at a time
        auto& made = games[count];
        const bool tableOnly = std::find(Sizes.begin(), Sizes.end(), state.range(0)) == Sizes.end();
        made = std::make_unique<Game>(count, tableOnly);
        return *made;
    }
    return *game;
}

void CountPerEntry(benchmark::State& state) {
    state.counters["per_entry"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// shxtool in this process, its standard output thrown away.
void Shxtool(benchmark::State& state, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "shxtool");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    const int status = cli::RunShxtool(static_cast<int>(argv.size()), argv.data());
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(null);
    if (status != 0)
        state.SkipWithError("shxtool failed");
}

void Paint(QAbstractItemView* view) {
    QApplication::processEvents();
    benchmark::DoNotOptimize(view->viewport()->grab());
}

// The browser over the main archive of a game.
struct Browsing {
    explicit Browsing(Game& game) {
        main.Open(game.Main());
        browser.MainArchive = &main;
        browser.TerrainArchive = &terrain;
        folder.folder = game.out.string();
        browser.frm_selectXtractdir = &folder;
    }
    void Show() {
        browser.show();
        Paint(browser.ListView1);
    }
    class FixedFolder : public Tfrm_selectXtractdir {
    public:
        std::string folder;
        int exec() override {
            XtractDir = folder;
            return QDialog::Accepted;
        }
    };
    tPFFFile main;
    tPFFFile terrain;
    FixedFolder folder;
    Tfrm_pffbrowser browser;
};

void BM_List(benchmark::State& state) {
    Game& game = GameOf(state);
    for (auto _ : state)
        Shxtool(state, {"list", game.Main()});
    CountPerEntry(state);
}

// Kilobytes of a line of /proc/self/status ("VmRSS:", "VmHWM:").
double StatusKilobytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size()));
    return 0;
}

// The browser's first showing lists every row; how much the process's peak
// resident memory grows then, per row, is what the list costs beyond the
// archive's own table (loaded before).
void BM_BrowserFillAndPaint(benchmark::State& state) {
    Browsing b(GameOf(state));
    // Memory freed earlier (the game's making) goes back to the system first,
    // so that what the browser takes shows as growth, not as reuse.
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    const double before = StatusKilobytes("VmRSS:");
    b.Show();
    state.counters["bytes_per_row"] =
        (StatusKilobytes("VmHWM:") - before) * 1024.0 / static_cast<double>(state.range(0));
    for (auto _ : state) {
        b.browser.FillList();
        Paint(b.browser.ListView1);
    }
    CountPerEntry(state);
}

// The first sort by name, as the user clicks the column: the order it makes
// is what a sorted list costs per row beyond the unsorted list.
void BM_BrowserSortByName(benchmark::State& state) {
    Browsing b(GameOf(state));
    b.Show();
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = StatusKilobytes("VmRSS:");
    b.browser.ListView1ColumnClick(ColName);
    Paint(b.browser.ListView1);
    state.counters["bytes_per_row"] =
        (StatusKilobytes("VmHWM:") - before) * 1024.0 / static_cast<double>(state.range(0));
    for (auto _ : state) {
        b.browser.ListView1ColumnClick(ColName);
        Paint(b.browser.ListView1);
    }
    CountPerEntry(state);
}

void BM_BrowserFilter(benchmark::State& state) {
    Browsing b(GameOf(state));
    b.Show();
    b.browser.Findentries1Click();
    for (auto _ : state) {
        state.PauseTiming();
        b.browser.FindEdit1->clear();
        QApplication::processEvents();
        state.ResumeTiming();
        b.browser.FindEdit1->setText(QStringLiteral("*7.wav"));
        Paint(b.browser.ListView1);
    }
    CountPerEntry(state);
}

// The find line typed into a key at a time, each keystroke until the list
// is painted, then emptied again a key at a time: the slowest keystroke is
// what the user waits for.
void FindTyping(benchmark::State& state, const QString& typed) {
    Browsing b(GameOf(state));
    b.Show();
    b.browser.Findentries1Click();
    double slowest = 0, total = 0;
    int keystrokes = 0;
    auto key = [&](const QString& text) {
        const auto start = std::chrono::steady_clock::now();
        b.browser.FindEdit1->setText(text);
        Paint(b.browser.ListView1);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        slowest = std::max(slowest, ms);
        total += ms;
        ++keystrokes;
    };
    for (auto _ : state) {
        for (qsizetype n = 1; n <= typed.size(); ++n)
            key(typed.left(n));
        for (qsizetype n = typed.size() - 1; n >= 0; --n)
            key(typed.left(n));
    }
    state.counters["slowest_keystroke_ms"] = slowest;
    state.counters["mean_keystroke_ms"] = total / std::max(keystrokes, 1);
}

void BM_BrowserFindTypingPattern(benchmark::State& state) {
    FindTyping(state, QStringLiteral("*7.wav"));
}

void BM_BrowserFindTypingText(benchmark::State& state) {
    FindTyping(state, QStringLiteral("0012.t"));
}

void BM_FullSearch(benchmark::State& state) {
    tPFFFile main;
    main.Open(GameOf(state).Main());
    for (auto _ : state) {
        PFFSearchRec rec;
        int found = 0;
        for (int more = main.FindFirst("*.*", 0, rec); more == 0; more = main.FindNext(rec))
            ++found;
        benchmark::DoNotOptimize(found);
    }
    CountPerEntry(state);
}

void BM_BrowserExtract(benchmark::State& state) {
    Game& game = GameOf(state);
    Browsing b(game);
    b.Show();
    b.browser.Selectall1Click();
    for (auto _ : state) {
        state.PauseTiming();
        game.EmptyOut();
        state.ResumeTiming();
        b.browser.Extract1Click();
    }
    CountPerEntry(state);
}

void BM_ShxtoolExtract(benchmark::State& state) {
    Game& game = GameOf(state);
    for (auto _ : state) {
        state.PauseTiming();
        game.EmptyOut();
        state.ResumeTiming();
        Shxtool(state, {"extract", game.Main(), "-o", game.out.string()});
    }
    CountPerEntry(state);
}

// The file system's own cost per file at each size, the yardstick of the two
// extractions' growth: cp -r of the files that an extraction writes, into a
// folder of its own.
void BM_CpFiles(benchmark::State& state) {
    Game& game = GameOf(state);
    game.EmptyOut();
    Shxtool(state, {"extract", game.Main(), "-o", game.out.string()});
    const fs::path copy = game.out.string() + "-copy";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(copy);
        state.ResumeTiming();
        if (RunProgram({"cp", "-r", game.out.string(), copy.string()}) != 0)
            state.SkipWithError("cp failed");
    }
    fs::remove_all(copy);
    CountPerEntry(state);
}

void BM_MissionRefresh(benchmark::State& state) {
    Game& game = GameOf(state);
    tPFFFile main, terrain;
    main.Open(game.Main());
    Tfrm_missionmanager manager;
    manager.MainArchive = &main;
    manager.TerrainArchive = &terrain;
    for (auto _ : state)
        manager.Button1Click();
    CountPerEntry(state);
}

void BM_ShxtoolMissions(benchmark::State& state) {
    Game& game = GameOf(state);
    for (auto _ : state)
        Shxtool(state, {"missions", game.Folder()});
    CountPerEntry(state);
}

void BM_TerrainScan(benchmark::State& state) {
    Game& game = GameOf(state);
    tPFFFile main, terrain;
    main.Open(game.Main());
    terrain.Open((game.dir.Path() / "TERRAINS.PFF").string());
    TTRNcollection terrains;
    terrains.MainArchive = &main;
    terrains.TerrainArchive = &terrain;
    for (auto _ : state) {
        terrains.Scan();
        benchmark::DoNotOptimize(terrains.Items.size());
    }
    CountPerEntry(state);
}

void BM_ShxtoolTerrains(benchmark::State& state) {
    Game& game = GameOf(state);
    for (auto _ : state)
        Shxtool(state, {"terrains", game.Folder()});
    CountPerEntry(state);
}

// The cost per entry of each run, by operation and size, for the table.
class PerEntryTable : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto counter = run.counters.find("per_entry");
            // With --benchmark_repetitions each repetition counts; the
            // aggregates (mean, stddev, ...) are not costs.
            if (run.error_occurred || run.run_type != Run::RT_Iteration ||
                counter == run.counters.end())
                continue;
            const std::string name = run.benchmark_name();
            const std::string operation = name.substr(0, name.find('/'));
            costs_[operation][Size(name)].push_back(counter->second.value);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\ncost per entry (ns) at each size, the median of the repetitions, and its "
                    "ratio to the smallest size\n");
        for (auto& [operation, bySize] : costs_) {
            std::printf("%-28s", operation.c_str());
            const double first = Median(bySize.begin()->second);
            for (auto& [size, costs] : bySize)
                std::printf("  %8lld: %9.1f (%.2fx)", static_cast<long long>(size),
                            Median(costs) * 1e9, Median(costs) / first);
            std::printf("\n");
        }
    }

private:
    static int64_t Size(const std::string& name) {
        const size_t slash = name.find('/');
        return slash == std::string::npos ? 0 : std::stoll(name.substr(slash + 1));
    }
    static double Median(std::vector<double>& costs) {
        std::sort(costs.begin(), costs.end());
        const size_t half = costs.size() / 2;
        return costs.size() % 2 == 1 ? costs[half] : (costs[half - 1] + costs[half]) / 2;
    }
    std::map<std::string, std::map<int64_t, std::vector<double>>> costs_;
};

void RegisterEveryOperation() {
    const std::pair<const char*, void (*)(benchmark::State&)> operations[] = {
        {"List", BM_List},
        {"BrowserFillAndPaint", BM_BrowserFillAndPaint},
        {"BrowserSortByName", BM_BrowserSortByName},
        {"BrowserFilter", BM_BrowserFilter},
        {"BrowserFindTypingPattern", BM_BrowserFindTypingPattern},
        {"BrowserFindTypingText", BM_BrowserFindTypingText},
        {"FullSearch", BM_FullSearch},
        {"BrowserExtract", BM_BrowserExtract},
        {"ShxtoolExtract", BM_ShxtoolExtract},
        {"CpFilesYardstick", BM_CpFiles},
        {"MissionRefresh", BM_MissionRefresh},
        {"ShxtoolMissions", BM_ShxtoolMissions},
        {"TerrainScan", BM_TerrainScan},
        {"ShxtoolTerrains", BM_ShxtoolTerrains},
    };
    // Size by size, so that each game folder is made once. The extractions
    // (tens of seconds each at a million entries, new files every time) run
    // a fixed number of times; the rest run for a while after an untimed
    // start, so that a single run does not pay alone for the first touch of
    // its pages.
    std::vector<int64_t> sizes = Sizes;
    for (const int64_t size : BrowserSizes)
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
            sizes.push_back(size);
    for (const int64_t size : sizes)
        for (const auto& [name, function] : operations) {
            const std::string_view operation(name);
            const bool browserOnly = std::find(Sizes.begin(), Sizes.end(), size) == Sizes.end();
            if (browserOnly && operation.rfind("Browser", 0) != 0)
                continue;
            if (browserOnly && operation == "BrowserExtract")
                continue;
            benchmark::internal::Benchmark* run = benchmark::RegisterBenchmark(name, function);
            run->Arg(size)->Unit(benchmark::kMillisecond)->UseRealTime();
            if (operation.find("Extract") != std::string_view::npos ||
                operation == "CpFilesYardstick")
                run->Iterations(size >= 1'000'000 ? 1 : size >= 100'000 ? 3 : 10);
            else
                run->MinWarmUpTime(0.05)->MinTime(0.3);
        }
}

std::vector<int64_t> SizesOf(const std::string& list) {
    std::vector<int64_t> sizes;
    for (size_t start = 0; start < list.size();) {
        const size_t comma = std::min(list.find(',', start), list.size());
        sizes.push_back(std::stoll(list.substr(start, comma - start)));
        start = comma + 1;
    }
    return sizes;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--sizes=", 0) == 0) {
            Sizes = SizesOf(argument.substr(8));
        } else if (argument.rfind("--browser-sizes=", 0) == 0) {
            BrowserSizes = SizesOf(argument.substr(16));
        } else {
            rest.push_back(argv[i]);
        }
    }
    PerEntryTable table;
    TWindowBenchmarks how;
    how.AddBenchmarks = RegisterEveryOperation;
    how.Reporter = &table;
    how.BeforeQuit = [] { games.clear(); };
    return RunWindowBenchmarks(static_cast<int>(rest.size()), rest.data(), how);
}
