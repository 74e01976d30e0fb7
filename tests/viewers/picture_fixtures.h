// TGA variants beyond the shared builders (row order, colour maps, grey
// levels, run-length packets of any pixel width) and JPEG pictures.
#pragma once

#include "jpeg_writer.h"
#include "media_writers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace shx::fixtures {

enum class RowOrder { TopFirst, BottomFirst };
enum class Packing { Raw, RunLength };

// True colour, 24 bits per pixel (image types 2 and 10).
std::string TgaTrueColour(const Picture& picture, Packing packing, RowOrder order);
// 8-bit indices into a 24-bit colour map (image types 1 and 9); indices are
// given row by row, the top row first.
std::string TgaColourMapped(int width, int height, const std::vector<Rgb>& palette,
                            const std::vector<uint8_t>& indices, Packing packing, RowOrder order);
// 8-bit grey levels (image types 3 and 11), the top row first.
std::string TgaGrey(int width, int height, const std::vector<uint8_t>& levels, Packing packing,
                    RowOrder order);
// Just an 18-byte TGA header of type 2 declaring that size.
std::string TgaHeaderOnly(uint16_t width, uint16_t height);

// A JPEG made of SOI, a JFIF segment and a frame header declaring that size.
std::string JpegHeaderOnly(uint16_t width, uint16_t height, uint8_t frameMarker = 0xC0);

// A PCX header (version 5, 8 bits, one plane) whose window is Xmin..Xmax, Ymin..Ymax.
std::string PcxHeaderOnly(uint16_t xMin, uint16_t yMin, uint16_t xMax, uint16_t yMax);

} // namespace shx::fixtures
