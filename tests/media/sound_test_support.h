// Helpers of the sound tests: WAVE images of any layout, and a record of what
// the sound output reported.
#pragma once

#include "media/sound_output.h"

#include "writers.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace shx::testing {

// RIFF/WAVE image with the given "fmt " body and sound bytes; riffSize and
// dataSize replace the true sizes when set (to state sizes that are wrong).
std::string WaveImage(const std::string& formatBody, const std::string& data, int64_t riffSize = -1,
                      int64_t dataSize = -1);
std::string FormatBody(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t blockAlign,
                       uint16_t bits, const std::string& extra = "");
// 16-bit PCM with this many frames of the given channel count; every sample
// differs from its neighbours, so the bytes can be found again.
std::string PatternWave(uint16_t channels, uint32_t rate, uint32_t frames);
// IMA ADPCM, mono, blocks of 256 bytes (505 frames each) whose every sample
// decodes to level: silence unless a level is given.
std::string ImaAdpcmWave(uint32_t rate, int blocks, int16_t level = 0);
// Microsoft ADPCM, mono, blocks of 256 bytes (500 frames each) with the
// standard coefficients, whose every sample decodes to level.
std::string MsAdpcmWave(uint32_t rate, int blocks, int16_t level);
// Mono PCM of this many frames, every sample at level: 8-bit samples hold
// level's high byte as unsigned (128 + level / 256).
std::string LevelWave(uint16_t bits, uint32_t rate, uint32_t frames, int16_t level);

// What the disk audio driver captured (16-bit stereo frames): how many frames
// lie from the first frame that is not silent to the last one, both counted;
// 0 for silence only. middle gets the left sample of the span's middle frame.
size_t HeardFrames(const std::string& captured, int16_t* middle = nullptr);
// The frames that a sound of this many frames at rate takes at the device's
// 44.1 kHz, and how many frames at either end of it may be as quiet as
// silence (the resampler's filter fades them).
uint64_t DeviceFrames(uint32_t frames, uint32_t rate);
uint64_t FadedFrames(uint32_t rate);

// 16-bit stereo PCM at 44.1 kHz stating dataSize sound bytes, of which only
// firstSamples are written; mapped without backing, so only the pages written
// take memory and the rest reads as silence. Bytes() is null when the
// mapping failed.
class MappedPcmWave {
public:
    MappedPcmWave(uint32_t dataSize, const std::string& firstSamples);
    ~MappedPcmWave();
    MappedPcmWave(const MappedPcmWave&) = delete;
    MappedPcmWave& operator=(const MappedPcmWave&) = delete;

    const unsigned char* Bytes() const { return bytes_; }
    size_t Size() const { return size_; }

private:
    size_t size_;
    unsigned char* bytes_ = nullptr;
};

// Records the output's reports while it lives.
class OutputEvents {
public:
    OutputEvents();
    ~OutputEvents();
    OutputEvents(const OutputEvents&) = delete;
    OutputEvents& operator=(const OutputEvents&) = delete;

    // Waits until event was reported count times in all; false on timeout.
    bool WaitFor(SoundOutputEvent event, int count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
    int Count(SoundOutputEvent event);

private:
    std::mutex mutex_;
    std::condition_variable reported_;
    std::vector<SoundOutputEvent> events_;
};

const char* EventName(SoundOutputEvent event);

// A death test's child ends without the destructors of its own fixture: it
// removes that fixture's folders itself before it ends.
void RemoveChildFolders(std::initializer_list<const fixtures::TempDir*> own);
// Ends a death test's child with a status and nothing else: a child that
// has shown windows would have the leak check of an ordinary exit report what
// the font libraries keep until the process ends. Its own folders go first.
[[noreturn]] void EndChild(int status, std::initializer_list<const fixtures::TempDir*> own);

} // namespace shx::testing
