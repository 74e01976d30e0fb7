/*
 * Builds TGA, JPEG and PCX byte strings in memory so that viewer tests can feed them to picture
 * windows. Each public TGA builder fills a TgaHeaderFields record, turns its pixels into per-pixel
 * byte strings, and joins TgaHeader, any colour map and the PixelData output. PixelData takes
 * pixels with the top row first and writes them in the chosen row order and packing. The
 * header-only builders return only the leading bytes that declare a size, with no pixel data after
 * them.
 */
#include "picture_fixtures.h"

#include "writers.h"

#include <stdexcept>

namespace shx::fixtures {

namespace {

// Most significant byte first. For example, 0x0102 gives the bytes 0x01 and then 0x02.
std::string Be16(uint16_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

// TGA stores each colour as blue, green, red. This order is used both for true-colour pixels and
// for colour map entries.
std::string Bgr(const Rgb& pixel) {
    return {static_cast<char>(pixel.b), static_cast<char>(pixel.g), static_cast<char>(pixel.r)};
}

// The header values that the builders change. The defaults give an uncolour-mapped 24-bit
// true-colour image whose top row comes first.
struct TgaHeaderFields {
    uint8_t imageType = 2;
    bool colourMap = false;
    uint16_t mapLength = 0;
    uint8_t mapBits = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelBits = 24;
    RowOrder order = RowOrder::TopFirst;
};

// Lays out the 18 standard TGA header bytes: ID length 0, colour map type, image type, map origin,
// map length, map entry bits, x and y origin, width, height, pixel depth and descriptor. In the
// descriptor, bit 0x20 marks the top row as stored first.
std::string TgaHeader(const TgaHeaderFields& f) {
    const uint8_t descriptor = f.order == RowOrder::TopFirst ? 0x20 : 0x00;
    return std::string{0, static_cast<char>(f.colourMap ? 1 : 0), static_cast<char>(f.imageType)} +
           Le16(0) + Le16(f.mapLength) + std::string(1, static_cast<char>(f.mapBits)) + Le16(0) +
           Le16(0) + Le16(f.width) + Le16(f.height) +
           std::string{static_cast<char>(f.pixelBits), static_cast<char>(descriptor)};
}

// Pixel bytes given top row first, written in the file's row order and packing.
std::string PixelData(int width, int height, const std::vector<std::string>& pixels,
                      Packing packing, RowOrder order) {
    // The caller must supply at least width times height pixels; otherwise the iterators run past
    // the end of the vector.
    std::string bytes;
    for (int line = 0; line < height; ++line) {
        const int y = order == RowOrder::TopFirst ? line : height - 1 - line;
        const auto first = pixels.begin() + static_cast<ptrdiff_t>(y) * width;
        const std::vector<std::string> row(first, first + width);
        if (packing == Packing::RunLength) {
            // Each row is packed on its own, so no run-length packet covers pixels from two rows.
            bytes += TgaRunLengthRow(row);
        } else {
            for (const std::string& pixel : row)
                bytes += pixel;
        }
    }
    return bytes;
}

} // namespace

// The width and height are cast to 16 bits, so any size above 65535 is truncated in the header.
std::string TgaTrueColour(const Picture& picture, Packing packing, RowOrder order) {
    std::vector<std::string> pixels;
    for (const Rgb& pixel : picture.pixels)
        pixels.push_back(Bgr(pixel));
    TgaHeaderFields header;
    header.imageType = packing == Packing::Raw ? 2 : 10;
    header.width = static_cast<uint16_t>(picture.width);
    header.height = static_cast<uint16_t>(picture.height);
    header.order = order;
    return TgaHeader(header) + PixelData(picture.width, picture.height, pixels, packing, order);
}

std::string TgaColourMapped(int width, int height, const std::vector<Rgb>& palette,
                            const std::vector<uint8_t>& indices, Packing packing, RowOrder order) {
    TgaHeaderFields header;
    header.imageType = packing == Packing::Raw ? 1 : 9;
    header.colourMap = true;
    header.mapLength = static_cast<uint16_t>(palette.size());
    header.mapBits = 24;
    header.width = static_cast<uint16_t>(width);
    header.height = static_cast<uint16_t>(height);
    header.pixelBits = 8;
    header.order = order;
    std::string map;
    for (const Rgb& colour : palette)
        map += Bgr(colour);
    std::vector<std::string> pixels;
    // Each index becomes a one-byte pixel. An index at or beyond the palette size is still written
    // unchanged.
    for (uint8_t index : indices)
        pixels.emplace_back(1, static_cast<char>(index));
    return TgaHeader(header) + map + PixelData(width, height, pixels, packing, order);
}

std::string TgaGrey(int width, int height, const std::vector<uint8_t>& levels, Packing packing,
                    RowOrder order) {
    TgaHeaderFields header;
    header.imageType = packing == Packing::Raw ? 3 : 11;
    header.width = static_cast<uint16_t>(width);
    header.height = static_cast<uint16_t>(height);
    header.pixelBits = 8;
    header.order = order;
    std::vector<std::string> pixels;
    for (uint8_t level : levels)
        pixels.emplace_back(1, static_cast<char>(level));
    return TgaHeader(header) + PixelData(width, height, pixels, packing, order);
}

// Uses the TgaHeaderFields defaults except for the size, and adds no pixel bytes after the header.
std::string TgaHeaderOnly(uint16_t width, uint16_t height) {
    TgaHeaderFields header;
    header.width = width;
    header.height = height;
    return TgaHeader(header);
}

std::string JpegHeaderOnly(uint16_t width, uint16_t height, uint8_t frameMarker) {
    // Each segment length counts its own two length bytes, hence the +2. The JFIF body here is 14
    // bytes, so its length is 16; the frame body is 9 bytes, so its length is 11.
    const std::string jfif = std::string("JFIF\0", 5) + "\x01\x01" + std::string(1, '\0') +
                             Be16(1) + Be16(1) + std::string(2, '\0');
    const std::string frame =
        std::string(1, 8) + Be16(height) + Be16(width) + std::string{1, 1, 0x11, 0};
    // The caller's frameMarker follows the 0xFF, so tests can choose which frame marker declares
    // the size.
    return std::string("\xFF\xD8\xFF\xE0", 4) + Be16(static_cast<uint16_t>(jfif.size() + 2)) +
           jfif + "\xFF" + std::string(1, static_cast<char>(frameMarker)) +
           Be16(static_cast<uint16_t>(frame.size() + 2)) + frame;
}

std::string PcxHeaderOnly(uint16_t xMin, uint16_t yMin, uint16_t xMax, uint16_t yMax) {
    std::string header =
        std::string{0x0A, 5, 1, 8} + Le16(xMin) + Le16(yMin) + Le16(xMax) + Le16(yMax);
    // The PCX header is a fixed 128 bytes; bytes not set here are zero.
    header.resize(128, '\0');
    header[65] = 1; // planes
    // Bytes per line is the inclusive window width. For example, xMin 0 and xMax 9 give 10.
    const std::string bytesPerLine = Le16(static_cast<uint16_t>(xMax - xMin + 1));
    header.replace(66, 2, bytesPerLine);
    return header;
}

} // namespace shx::fixtures
