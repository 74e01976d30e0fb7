// What reaches the device, on SDL's disk audio driver, which writes every
// buffer that the device takes to a file.
#include "sound_test_support.h"

#include "media/sound_output.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace shx {
namespace {

// Each test ends by closing the process's output, to finish the captured
// file; so each one plays in a process of its own (a child that runs that
// test alone), however many tests the process that runs them runs.
class DeviceOutput : public ::testing::Test {
protected:
    void InOwnProcess(const std::function<void()>& body) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                ::setenv("SDL_AUDIODRIVER", "disk", 1);
                ::setenv("SDL_DISKAUDIOFILE", captured.c_str(), 1);
                body();
                const int status = ::testing::Test::HasFailure() ? 1 : 0;
                // Not EndChild: an ordinary exit keeps the leak check here.
                testing::RemoveChildFolders({&folder});
                std::exit(status);
            },
            ::testing::ExitedWithCode(0), "");
    }
    std::string CloseAndRead() {
        ShutdownSoundOutput(); // closes the device, which finishes the file
        return fixtures::ReadFileBytes(captured);
    }

    fixtures::TempDir folder;
    const std::string captured = folder.File("device.raw");
};

// The device runs at 44.1 kHz with 16-bit stereo samples, so a sound in that
// format reaches it byte for byte.
TEST_F(DeviceOutput, TheSoundsSamplesReachTheDeviceInOrder) {
    InOwnProcess([&] {
        const std::string image = testing::PatternWave(2, 44100, 4410);
        const std::string samples = image.substr(44);
        ASSERT_EQ(
            PlaySoundMemory(reinterpret_cast<const unsigned char*>(image.data()), image.size()),
            PlaybackEnd::Finished);
        const std::string reached = CloseAndRead();
        EXPECT_NE(reached.find(samples), std::string::npos) << reached.size() << " bytes captured";
    });
}

TEST_F(DeviceOutput, AStoppedSoundGivesWayToTheNewerOneAtOnce) {
    InOwnProcess([&] {
        testing::OutputEvents events;
        const std::string older = testing::PatternWave(2, 44100, 44100 * 20);
        auto first = std::async(std::launch::async, [&] {
            return PlaySoundMemory(reinterpret_cast<const unsigned char*>(older.data()),
                                   older.size());
        });
        ASSERT_TRUE(events.WaitFor(SoundOutputEvent::FirstSamples));
        const std::string newer = testing::WaveImage(testing::FormatBody(1, 2, 44100, 4, 16),
                                                     std::string(44100 / 10 * 4, '\x7f'));
        ASSERT_EQ(
            PlaySoundMemory(reinterpret_cast<const unsigned char*>(newer.data()), newer.size()),
            PlaybackEnd::Finished);
        EXPECT_EQ(first.get(), PlaybackEnd::Stopped);
        const std::string reached = CloseAndRead();
        // The whole newer sound reached the device; far less than all of the older one did.
        EXPECT_NE(reached.find(newer.substr(44)), std::string::npos);
        EXPECT_LT(reached.size(), older.size() / 4);
    });
}

// A sound at another rate is resampled to the device's; it plays to its
// last sample, neither cut short nor drawn out with the converter's silence.
struct LengthCase {
    const char* name;
    std::string image;
    uint32_t rate;
    uint32_t frames; // as decoded
};

void PrintTo(const LengthCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr int16_t Level = 0x3000;

std::vector<LengthCase> LengthCases() {
    using testing::LevelWave;
    std::vector<LengthCase> cases;
    for (const uint16_t bits : {8, 16})
        for (const uint32_t rate : {11025u, 22050u, 44100u}) {
            // 300 ms: whole feeding pieces and a last piece of any length.
            const uint32_t frames = rate * 3 / 10;
            static const char* const names[2][3] = {
                {"Pcm8At11025", "Pcm8At22050", "Pcm8At44100"},
                {"Pcm16At11025", "Pcm16At22050", "Pcm16At44100"}};
            const int r = rate == 11025 ? 0 : rate == 22050 ? 1 : 2;
            cases.push_back(
                {names[bits / 8 - 1][r], LevelWave(bits, rate, frames, Level), rate, frames});
        }
    cases.push_back({"ClickOf50msAt22050", LevelWave(16, 22050, 1102, Level), 22050, 1102});
    cases.push_back({"ImaAdpcmAt22050", testing::ImaAdpcmWave(22050, 13, Level), 22050, 13 * 505});
    cases.push_back({"ImaAdpcmAt11025", testing::ImaAdpcmWave(11025, 7, Level), 11025, 7 * 505});
    cases.push_back({"MsAdpcmAt22050", testing::MsAdpcmWave(22050, 13, Level), 22050, 13 * 500});
    cases.push_back({"MsAdpcmAt11025", testing::MsAdpcmWave(11025, 7, Level), 11025, 7 * 500});
    return cases;
}

class SoundLength : public DeviceOutput, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(SoundLength, EveryConvertedSampleReachesTheDeviceAndNoMore) {
    InOwnProcess([&] {
        const LengthCase& c = GetParam();
        ASSERT_EQ(
            PlaySoundMemory(reinterpret_cast<const unsigned char*>(c.image.data()), c.image.size()),
            PlaybackEnd::Finished);
        const std::string reached = CloseAndRead();
        int16_t middle = 0;
        const uint64_t heard = testing::HeardFrames(reached, &middle);
        ASSERT_GT(heard, 0u) << "nothing but silence reached the device";
        const uint64_t expected = testing::DeviceFrames(c.frames, c.rate);
        // The filter's edges may make the first and last frames of the span as
        // quiet as silence.
        EXPECT_LE(heard, expected) << reached.size() << " bytes captured";
        EXPECT_GE(heard + testing::FadedFrames(c.rate), expected)
            << "the sound's end was cut off: " << expected - heard << " of " << expected
            << " frames missing";
        // The middle of the sound holds its level.
        EXPECT_NEAR(middle, Level, Level / 50);
    });
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundLength, ::testing::ValuesIn(LengthCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A sound of more than 2 GiB plays from its first sample: the output keeps
// 32-bit sizes of its own only where SDL's decoder needs them.
TEST_F(DeviceOutput, TheFirstSamplesOfASoundOfMoreThanTwoGiBReachTheDevice) {
    InOwnProcess([&] {
        testing::OutputEvents events;
        const std::string samples = testing::PatternWave(2, 44100, 2048).substr(44);
        const testing::MappedPcmWave huge(0x80000000u + 0x1000u, samples);
        ASSERT_NE(huge.Bytes(), nullptr);
        auto playing = std::async(std::launch::async,
                                  [&] { return PlaySoundMemory(huge.Bytes(), huge.Size()); });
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
    });
}

} // namespace
} // namespace shx
