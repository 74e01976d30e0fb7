// The sound output's check of a WAVE image, as every sound passes it before it
// plays: any bytes are safe, and an accepted image lies inside them.
#include "fuzz_support.h"

#include "media/sound_output.h"

#include <cstdint>
#include <vector>

using namespace shx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that a read one byte past the end is caught.
    const std::vector<unsigned char> bytes(data, data + size);
    WaveImageInfo info;
    const bool playable = CheckWaveImage(bytes.data(), bytes.size(), &info);
    SHX_FUZZ_CHECK(CheckWaveImage(bytes.data(), bytes.size()) == playable);
    if (!playable)
        return 0;
    SHX_FUZZ_CHECK(info.ImageSize <= size);
    SHX_FUZZ_CHECK(info.DataOffset <= info.ImageSize &&
                   info.DataSize <= info.ImageSize - info.DataOffset);
    SHX_FUZZ_CHECK(info.Channels > 0);
    return 0;
}
