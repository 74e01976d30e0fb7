// Builders of sounds and pictures, byte by byte, for tests and the demo game:
// WAVE (16-bit PCM), TGA (uncompressed and run-length) and PCX (run-length,
// 24-bit and 256 colours). Every number is written little-endian.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shx::fixtures {

// --- WAVE sounds ---

// A complete RIFF/WAVE image of 16-bit mono samples.
std::string WaveFile(const std::vector<int16_t>& samples, uint32_t sampleRate = 22050);
// A sine tone that fades in and out, so it starts and ends without a click.
std::string WaveTone(double frequencyHz, double seconds, uint32_t sampleRate = 22050,
                     double volume = 0.5);

// --- pictures ---

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Pixels row by row, the top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture MakePicture(int width, int height, const std::function<Rgb(int x, int y)>& colourAt);

// TGA, 24 bits per pixel, top row first (descriptor bit 5 set).
std::string TgaRaw(const Picture& picture);       // image type 2
std::string TgaRunLength(const Picture& picture); // image type 10, packets within a row
// The run-length packets of one row whose pixels are each given as their
// bytes (of any depth), as TgaRunLength writes its BGR rows.
std::string TgaRunLengthRow(const std::vector<std::string>& row);

// PCX version 5, run-length encoded.
std::string Pcx24(const Picture& picture); // three 8-bit planes
// One 8-bit plane and the 256-colour palette at the end; colours are taken to
// the nearest of a 6 x 6 x 6 cube.
std::string Pcx256(const Picture& picture);
// The run-length encoding of one scan line of one plane.
std::string PcxRunLength(const std::string& line);

} // namespace shx::fixtures
