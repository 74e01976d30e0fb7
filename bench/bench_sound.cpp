// Sound playback and the collection viewer: the time from Resume to the first
// samples that reach the device for a 10 MB WAVE image (aim: under 30 ms), and
// FillList over a collection of 10,000 sounds (aim: under 20 ms). Yardsticks in
// the same run: one copy of the 10 MB image, and loading the collection's table.
//
// Run with SDL_AUDIODRIVER=dummy (set here unless given) and, for the window,
// QT_QPA_PLATFORM=offscreen.
#include "archive/unit_tPFFFile.h"
#include "format_writers.h"
#include "formats/unit_PWFfile.h"
#include "media/sound_output.h"
#include "media/unit_soundthread.h"
#include "media_writers.h"
#include "platform/streams.h"
#include "sound/form_PWFedit.h"
#include "window_bench_main.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

using namespace shx;
using namespace shx::fixtures;

namespace {

using Clock = std::chrono::steady_clock;

// 10 MB of 16-bit mono samples at 22.05 kHz: about four minutes of sound.
const std::string& TenMegabyteWave() {
    static const std::string image = [] {
        std::vector<int16_t> samples(5 * 1024 * 1024);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
        return WaveFile(samples);
    }();
    return image;
}

// When the output reports its first samples and the ends of playbacks.
struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point firstSamples;
    int heard = 0;
    int ended = 0;

    void Listen() {
        SetSoundOutputListener([this](SoundOutputEvent event) {
            std::lock_guard lock(mutex);
            if (event == SoundOutputEvent::FirstSamples) {
                firstSamples = Clock::now();
                ++heard;
            } else {
                ++ended;
            }
            changed.notify_all();
        });
    }
    template <typename Done> bool Wait(Done done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), done);
    }
};

void BM_Yardstick_Copy10MBImage(benchmark::State& state) {
    const std::string& image = TenMegabyteWave();
    std::vector<unsigned char> copy(image.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), image.data(), image.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Yardstick_Copy10MBImage)->Unit(benchmark::kMillisecond);

void BM_ResumeToFirstSamples_10MB(benchmark::State& state) {
    TMemoryStream source(TenMegabyteWave());
    Reports reports;
    reports.Listen();
    for (auto _ : state) {
        auto* thread = new tPlaySoundThread();
        auto range = tFilePartStream::CreateForRange(
            &source, 0, static_cast<int32_t>(source.Bytes().size()), 0);
        FillPlayBuffer(*thread, *range);
        const int heardBefore = reports.heard;
        const int endedBefore = reports.ended;
        const Clock::time_point resumed = Clock::now();
        thread->Resume();
        if (!reports.Wait([&] { return reports.heard > heardBefore; })) {
            state.SkipWithError("no samples reached the device");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(reports.firstSamples - resumed).count());
        PlaySoundMemory(nullptr, 0); // stops it
        reports.Wait([&] { return reports.ended > endedBefore + 1; });
        TThread::WaitForAll(std::chrono::seconds(10));
    }
    SetSoundOutputListener({});
}
BENCHMARK(BM_ResumeToFirstSamples_10MB)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int SoundCount = 10000;

const std::string& BigCollection() {
    static const std::string bytes = [] {
        std::vector<PwfSound> sounds;
        sounds.reserve(SoundCount);
        for (int i = 0; i < SoundCount; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "VOICE%05d", i);
            sounds.push_back({name, std::string(16, 'x')});
        }
        return PwfFile(sounds);
    }();
    return bytes;
}

void BM_Yardstick_LoadCollectionTable(benchmark::State& state) {
    TMemoryStream stream(BigCollection());
    for (auto _ : state)
        benchmark::DoNotOptimize(tPWFFile::Create(stream));
}
BENCHMARK(BM_Yardstick_LoadCollectionTable)->Unit(benchmark::kMillisecond);

void BM_FillList_10000Sounds(benchmark::State& state) {
    TMemoryStream stream(BigCollection());
    Tfrm_pwfedit viewer;
    viewer.PWFFile = tPWFFile::Create(stream);
    viewer.show();
    QApplication::processEvents();
    for (auto _ : state)
        viewer.FillList();
    viewer.PWFFile.reset();
}
BENCHMARK(BM_FillList_10000Sounds)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
