// Filling the terrain chooser from 100 terrains with 1024 by 1024 24-bit TGA
// colour maps, against the yardstick: decoding those 100 colour maps one after
// another from their entry streams, with nothing else.
//
// Both are timed by the wall clock: the chooser decodes on worker threads.
#include "archive/unit_tPFFFile.h"
#include "format_writers.h"
#include "media/picture_decoder.h"
#include "media_writers.h"
#include "terrain/form_selterrain.h"
#include "window_bench_main.h"
#include "writers.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>

using namespace shx;
using namespace shx::fixtures;

namespace {

constexpr int TerrainCount = 100;
constexpr int MapSize = 1024;

std::string Numbered(const char* prefix, int i) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%03d", prefix, i);
    return name;
}

// TERRAINS.PFF with 100 descriptors and their colour maps (300 MB), written
// as a stream so the archive is never held in memory whole.
struct TerrainGame {
    TerrainGame() {
        const std::string map = TgaRaw(MakePicture(MapSize, MapSize, [](int x, int y) {
            return Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                       static_cast<uint8_t>(x ^ y)};
        }));
        std::vector<std::pair<std::string, std::string>> small; // descriptors
        for (int i = 0; i < TerrainCount; ++i) {
            mapNames.push_back(Numbered("CMAP", i) + ".TGA");
            small.emplace_back(Numbered("TERR", i) + ".TRN",
                               TrnText({{"terrain_name", "Terrain " + std::to_string(i)},
                                        {"terrain_creator", "Bench"},
                                        {"color_map", Numbered("CMAP", i)}}));
        }
        const uint32_t count = 2 * TerrainCount;
        uint32_t offset = 20 + 36 * count;
        std::string table;
        for (const auto& [name, text] : small) {
            table += PffRecord(0, offset, static_cast<uint32_t>(text.size()), 0, name);
            offset += static_cast<uint32_t>(text.size());
        }
        for (const std::string& name : mapNames) {
            table += PffRecord(0, offset, static_cast<uint32_t>(map.size()), 0, name);
            offset += static_cast<uint32_t>(map.size());
        }
        path = dir.File("TERRAINS.PFF");
        std::ofstream out(path, std::ios::binary);
        out << PffHeader(count, 20) << table;
        for (const auto& entry : small)
            out << entry.second;
        for (int i = 0; i < TerrainCount; ++i)
            out << map;
        out.close();
        terrains.Open(path);
    }
    TempDir dir;
    std::string path;
    std::vector<std::string> mapNames;
    tPFFFile terrains;
    tPFFFile main; // closed: never searched, it only has to be set
};

// CPU time of the whole process, every thread included.
double ProcessCpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Reports the process's CPU time per iteration, from the given start.
void CountProcessCpu(benchmark::State& state, double startMs) {
    state.counters["process_cpu_ms"] =
        benchmark::Counter((ProcessCpuMs() - startMs) / static_cast<double>(state.iterations()));
}

TerrainGame& Game() {
    static TerrainGame game;
    return game;
}

void BM_DecodeColourMapsOneAfterAnother(benchmark::State& state) {
    TerrainGame& game = Game();
    const double cpuStart = ProcessCpuMs();
    for (auto _ : state) {
        for (const std::string& name : game.mapNames) {
            auto stream = tFilePartStream::CreateForEntry(&game.terrains, name, 0);
            QImage picture = DecodePicture(*stream, PictureFormat::Targa);
            benchmark::DoNotOptimize(picture.constBits());
        }
    }
    CountProcessCpu(state, cpuStart);
    state.counters["pictures"] = TerrainCount;
}
BENCHMARK(BM_DecodeColourMapsOneAfterAnother)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillChooser(benchmark::State& state) {
    TerrainGame& game = Game();
    Tfrm_chooseterrain chooser;
    chooser.MainArchive = &game.main;
    chooser.TerrainArchive = &game.terrains;
    const auto fill = [&chooser] {
        chooser.show();
        while (chooser.Filling())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    // The first showing also lays out and styles the window and starts the
    // worker threads; that is not filling.
    fill();
    chooser.hide();
    const double cpuStart = ProcessCpuMs();
    for (auto _ : state) {
        fill();
        state.PauseTiming();
        if (chooser.ImageList1.Count() != TerrainCount)
            state.SkipWithError("not every terrain got its picture");
        chooser.hide();
        state.ResumeTiming();
    }
    CountProcessCpu(state, cpuStart);
    state.counters["pictures"] = chooser.ImageList1.Count();
}
BENCHMARK(BM_FillChooser)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
