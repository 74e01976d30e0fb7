// The mission manager over an archive of 50,000 entries of which 2,000 are
// missions: a refresh, and a move of 500 selected missions with its refresh.
// Yardsticks: the least the same work needs, with the table in memory and
// plain pread/pwrite on a descriptor.
#include "archive/unit_tPFFFile.h"
#include "core/mission_marker.h"
#include "format_writers.h"
#include "missions/form_MissionManager.h"
#include "window_bench_main.h"
#include "writers.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace shx;
using namespace shx::fixtures;

namespace {

constexpr int EntryCount = 50000;
constexpr int MissionEvery = 25; // 2,000 missions
constexpr int MovedMissions = 500;
const char* const Extensions[] = {"wav", "tga", "pcx", "trn", "jpg", "3di", "pwf"};

struct MissionArchive {
    MissionArchive() {
        PffWriter writer;
        for (int i = 0; i < EntryCount; ++i) {
            char name[16];
            if (i % MissionEvery == 0) {
                std::snprintf(name, sizeof name, "M%07d.BMS", i);
                const uint32_t types = GameTypeCOOP << (i % 8);
                writer.Add(name,
                           BmsHeader(i % 2 ? "FwO" : "BMS", "Mission " + std::to_string(i), types));
                missionOffsets.push_back(writer.DataOffsetOf(writer.Entries().size() - 1));
            } else {
                std::snprintf(name, sizeof name, "E%07d.%s", i, Extensions[i % 7]);
                writer.Add(name, "");
            }
        }
        path = dir.File("SHvg.PFF");
        writer.WriteTo(path);
        terrainPath = dir.File("TERRAINS.PFF");
        PffWriter().Add("DESERT.TRN", "name Desert\r\n").WriteTo(terrainPath);
    }
    TempDir dir;
    std::string path, terrainPath;
    std::vector<uint32_t> missionOffsets;
};

MissionArchive& Archive() {
    static MissionArchive archive;
    return archive;
}

// What a refresh must do at the least with the table in memory: pick the
// ".bms" names out of it, then read each mission's header from the file.
void FindAndReadHeaders(int fd, const std::vector<tPFFfatEntry>& table) {
    char header[216];
    for (const tPFFfatEntry& entry : table) {
        const void* dot = std::memchr(entry.Name, '.', sizeof entry.Name);
        if (dot && std::memcmp(dot, ".BMS", 4) == 0)
            benchmark::DoNotOptimize(::pread(fd, header, sizeof header, entry.DataOffset));
    }
}

std::vector<tPFFfatEntry> LoadTable(int fd) {
    std::vector<tPFFfatEntry> table(EntryCount);
    benchmark::DoNotOptimize(::pread(fd, table.data(), table.size() * sizeof(tPFFfatEntry), 20));
    return table;
}

void BM_Yardstick_FindAndReadHeaders(benchmark::State& state) {
    const int fd = ::open(Archive().path.c_str(), O_RDONLY);
    const std::vector<tPFFfatEntry> table = LoadTable(fd);
    for (auto _ : state)
        FindAndReadHeaders(fd, table);
    ::close(fd);
}
BENCHMARK(BM_Yardstick_FindAndReadHeaders)->Unit(benchmark::kMillisecond);

// The reader's search alone, without reading any header.
void BM_SearchBms(benchmark::State& state) {
    tPFFFile reader;
    reader.Open(Archive().path);
    for (auto _ : state) {
        PFFSearchRec rec;
        int count = 0;
        for (int found = reader.FindFirst("*.bms", 0, rec); found == 0;
             found = reader.FindNext(rec))
            ++count;
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_SearchBms)->Unit(benchmark::kMillisecond);

void BM_ForEachMission(benchmark::State& state) {
    tPFFFile reader;
    reader.Open(Archive().path);
    for (auto _ : state) {
        int count = 0;
        ForEachMission(reader, [&](const MissionEntry&) { ++count; });
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_ForEachMission)->Unit(benchmark::kMillisecond);

struct ShownManager {
    ShownManager() {
        main.Open(Archive().path);
        terrain.Open(Archive().terrainPath);
        manager.MainArchive = &main;
        manager.TerrainArchive = &terrain;
        manager.show();
    }
    tPFFFile main, terrain;
    Tfrm_missionmanager manager;
};

void BM_Refresh(benchmark::State& state) {
    ShownManager shown;
    for (auto _ : state)
        shown.manager.Button1Click();
    state.counters["rows"] =
        shown.manager.ListView1->model()->rowCount() + shown.manager.ListView2->model()->rowCount();
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);

// A refresh's reads plus, per moved mission, reading and writing its marker.
void BM_Yardstick_Move500(benchmark::State& state) {
    const int fd = ::open(Archive().path.c_str(), O_RDWR);
    const std::vector<tPFFfatEntry> table = LoadTable(fd);
    const std::vector<uint32_t>& offsets = Archive().missionOffsets;
    for (auto _ : state) {
        char marker[4];
        for (int i = 0; i < MovedMissions; ++i) {
            const uint32_t offset = offsets[static_cast<size_t>(2 * i)]; // the activated ones
            benchmark::DoNotOptimize(::pread(fd, marker, 4, offset));
            benchmark::DoNotOptimize(::pwrite(fd, marker, 4, offset));
        }
        FindAndReadHeaders(fd, table);
    }
    ::close(fd);
}
BENCHMARK(BM_Yardstick_Move500)->Unit(benchmark::kMillisecond);

void SelectFirstRows(QTreeView* view, int count) {
    QAbstractItemModel* model = view->model();
    view->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(count - 1, 3)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Each round moves 500 missions down and the next one moves 500 up again, so
// the archive stays as it was built.
void BM_Move500WithRefresh(benchmark::State& state) {
    ShownManager shown;
    Tfrm_missionmanager& manager = shown.manager;
    bool down = true;
    for (auto _ : state) {
        state.PauseTiming();
        SelectFirstRows(down ? manager.ListView1 : manager.ListView2, MovedMissions);
        state.ResumeTiming();
        if (down)
            manager.Image2Click();
        else
            manager.Image1DblClick();
        down = !down;
    }
}
BENCHMARK(BM_Move500WithRefresh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
