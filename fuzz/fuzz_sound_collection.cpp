// Reads a fuzzed sound collection through a stream like the entry stream the
// sound viewer hands over, finds every sound by its own name and by the masks
// a user may type, and cuts every sound out of the stream as the viewer does.
#include "fuzz_support.h"

#include "archive/unit_tPFFFile.h"
#include "formats/unit_PWFfile.h"
#include "platform/bytes.h"
#ifdef SHX_FUZZ_WAVE_CHECK
#include "media/sound_output.h"
#endif

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace shx;

namespace {

constexpr uint64_t RecordSize = 52;
constexpr int32_t MaxSoundRead = 1 << 20;
// Finding every sound by name costs the square of the count; the first few
// hundred show the rule.
constexpr uint32_t MaxSoundsLookedUp = 512;

bool TableFits(const std::string& bytes) {
    const uint64_t offset = LoadLe32(reinterpret_cast<const unsigned char*>(bytes.data()));
    const uint64_t count = LoadLe32(reinterpret_cast<const unsigned char*>(bytes.data() + 8));
    return count == 0 || offset + count * RecordSize <= bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TMemoryStream memory(bytes);
    auto stream = tFilePartStream::CreateForRange(&memory, 0, static_cast<int32_t>(size), 0);

    const auto reader = tPWFFile::Create(*stream);
    const bool isCollection = size >= 12 && bytes.compare(4, 3, "PWF") == 0 && TableFits(bytes);
    SHX_FUZZ_CHECK((reader != nullptr) == isCollection);
    if (!reader)
        return 0;
    SHX_FUZZ_CHECK(reader->Fat.size() == size_t{reader->FatCount} + 1);

    std::vector<char> sound;
    for (uint32_t n = 1; n <= std::min(reader->FatCount, MaxSoundsLookedUp); ++n) {
        const std::string name = tPWFFile::SoundName(reader->Fat[n]);
        SHX_FUZZ_CHECK(name.size() <= 12 && name.find('\0') == std::string::npos);
        uint32_t offset = 0, length = 0;
        SHX_FUZZ_CHECK(reader->FindSound(name, offset, length) == 0);

        // The viewer's cut: a range stream over the collection's stream.
        auto cut = tFilePartStream::CreateForRange(stream.get(), offset, length, 0);
        const auto want =
            static_cast<int32_t>(std::clamp<int64_t>(cut->RangeSize, 0, MaxSoundRead));
        sound.resize(static_cast<size_t>(want));
        const int32_t got = cut->Read(sound.data(), want);
        SHX_FUZZ_CHECK(got >= 0 && got <= want);
        if (got > 0)
            SHX_FUZZ_CHECK(bytes.compare(offset, static_cast<size_t>(got), sound.data(),
                                         static_cast<size_t>(got)) == 0);
#ifdef SHX_FUZZ_WAVE_CHECK
        // What the viewer hands to the sound output, which checks it first.
        const std::vector<unsigned char> image(sound.begin(), sound.begin() + got);
        WaveImageInfo info;
        if (CheckWaveImage(image.data(), image.size(), &info))
            SHX_FUZZ_CHECK(info.ImageSize <= image.size());
#endif
    }
    uint32_t offset = 0, length = 0;
    for (const char* mask : {"*", "", "a*b*", "VOICE01_1", "radiochatter", "????????????*"})
        if (reader->FindSound(mask, offset, length) == 0)
            SHX_FUZZ_CHECK(reader->FatCount > 0);
    return 0;
}
