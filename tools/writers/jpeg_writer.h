// JPEG pictures for fixtures and the demo game, written by Qt's JPEG writer
// (libjpeg); a QGuiApplication or QCoreApplication must exist to load it.
#pragma once

#include "media_writers.h"

#include <string>

namespace shx::fixtures {

// Baseline or progressive, at quality 0..100. Throws std::runtime_error when
// Qt cannot write it.
std::string Jpeg(const Picture& picture, bool progressive = false, int quality = 95);

} // namespace shx::fixtures
