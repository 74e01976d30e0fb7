// The picture preview's load-and-show (without its modal loop) against
// SDL2_image decoding the same bytes alone, from memory and from archive
// entries, and rescaling a picture between 100 % and 400 % with the visible
// part repainted. Arguments: 0 a 24-bit TGA, 1 a run-length TGA, 2 a JPEG,
// each 1024 by 1024.
#include "archive/unit_tPFFFile.h"
#include "jpeg_writer.h"
#include "media_writers.h"
#include "widgets/form_TGAPREVIEW.h"
#include "widgets/form_jpgpreview.h"
#include "window_bench_main.h"
#include "writers.h"

#include <QApplication>
#include <QScrollArea>
#include <QSlider>

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <stdexcept>

using namespace shx;
using namespace shx::fixtures;

namespace {

constexpr int Side = 1024;

// Smooth colours with a few flat areas: a photo-like JPEG, and runs for the RLE TGA.
Picture TestPicture() {
    return MakePicture(Side, Side, [](int x, int y) {
        // Squares of 128 pixels where column plus row is a multiple of 3 are one flat colour: x 0
        // and y 0 gives 0, so flat; x 128 and y 0 gives 1, so shaded.
        if ((x / 128 + y / 128) % 3 == 0)
            return Rgb{40, 90, 160};
        // The distance from (400, 600) drives a blue ripple; 128 + 100·sin stays within 28..228,
        // and x/4 and y/4 stay within 0..255, so every channel fits uint8_t.
        const double d = std::hypot(x - 400.0, y - 600.0);
        return Rgb{static_cast<uint8_t>(x / 4), static_cast<uint8_t>(y / 4),
                   static_cast<uint8_t>(128 + 100 * std::sin(d / 20.0))};
    });
}

// Encodes the test picture once in all three forms; Files() builds it on first call and every
// benchmark shares it.
struct Pictures {
    Pictures() {
        const Picture picture = TestPicture();
        tga = TgaRaw(picture);
        rle = TgaRunLength(picture);
        jpeg = Jpeg(picture, false, 90);
    }
    std::string tga, rle, jpeg;
};

const Pictures& Files() {
    static const Pictures pictures;
    return pictures;
}

// The values 0, 1 and 2 are the benchmarks' Arg values, and state.range(0) is cast straight to
// Kind.
enum Kind { RawTga, RunLengthTga, Jpeg };

const std::string& BytesOf(Kind kind) {
    switch (kind) {
    case RawTga:
        return Files().tga;
    case RunLengthTga:
        return Files().rle;
    // Covers Jpeg and any other range value.
    default:
        return Files().jpeg;
    }
}

void BM_DecodeWithSdlImageAlone(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    const std::string& bytes = BytesOf(kind);
    // JPEG loading needs this initialisation; the TGA loader needs no flag.
    IMG_Init(IMG_INIT_JPG);
    for (auto _ : state) {
        SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        // The loader is picked by kind, not detected from the bytes.
        SDL_Surface* surface = kind == Jpeg ? IMG_LoadJPG_RW(source) : IMG_LoadTGA_RW(source);
        // The loaders are not told to free the source, so it is closed here, before the surface is
        // freed.
        SDL_RWclose(source);
        if (!surface)
            state.SkipWithError(IMG_GetError());
        benchmark::DoNotOptimize(surface);
        SDL_FreeSurface(surface);
    }
}

// The window is made and shown before the loop, so its first layout is not timed; only loading is.
void BM_ShowPictureWithoutModalLoop(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    std::unique_ptr<PicturePreviewWindow> window;
    if (kind == Jpeg)
        window = std::make_unique<Tfrm_JPGPREVIEW>();
    else
        window = std::make_unique<Tfrm_TGAPREVIEW>();
    window->show();
    TMemoryStream stream(BytesOf(kind));
    for (auto _ : state) {
        // The same memory stream serves every iteration, so each load has to start again from byte
        // 0.
        stream.SetPosition(0);
        window->LoadPicture(stream);
        benchmark::DoNotOptimize(window->NaturalWidth);
    }
}

// The same pictures as entries of an archive on disk, read through entry streams.
struct PictureArchive {
    // Writes the three encodings as entries of one archive in a temporary folder and opens it; the
    // static in Archive() keeps it for the whole run.
    PictureArchive() {
        PffWriter writer;
        writer.Add("RAW.TGA", Files().tga)
            .Add("RLE.TGA", Files().rle)
            .Add("PHOTO.JPG", Files().jpeg);
        path = dir.File("PICTURES.PFF");
        writer.WriteTo(path);
        archive.Open(path);
    }
    // Members are destroyed in reverse order, so the archive goes before the folder.
    TempDir dir;
    std::string path;
    tPFFFile archive;
};

PictureArchive& Archive() {
    static PictureArchive archive;
    return archive;
}

const char* EntryOf(Kind kind) {
    // Like BytesOf, any value other than the two TGA kinds means the JPEG.
    return kind == RawTga ? "RAW.TGA" : kind == RunLengthTga ? "RLE.TGA" : "PHOTO.JPG";
}

// Yardstick for entries: read the entry whole, then decode it with SDL2_image.
void BM_ReadEntryThenDecodeWithSdlImage(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    IMG_Init(IMG_INIT_JPG);
    for (auto _ : state) {
        // A fresh entry stream is made in each iteration, so finding and opening the entry are
        // timed too.
        auto stream = tFilePartStream::CreateForEntry(&Archive().archive, EntryOf(kind), 0);
        // RangeSize is the entry's length; the whole entry is read into this buffer before
        // decoding.
        std::string bytes(static_cast<size_t>(stream->RangeSize), '\0');
        stream->ReadBuffer(bytes.data(), stream->RangeSize);
        SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        SDL_Surface* surface = kind == Jpeg ? IMG_LoadJPG_RW(source) : IMG_LoadTGA_RW(source);
        SDL_RWclose(source);
        if (!surface)
            state.SkipWithError(IMG_GetError());
        SDL_FreeSurface(surface);
    }
}

void BM_ShowPictureFromEntryWithoutModalLoop(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    std::unique_ptr<PicturePreviewWindow> window;
    if (kind == Jpeg)
        window = std::make_unique<Tfrm_JPGPREVIEW>();
    else
        window = std::make_unique<Tfrm_TGAPREVIEW>();
    window->show();
    // Unlike the memory benchmark, there is no rewinding: each stream is new and starts at the
    // entry's first byte.
    for (auto _ : state) {
        auto stream = tFilePartStream::CreateForEntry(&Archive().archive, EntryOf(kind), 0);
        window->LoadPicture(*stream);
        benchmark::DoNotOptimize(window->NaturalWidth);
    }
}

// One step is a move of the track bar and the repaint of what the window shows.
void BM_RescaleStep(benchmark::State& state) {
    Tfrm_TGAPREVIEW window;
    window.show();
    TMemoryStream stream(Files().tga);
    window.LoadPicture(stream);
    QWidget* visible = window.ScrollBox1->viewport();
    // The canvas matches the viewport's size and is allocated once, outside the loop.
    QImage canvas(visible->size(), QImage::Format_ARGB32_Premultiplied);
    bool enlarged = false;
    for (auto _ : state) {
        // Alternating makes each step a real change (100, 400, 100, ...); setting the slider to
        // the value it already has would change nothing.
        enlarged = !enlarged;
        window.TrackBar1->setValue(enlarged ? 400 : 100);
        // Rendering the viewport into the canvas forces a repaint at the new scale.
        visible->render(&canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    }
    // The viewport's area lets the repaint time be judged per pixel; 800 by 600, for example,
    // gives 480,000.
    state.counters["viewport_px"] = visible->width() * visible->height();
}

// Each of the four decoding and loading benchmarks runs once per Kind.
BENCHMARK(BM_DecodeWithSdlImageAlone)
    ->Arg(RawTga)
    ->Arg(RunLengthTga)
    ->Arg(Jpeg)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowPictureWithoutModalLoop)
    ->Arg(RawTga)
    ->Arg(RunLengthTga)
    ->Arg(Jpeg)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEntryThenDecodeWithSdlImage)
    ->Arg(RawTga)
    ->Arg(RunLengthTga)
    ->Arg(Jpeg)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowPictureFromEntryWithoutModalLoop)
    ->Arg(RawTga)
    ->Arg(RunLengthTga)
    ->Arg(Jpeg)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RescaleStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
