/*
 * Builds RIFF/WAVE byte images for the sound tests and measures what the output produced.
 * FormatBody and the wave makers feed WaveImage, which lays out the "fmt " and "data" chunks and
 * fills in or overrides the stated sizes. MappedPcmWave writes such a header into an anonymous
 * private mapping, so a huge file costs only the pages it touches. HeardFrames and the two frame
 * counters compare captured 16-bit stereo output against a 44100 Hz device. OutputEvents collects
 * reports from the sound output listener under a mutex so a test can wait for them, and EndChild
 * ends a death-test child after removing its folders.
 */
#include "sound_test_support.h"

#include "writers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/mman.h>

namespace shx::testing {

using fixtures::Le16;
using fixtures::Le32;

std::string FormatBody(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t blockAlign,
                       uint16_t bits, const std::string& extra) {
    // The byte-rate field is rate times blockAlign, computed in 32 bits: 44100 Hz stereo 16-bit
    // with blockAlign 4 gives 176400.
    return Le16(formatTag) + Le16(channels) + Le32(rate) + Le32(rate * blockAlign) +
           Le16(blockAlign) + Le16(bits) + extra;
}

std::string WaveImage(const std::string& formatBody, const std::string& data, int64_t riffSize,
                      int64_t dataSize) {
    // A negative dataSize states the true size; any other value is written as stated while the
    // data bytes go in whole, so the header can claim more or less than follows.
    const auto statedData = static_cast<uint32_t>(dataSize >= 0 ? dataSize : int64_t(data.size()));
    std::string chunks = "WAVE" + std::string("fmt ") +
                         Le32(static_cast<uint32_t>(formatBody.size())) + formatBody + "data" +
                         Le32(statedData) + data;
    // RIFF chunks are padded to an even length. The pad byte follows the data and is not counted
    // in the data chunk's size, but it is counted in the RIFF size computed below: three data
    // bytes get one pad byte.
    if (data.size() % 2)
        chunks += '\0';
    // The default RIFF size counts everything after its own field, from "WAVE" through the pad
    // byte.
    const auto statedRiff =
        static_cast<uint32_t>(riffSize >= 0 ? riffSize : int64_t(chunks.size()));
    return "RIFF" + Le32(statedRiff) + chunks;
}

std::string PatternWave(uint16_t channels, uint32_t rate, uint32_t frames) {
    std::string data;
    data.reserve(size_t{frames} * channels * 2);
    // Sample i is 1000 + (i * 7919) mod 20000, so every value lies in 1000..20999 and none is
    // silent: i = 0, 1, 2, 3 give 1000, 8919, 16838, 4757. Samples are interleaved, so i runs over
    // frames times channels.
    for (uint32_t i = 0; i < frames * channels; ++i)
        data += Le16(static_cast<uint16_t>(1000 + (i * 7919u) % 20000));
    return WaveImage(FormatBody(1, channels, rate, static_cast<uint16_t>(2 * channels), 16), data);
}

std::string ImaAdpcmWave(uint32_t rate, int blocks, int16_t level) {
    constexpr uint16_t blockAlign = 256;
    // A 4-byte header holds the first sample and each of the other 252 bytes holds two: (256 - 4)
    // * 2 + 1 = 505.
    constexpr uint16_t samplesPerBlock = (blockAlign - 4) * 2 + 1;
    std::string data;
    for (int b = 0; b < blocks; ++b) {
        // Block header: the first sample, step index 0, a reserved byte; then
        // nibbles of 0, which at the smallest step add nothing, so the signal
        // stays at the first sample.
        std::string block =
            Le16(static_cast<uint16_t>(level)) + std::string(1, '\0') + std::string(1, '\0');
        // 4 header bytes plus 252 zero bytes make exactly one 256-byte block.
        block += std::string(blockAlign - 4, '\0');
        data += block;
    }
    // The byte rate is rounded down: at 22050 Hz, 22050 * 256 / 505 = 11177. The extra part is 2
    // bytes long and holds the samples per block.
    const std::string format = Le16(0x11) + Le16(1) + Le32(rate) +
                               Le32(rate * blockAlign / samplesPerBlock) + Le16(blockAlign) +
                               Le16(4) + Le16(2) + Le16(samplesPerBlock);
    return WaveImage(format, data);
}

std::string MsAdpcmWave(uint32_t rate, int blocks, int16_t level) {
    constexpr uint16_t blockAlign = 256;
    // The mono header is 7 bytes and carries two samples: (256 - 7) * 2 + 2 = 500.
    constexpr uint16_t samplesPerBlock = (blockAlign - 7) * 2 + 2;
    const auto sample = Le16(static_cast<uint16_t>(level));
    std::string data;
    for (int b = 0; b < blocks; ++b) {
        // Block header: predictor 0 (coefficients 256 and 0: the next sample
        // is the last one), a delta of 16, the two first samples; then nibbles
        // of 0, which add no error term, so the signal stays at level.
        std::string block = std::string(1, '\0') + Le16(16) + sample + sample;
        block += std::string(blockAlign - 7, '\0');
        data += block;
    }
    const int16_t coefficients[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                        {240, 0}, {460, -208}, {392, -232}};
    // The extra part holds samples per block, the coefficient count, then seven pairs: 4 + 7 * 4 =
    // 32 bytes, and that length goes into the field before it.
    std::string extra = Le16(samplesPerBlock) + Le16(7);
    for (const auto& pair : coefficients)
        extra += Le16(static_cast<uint16_t>(pair[0])) + Le16(static_cast<uint16_t>(pair[1]));
    const std::string format = Le16(2) + Le16(1) + Le32(rate) +
                               Le32(rate * blockAlign / samplesPerBlock) + Le16(blockAlign) +
                               Le16(4) + Le16(static_cast<uint16_t>(extra.size())) + extra;
    return WaveImage(format, data);
}

std::string LevelWave(uint16_t bits, uint32_t rate, uint32_t frames, int16_t level) {
    std::string data;
    // 8-bit PCM is unsigned around 128: level 1000 gives 128 + 3 = 131, and level -1000 gives 125.
    // 16-bit samples are written little-endian as given.
    if (bits == 8)
        data.assign(frames, static_cast<char>(128 + level / 256));
    else
        for (uint32_t i = 0; i < frames; ++i)
            data += Le16(static_cast<uint16_t>(level));
    // The sound is mono, so one frame is one sample: 1 byte at 8 bits, 2 at 16.
    const auto blockAlign = static_cast<uint16_t>(bits / 8);
    return WaveImage(FormatBody(1, 1, rate, blockAlign, bits), data);
}

size_t HeardFrames(const std::string& captured, int16_t* middle) {
    auto sampleAt = [&](size_t frame, int channel) {
        // Frames are 4 bytes, left then right, each a little-endian signed 16-bit sample.
        const size_t at = frame * 4 + size_t(channel) * 2;
        return static_cast<int16_t>(static_cast<unsigned char>(captured[at]) |
                                    static_cast<unsigned char>(captured[at + 1]) << 8);
    };
    // A trailing partial frame is ignored.
    const size_t frames = captured.size() / 4;
    // first starts past the end to mean none found yet; last is only set together with it.
    size_t first = frames, last = 0;
    for (size_t f = 0; f < frames; ++f)
        if (sampleAt(f, 0) != 0 || sampleAt(f, 1) != 0) {
            first = std::min(first, f);
            last = f;
        }
    if (first == frames)
        return 0;
    if (middle)
        *middle = sampleAt(first + (last - first) / 2, 0);
    return last - first + 1;
}

uint64_t DeviceFrames(uint32_t frames, uint32_t rate) {
    constexpr uint64_t deviceRate = 44100;
    // The result is rounded up: 1000 frames at 48000 Hz give 44100000 / 48000 = 918.75, so 919; at
    // 22050 Hz they give exactly 2000.
    return (uint64_t{frames} * deviceRate + rate - 1) / rate;
}

uint64_t FadedFrames(uint32_t rate) {
    constexpr uint64_t deviceRate = 44100;
    // This evaluates as 2 * (44100 + rate - 1) / rate + 2. At 44100 Hz, 176398 / 44100 = 3, giving
    // 5; at 22050 Hz, 132298 / 22050 = 5, giving 7.
    return 2 * (deviceRate + rate - 1) / rate + 2;
}

MappedPcmWave::MappedPcmWave(uint32_t dataSize, const std::string& firstSamples)
    : size_(44 + size_t{dataSize}) {
    // An anonymous mapping reads as zeros until written, and MAP_NORESERVE asks for no swap to be
    // set aside, so a large dataSize stays cheap.
    void* mapped = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // On failure bytes_ stays null, while size_ still holds the requested size.
    if (mapped == MAP_FAILED)
        return;
    bytes_ = static_cast<unsigned char*>(mapped);
    // 36 + dataSize is the RIFF size: everything after its own field, from "WAVE" through the last
    // stated data byte.
    const std::string header = "RIFF" + Le32(36 + dataSize) + "WAVEfmt " + Le32(16) +
                               FormatBody(1, 2, 44100, 4, 16) + "data" + Le32(dataSize);
    std::memcpy(bytes_, header.data(), header.size());
    // At most dataSize sample bytes are copied, so the header's stated size bounds the write.
    std::memcpy(bytes_ + header.size(), firstSamples.data(),
                std::min<size_t>(firstSamples.size(), dataSize));
}

MappedPcmWave::~MappedPcmWave() {
    // Only a mapping that succeeded is unmapped, with the same length it was made with.
    if (bytes_)
        ::munmap(bytes_, size_);
}

OutputEvents::OutputEvents() {
    SetSoundOutputListener([this](SoundOutputEvent event) {
        // The lock guards events_, which WaitFor and Count read from the test's thread; notify_all
        // wakes any WaitFor so it rechecks its count.
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        reported_.notify_all();
    });
}

OutputEvents::~OutputEvents() {
    // An empty listener is set so no report reaches this object once its members are gone.
    SetSoundOutputListener({});
}

bool OutputEvents::WaitFor(SoundOutputEvent event, int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Every report since construction counts, including those before the call, and the predicate
    // is checked before any wait: WaitFor(Finished, 2) returns at once if two Finished reports are
    // already recorded.
    return reported_.wait_for(
        lock, timeout, [&] { return std::count(events_.begin(), events_.end(), event) >= count; });
}

int OutputEvents::Count(SoundOutputEvent event) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(events_.begin(), events_.end(), event));
}

const char* EventName(SoundOutputEvent event) {
    switch (event) {
    case SoundOutputEvent::FirstSamples:
        return "FirstSamples";
    case SoundOutputEvent::Finished:
        return "Finished";
    case SoundOutputEvent::Stopped:
        return "Stopped";
    case SoundOutputEvent::NotPlayed:
        return "NotPlayed";
    }
    // This is reached only for a value outside the four listed events.
    return "?";
}

void RemoveChildFolders(std::initializer_list<const fixtures::TempDir*> own) {
    for (const fixtures::TempDir* folder : own) {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing while the child ends.
        std::filesystem::remove_all(folder->Path(), ignored);
    }
}

void EndChild(int status, std::initializer_list<const fixtures::TempDir*> own) {
    RemoveChildFolders(own);
    // std::_Exit runs no destructors or atexit handlers and need not flush stdio, so stderr is
    // flushed first to keep the child's messages.
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace shx::testing
