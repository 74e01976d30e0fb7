// The content browser in large icons over an archive of 100,000 entries, of
// which 10,000 are small pictures (TGA, PCX and JPEG in turn), scrolled from
// top to bottom a page at a time. After each step the view paints, and the
// thumbnails of the pictures in view are let arrive (and painted) before the
// next step. The counters give the time of each paint, median and largest
// (the goal: every one under 16 ms), and the cache's peak bytes (the goal:
// under 64 MB).
#include "archive/unit_tPFFFile.h"
#include "browser/entry_thumbnails.h"
#include "browser/form_pffbrowser.h"
#include "jpeg_writer.h"
#include "media_writers.h"
#include "window_bench_main.h"
#include "writers.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace shx;
using namespace shx::fixtures;

namespace {

constexpr int Rows = 100000;
constexpr int PictureEvery = 10;
constexpr int PictureSide = 48;
constexpr int Variants = 16;

Picture Shaded(int variant) {
    return MakePicture(PictureSide, PictureSide, [variant](int x, int y) {
        return Rgb{static_cast<uint8_t>(x * 5 + variant * 13), static_cast<uint8_t>(y * 5),
                   static_cast<uint8_t>(variant * 16)};
    });
}

// A few encoded pictures of each format, used again and again: the entries'
// bytes differ only in where they lie.
void WriteArchive(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> pictures; // extension, bytes
    for (int v = 0; v < Variants; ++v) {
        const Picture picture = Shaded(v);
        pictures.emplace_back(".TGA", TgaRunLength(picture));
        pictures.emplace_back(".PCX", Pcx24(picture));
        pictures.emplace_back(".JPG", Jpeg(picture, false, 90));
    }
    const char* const others[] = {".WAV", ".BMS", ".TRN", ".PWF", ".TXT", ".3DI"};
    PffWriter writer;
    for (int i = 0; i < Rows; ++i) {
        const std::string stem = "E" + std::to_string(i);
        if (i % PictureEvery == 0) {
            const auto& [extension, bytes] =
                pictures[static_cast<size_t>(i / PictureEvery) % pictures.size()];
            writer.Add(stem + extension, bytes);
        } else {
            writer.Add(stem + others[i % 6], "data");
        }
    }
    writer.WriteTo(path);
}

// Runs the event loop for a moment, waiting for events rather than spinning,
// so the workers have the cores.
void RunEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double Milliseconds(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double TimedPaint(QListView* view) {
    QElapsedTimer clock;
    clock.start();
    view->viewport()->repaint();
    return Milliseconds(clock);
}

void BM_LargeIconsScrollWithThumbnails(benchmark::State& state) {
    TempDir dir;
    WriteArchive(dir.File("SHvg.PFF"));
    tPFFFile main;
    main.Open(dir.File("SHvg.PFF"));
    Tfrm_pffbrowser browser;
    browser.MainArchive = &main;
    browser.resize(1024, 768);
    browser.show();
    browser.findChild<QAction*>(QStringLiteral("Largeicons1"))->trigger();
    QListView* view = browser.ListView1Icons;
    QScrollBar* scroll = view->verticalScrollBar();
    auto* thumbnails = browser.findChild<EntryThumbnails*>();
    // The view lays out its items in batches; scrolling starts once all are placed.
    for (int stable = 0, last = -1; stable < 5; RunEventsFor(10)) {
        stable = scroll->maximum() == last ? stable + 1 : 0;
        last = scroll->maximum();
    }

    std::vector<double> frames;     // the paint after each scroll step
    std::vector<double> withThumbs; // the paint once the step's thumbnails are in
    int steps = 0;
    for (auto _ : state) {
        scroll->setValue(0);
        for (;;) {
            frames.push_back(TimedPaint(view));
            QElapsedTimer waited;
            waited.start();
            do
                RunEventsFor(1);
            while ((thumbnails->Running() > 0 || thumbnails->Waiting() > 0) &&
                   waited.elapsed() < 5000);
            withThumbs.push_back(TimedPaint(view));
            ++steps;
            if (scroll->value() >= scroll->maximum())
                break;
            scroll->setValue(scroll->value() + scroll->pageStep());
        }
    }
    auto median = [](std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    auto largest = [](const std::vector<double>& values) {
        return *std::max_element(values.begin(), values.end());
    };
    auto over16 = [](const std::vector<double>& values) {
        return static_cast<double>(
            std::count_if(values.begin(), values.end(), [](double t) { return t > 16; }));
    };
    state.counters["rows"] = Rows;
    state.counters["pictures"] = Rows / PictureEvery;
    state.counters["steps"] = steps;
    state.counters["frame_median_ms"] = median(frames);
    state.counters["frame_max_ms"] = largest(frames);
    state.counters["thumbs_frame_median_ms"] = median(withThumbs);
    state.counters["thumbs_frame_max_ms"] = largest(withThumbs);
    state.counters["frames_over_16ms"] = over16(frames) + over16(withThumbs);
    state.counters["cache_peak_bytes"] = static_cast<double>(thumbnails->PeakCachedBytes());
}

} // namespace

BENCHMARK(BM_LargeIconsScrollWithThumbnails)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
