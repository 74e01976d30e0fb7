// What reaches the device, on SDL's disk audio driver, which writes every
// buffer that the device takes to a file.
#include "sound_test_support.h"

#include "platform/sound_output.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace shx {
namespace {

// Each test ends by closing the process's output, to finish the captured
// file; the next one needs a process of its own, as ctest gives each test.
class DeviceOutput : public ::testing::Test {
protected:
    void SetUp() override {
        if (outputClosed)
            GTEST_SKIP() << "the output of this process is closed; run one test per process";
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", captured.c_str(), 1);
    }
    std::string CloseAndRead() {
        ShutdownSoundOutput(); // closes the device, which finishes the file
        outputClosed = true;
        return fixtures::ReadFileBytes(captured);
    }

    static inline bool outputClosed = false;
    fixtures::TempDir folder;
    const std::string captured = folder.File("device.raw");
};

// The device runs at 44.1 kHz with 16-bit stereo samples, so a sound in that
// format reaches it byte for byte.
TEST_F(DeviceOutput, TheSoundsSamplesReachTheDeviceInOrder) {
    const std::string image = testing::PatternWave(2, 44100, 4410);
    const std::string samples = image.substr(44);
    ASSERT_EQ(PlaySoundMemory(reinterpret_cast<const unsigned char*>(image.data()), image.size()),
              PlaybackEnd::Finished);
    const std::string reached = CloseAndRead();
    EXPECT_NE(reached.find(samples), std::string::npos) << reached.size() << " bytes captured";
}

TEST_F(DeviceOutput, AStoppedSoundGivesWayToTheNewerOneAtOnce) {
    testing::OutputEvents events;
    const std::string older = testing::PatternWave(2, 44100, 44100 * 20);
    auto first = std::async(std::launch::async, [&] {
        return PlaySoundMemory(reinterpret_cast<const unsigned char*>(older.data()), older.size());
    });
    ASSERT_TRUE(events.WaitFor(SoundOutputEvent::FirstSamples));
    const std::string newer = testing::WaveImage(testing::FormatBody(1, 2, 44100, 4, 16),
                                                 std::string(44100 / 10 * 4, '\x7f'));
    ASSERT_EQ(PlaySoundMemory(reinterpret_cast<const unsigned char*>(newer.data()), newer.size()),
              PlaybackEnd::Finished);
    EXPECT_EQ(first.get(), PlaybackEnd::Stopped);
    const std::string reached = CloseAndRead();
    // The whole newer sound reached the device; far less than all of the older one did.
    EXPECT_NE(reached.find(newer.substr(44)), std::string::npos);
    EXPECT_LT(reached.size(), older.size() / 4);
}

// A sound of more than 2 GiB plays from its first sample: the output keeps
// 32-bit sizes of its own only where SDL's decoder needs them.
TEST_F(DeviceOutput, TheFirstSamplesOfASoundOfMoreThanTwoGiBReachTheDevice) {
    testing::OutputEvents events;
    const std::string samples = testing::PatternWave(2, 44100, 2048).substr(44);
    const testing::MappedPcmWave huge(0x80000000u + 0x1000u, samples);
    ASSERT_NE(huge.Bytes(), nullptr);
    auto playing =
        std::async(std::launch::async, [&] { return PlaySoundMemory(huge.Bytes(), huge.Size()); });
    ASSERT_TRUE(events.WaitFor(SoundOutputEvent::FirstSamples));
    // The pattern lasts about 46 ms and silence follows; polled until the
    // driver has written it out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fixtures::ReadFileBytes(captured).find(samples) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PlaySoundMemory(nullptr, 0);
    EXPECT_EQ(playing.get(), PlaybackEnd::Stopped);
    EXPECT_NE(CloseAndRead().find(samples), std::string::npos);
}

} // namespace
} // namespace shx
