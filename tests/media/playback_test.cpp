// The sound output and the playback thread, on SDL's dummy audio driver.
#include "sound_test_support.h"

#include "archive/unit_tPFFFile.h"
#include "media/sound_output.h"
#include "media/unit_soundthread.h"
#include "media_writers.h"
#include "platform/streams.h"
#include "writers.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

namespace shx {
namespace {

using testing::FormatBody;
using testing::ImaAdpcmWave;
using testing::MappedPcmWave;
using testing::OutputEvents;
using testing::PatternWave;
using testing::WaveImage;

// Views the string's characters as unsigned bytes without copying. The pointer stays valid only
// while the string lives and is not changed.
const unsigned char* Bytes(const std::string& image) {
    return reinterpret_cast<const unsigned char*>(image.data());
}

// Plays a whole in-memory image on the calling thread and returns how that playback ended.
PlaybackEnd Play(const std::string& image) {
    return PlaySoundMemory(Bytes(image), image.size());
}

// Builds a 440 Hz tone image lasting the given number of seconds.
std::string Tone(double seconds) {
    return fixtures::WaveTone(440, seconds);
}

// --- the WAVE check ---

struct ImageCase {
    // Used by the test name generator and by PrintTo, so a failing case is reported by this label.
    const char* name;
    std::string image;
    // The expected answer for both the WAVE check and the output. Each parameterized suite below
    // compares against this one flag.
    bool playable;
};

// Lets gtest print a case by its label instead of dumping the binary image bytes.
void PrintTo(const ImageCase& c, std::ostream* out) {
    *out << c.name;
}

// Format body for 16-bit mono PCM. In ReportsFormatAndData the arguments show up as format tag,
// channels, sample rate and bits, with the fourth (4 there, for two 2-byte channels) being the
// bytes per frame.
const std::string Pcm16Mono = FormatBody(1, 1, 22050, 2, 16);
// Eight bytes, that is four 2-byte frames in the 16-bit mono format above.
const std::string FourFrames = std::string(8, '\x10');

std::vector<ImageCase> ImageCases() {
    // Header bytes: 12 (RIFF and WAVE) + 8 + 16 (fmt chunk) + 8 (data header) = 44, so the image
    // is 44 + 8 = 52 bytes with samples at offset 44.
    const std::string good = WaveImage(Pcm16Mono, FourFrames);
    // Appends a 12-byte LIST chunk after the data, making the image 64 bytes. A valid image may
    // carry chunks past the data.
    std::string listAfterData = good + "LIST" + fixtures::Le32(4) + "INFO";
    // Rewrites the RIFF size at offset 4 to cover the new chunk: 64 - 8 = 56.
    listAfterData.replace(4, 4, fixtures::Le32(static_cast<uint32_t>(listAfterData.size() - 8)));
    std::string chunkPastEnd = listAfterData;
    // Offset size-8 is the LIST chunk's size field (after "LIST", before "INFO"). Setting it to
    // 400 makes the chunk claim 400 bytes where only 4 remain.
    chunkPastEnd.replace(chunkPastEnd.size() - 8, 4, fixtures::Le32(400));
    return {
        {"Pcm16Mono", good, true},
        {"Pcm8Stereo", WaveImage(FormatBody(1, 2, 11025, 2, 8), FourFrames), true},
        {"ImaAdpcm", ImaAdpcmWave(22050, 2), true},
        {"ChunkAfterData", listAfterData, true},
        {"Empty", "", false},
        {"Garbage", std::string("\x13\x77garbage bytes, not a sound at all"), false},
        {"RiffHeaderOnly", "RIFF" + fixtures::Le32(4) + "WAVE", false},
        {"NotWave", "RIFF" + fixtures::Le32(4) + "AVI ", false},
        {"RiffSizePastBuffer", WaveImage(Pcm16Mono, FourFrames, 100000), false},
        {"DataSizePastBuffer", WaveImage(Pcm16Mono, FourFrames, -1, 100000), false},
        {"DataSizeHuge", WaveImage(Pcm16Mono, FourFrames, -1, 0xFFFFFFF0u), false},
        {"LaterChunkPastEnd", chunkPastEnd, false},
        {"FormatTooShort", WaveImage(Pcm16Mono.substr(0, 14), FourFrames), false},
        {"NoChannels", WaveImage(FormatBody(1, 0, 22050, 2, 16), FourFrames), false},
        {"RateZero", WaveImage(FormatBody(1, 1, 0, 2, 16), FourFrames), false},
        {"BlocksOfNoBytes", WaveImage(FormatBody(1, 1, 22050, 0, 16), FourFrames), false},
        {"Pcm16With8Channels", WaveImage(FormatBody(1, 8, 22050, 16, 16), std::string(16, '\0')),
         true},
        {"Pcm16With9Channels", WaveImage(FormatBody(1, 9, 22050, 18, 16), std::string(18, '\0')),
         false},
        {"Pcm12Bits", WaveImage(FormatBody(1, 1, 22050, 2, 12), FourFrames), false},
        {"BlocksOfPartFrames", WaveImage(FormatBody(1, 1, 22050, 2304, 16), FourFrames), false},
        {"Pcm24Mono", WaveImage(FormatBody(1, 1, 22050, 3, 24), std::string(9, '\x10')), true},
        {"Mpeg", WaveImage(FormatBody(0x55, 1, 22050, 2, 16), FourFrames), false},
        {"UnknownEncoding", WaveImage(FormatBody(0x99, 1, 22050, 2, 16), FourFrames), false},
        {"NoData",
         "RIFF" + fixtures::Le32(4 + 8 + 16) + "WAVEfmt " + fixtures::Le32(16) + Pcm16Mono, false},
        {"DataBeforeFormat",
         "RIFF" + fixtures::Le32(4 + 16 + 24) + "WAVEdata" + fixtures::Le32(8) + FourFrames +
             "fmt " + fixtures::Le32(16) + Pcm16Mono,
         false},
    };
}

// Every case from ImageCases runs through the three TEST_P checks below.
class WaveCheck : public ::testing::TestWithParam<ImageCase> {};

TEST_P(WaveCheck, TellsPlayableImagesApart) {
    const ImageCase& c = GetParam();
    // The check must accept exactly the cases marked playable.
    EXPECT_EQ(CheckWaveImage(Bytes(c.image), c.image.size()), c.playable);
}

// What the check takes, the output decodes; what it refuses, the output
// would not play either.
TEST_P(WaveCheck, AgreesWithTheDecoder) {
    const ImageCase& c = GetParam();
    EXPECT_EQ(DecodesWaveImage(Bytes(c.image), c.image.size()), c.playable);
}

TEST_P(WaveCheck, ACutImageIsNeverPlayable) {
    // Each cut lies in a buffer of its own exact size, so a read past it
    // shows up under the address sanitizer and valgrind.
    const ImageCase& c = GetParam();
    // Tries every proper prefix, from empty up to one byte short, so every field and chunk is cut
    // somewhere. Unplayable cases are included too.
    for (size_t cut = 0; cut < c.image.size(); ++cut) {
        // For cut 0 the vector is empty and data() may be null, so the check also has to refuse a
        // possibly null pointer with size zero.
        const std::vector<unsigned char> exact(c.image.begin(), c.image.begin() + cut);
        EXPECT_FALSE(CheckWaveImage(exact.data(), exact.size())) << "cut at " << cut;
    }
}

// Names each instance after the case label, giving test names such as
// Images/WaveCheck.TellsPlayableImagesApart/Pcm16Mono.
INSTANTIATE_TEST_SUITE_P(Images, WaveCheck, ::testing::ValuesIn(ImageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaveCheck, ReportsFormatAndData) {
    // Stereo 16-bit at 44100 Hz with 40 data bytes, i.e. ten 4-byte frames.
    const std::string image = WaveImage(FormatBody(1, 2, 44100, 4, 16), std::string(40, 'x'));
    WaveImageInfo info;
    ASSERT_TRUE(CheckWaveImage(Bytes(image), image.size(), &info));
    EXPECT_EQ(info.FormatTag, 1);
    EXPECT_EQ(info.Channels, 2);
    EXPECT_EQ(info.SampleRate, 44100u);
    EXPECT_EQ(info.BitsPerSample, 16);
    // 12 + 8 + 16 + 8 = 44 bytes of headers come before the samples.
    EXPECT_EQ(info.DataOffset, 44u);
    EXPECT_EQ(info.DataSize, 40u);
    EXPECT_EQ(info.ImageSize, image.size());
}

TEST(WaveCheck, TrailingBytesAfterTheImageAreAllowed) {
    // The playback buffer holds nine zero bytes after the sound.
    const std::string image = WaveImage(Pcm16Mono, FourFrames) + std::string(9, '\0');
    EXPECT_TRUE(CheckWaveImage(Bytes(image), image.size()));
}

// --- the output ---

class Output : public ::testing::TestWithParam<ImageCase> {};

TEST_P(Output, PlaysWhatIsPlayableAndRefusesTheRestAtOnce) {
    const ImageCase& c = GetParam();
    // Created before the call, so the counts below cover only this call's output events.
    OutputEvents events;
    // A refused image must come back NotPlayed, and the FirstSamples count below shows no sample
    // reached the device.
    EXPECT_EQ(Play(c.image), c.playable ? PlaybackEnd::Finished : PlaybackEnd::NotPlayed);
    if (c.playable)
        EXPECT_EQ(events.Count(SoundOutputEvent::FirstSamples), 1);
    else
        EXPECT_EQ(events.Count(SoundOutputEvent::FirstSamples), 0);
}

INSTANTIATE_TEST_SUITE_P(Images, Output, ::testing::ValuesIn(ImageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Output, NullBufferIsNotPlayed) {
    // A null buffer with size zero is refused like any other unplayable image. HugePlainPcm and
    // StartPlayback tests use this call to stop whatever plays.
    EXPECT_EQ(PlaySoundMemory(nullptr, 0), PlaybackEnd::NotPlayed);
}

TEST(Output, PlaysTheWholeSound) {
    const std::string image = Tone(0.3);
    // Timed around the call because Play returns only once playback has ended.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Play(image), PlaybackEnd::Finished);
    // Every sample went to the device, so the call lasted about the sound's length.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
}

TEST(Output, ANewerSoundStopsTheOneThatPlays) {
    OutputEvents events;
    const std::string longSound = Tone(20);
    // Starts a 20 s sound on another thread. It can only end early by being stopped.
    auto first = std::async(std::launch::async, [&] { return Play(longSound); });
    // Waits until the long sound is really on the device, so the next call meets a sound that
    // plays, not one still starting.
    ASSERT_TRUE(events.WaitFor(SoundOutputEvent::FirstSamples));
    EXPECT_EQ(Play(Tone(0.05)), PlaybackEnd::Finished);
    // Bounded wait so a stop that never arrives fails the test instead of hanging it.
    ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(first.get(), PlaybackEnd::Stopped);
}

TEST(Output, EvenAnUnplayableCallStopsTheSoundThatPlays) {
    OutputEvents events;
    const std::string longSound = Tone(20);
    auto first = std::async(std::launch::async, [&] { return Play(longSound); });
    ASSERT_TRUE(events.WaitFor(SoundOutputEvent::FirstSamples));
    // The call is refused, yet it still ends the sound that played before it.
    EXPECT_EQ(Play("garbage"), PlaybackEnd::NotPlayed);
    ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(first.get(), PlaybackEnd::Stopped);
}

TEST(Output, WithoutAnyDeviceASoundEndsAtOnce) {
    // Threadsafe style runs the child by starting the test binary anew. The environment change and
    // any SDL or output state stay in that child, and the parent's other threads do no harm.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's exit code carries the result: 0 only if playback was refused at once.
    EXPECT_EXIT(
        {
            ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
            std::exit(Play(Tone(5)) == PlaybackEnd::NotPlayed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Output, ProgramEndsWhileSoundsPlay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Three playback threads each play a 30 s tone. The child exits with 7 only after a sound was
    // heard while threads still run. Any crash, hang or other code at exit fails the test.
    EXPECT_EXIT(
        {
            OutputEvents events;
            TMemoryStream longSound(Tone(30));
            for (int i = 0; i < 3; ++i)
                StartPlayback(tFilePartStream::CreateForRange(
                    &longSound, 0, static_cast<int32_t>(longSound.Bytes().size()), 0));
            const bool heard = events.WaitFor(SoundOutputEvent::FirstSamples);
            std::exit(heard && TThread::RunningCount() > 0 ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}

// SDL frees a thread's error text only for the threads it started itself; a
// sound played on one of ours must not leave it behind when the thread ends
// (the sanitized build's leak check at exit sees it).
TEST(Output, APlayingThreadLeavesNoSdlStorageBehind) {
    // Runs in a child so its exit can be checked for leaks on its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool played = false;
            std::thread player([&] {
                // Gives this thread SDL error text before it plays, so SDL has per-thread storage
                // to leave behind.
                SDL_SetError("text from an earlier call on this thread");
                played = Play(Tone(0.05)) == PlaybackEnd::Finished;
            });
            player.join();
            std::exit(played ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Output, AfterShutdownNothingPlays) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The shutdown happens in a child so the output stays usable for the other tests in this
    // process.
    EXPECT_EXIT(
        {
            ShutdownSoundOutput();
            std::exit(Play(Tone(0.05)) == PlaybackEnd::NotPlayed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// --- stopping ---

TEST(Output, StopEndsTheSoundThatPlaysAtOnce) {
    OutputEvents events;
    const std::string longSound = Tone(20);
    auto playing = std::async(std::launch::async, [&] { return Play(longSound); });
    ASSERT_TRUE(events.WaitFor(SoundOutputEvent::FirstSamples));
    EXPECT_TRUE(SoundPlaying());
    // SoundStopCount grows by one per StopSound call. ASoundAskedForBeforeAStopDoesNotStartAfterIt
    // uses it as a marker of when a sound was asked for.
    const uint64_t stopsBefore = SoundStopCount();
    StopSound();
    EXPECT_EQ(SoundStopCount(), stopsBefore + 1);
    // Far less than the 20 s the sound lasts.
    ASSERT_EQ(playing.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(playing.get(), PlaybackEnd::Stopped);
    // The stopped sound reports Stopped once and never Finished.
    EXPECT_EQ(events.Count(SoundOutputEvent::Stopped), 1);
    EXPECT_EQ(events.Count(SoundOutputEvent::Finished), 0);
    EXPECT_FALSE(SoundPlaying());
}

TEST(Output, StopWhenNothingPlaysIsHarmlessAndTheNextSoundPlays) {
    OutputEvents events;
    EXPECT_FALSE(SoundPlaying());
    // Two stops with nothing playing must raise no Stopped event and must not block the next
    // sound.
    StopSound();
    StopSound();
    EXPECT_EQ(events.Count(SoundOutputEvent::Stopped), 0);
    EXPECT_EQ(Play(Tone(0.05)), PlaybackEnd::Finished);
    EXPECT_EQ(events.Count(SoundOutputEvent::FirstSamples), 1);
}

// A sound asked for before a stop, whose playing thread calls only after the
// stop, never starts; and it leaves a sound asked for after the stop alone.
TEST(Output, ASoundAskedForBeforeAStopDoesNotStartAfterIt) {
    OutputEvents events;
    // Taken before StopSound, so this marker is older than the stop that follows.
    const uint64_t askedAt = SoundStopCount();
    StopSound();
    const std::string image = Tone(0.05);
    // The third argument is the stop count when the sound was asked for. A stop has happened
    // since, so the call returns Stopped without a single sample.
    EXPECT_EQ(PlaySoundMemory(Bytes(image), image.size(), askedAt), PlaybackEnd::Stopped);
    EXPECT_EQ(events.Count(SoundOutputEvent::FirstSamples), 0);

    const std::string longSound = Tone(20);
    auto later = std::async(std::launch::async, [&] { return Play(longSound); });
    ASSERT_TRUE(events.WaitFor(SoundOutputEvent::FirstSamples));
    // The same stale marker while a newer sound plays. The call again returns Stopped.
    EXPECT_EQ(PlaySoundMemory(Bytes(image), image.size(), askedAt), PlaybackEnd::Stopped);
    // The long sound must still be playing 200 ms later. If the stale call had stopped it, the
    // future would already be ready.
    EXPECT_EQ(later.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the stale call stopped the newer sound";
    // Ends the long sound so the async task can finish.
    StopSound();
    ASSERT_EQ(later.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(later.get(), PlaybackEnd::Stopped);
}

// StopSound from many threads while sounds start and stop: every play call
// returns, and the output still plays afterwards.
TEST(Output, StopsFromOtherThreadsWhileSoundsStart) {
    const std::string sound = Tone(0.5);
    std::atomic<bool> going{true};
    std::vector<std::thread> stoppers;
    for (int i = 0; i < 3; ++i)
        stoppers.emplace_back([&] {
            while (going)
                StopSound();
        });
    std::vector<std::future<PlaybackEnd>> plays;
    for (int i = 0; i < 8; ++i)
        plays.push_back(std::async(std::launch::async, [&] { return Play(sound); }));
    for (auto& play : plays) {
        ASSERT_EQ(play.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // Stopped or Finished are both fine. NotPlayed would mean a valid image was refused under
        // contention.
        EXPECT_NE(play.get(), PlaybackEnd::NotPlayed);
    }
    going = false;
    for (std::thread& stopper : stoppers)
        stopper.join();
    // Once every play has returned and the stoppers are joined, no sound may be left marked as
    // playing.
    EXPECT_FALSE(SoundPlaying());
    EXPECT_EQ(Play(Tone(0.05)), PlaybackEnd::Finished);
}

class HugePlainPcm : public ::testing::TestWithParam<uint32_t> {};

TEST_P(HugePlainPcm, PlaysUntilANewerCallStopsIt) {
    // The first 44 bytes of PatternWave are its header, so substr(44) keeps only the samples.
    // MappedPcmWave takes the data size from the parameter.
    const MappedPcmWave image(GetParam(), PatternWave(2, 44100, 512).substr(44));
    ASSERT_NE(image.Bytes(), nullptr);
    WaveImageInfo info;
    ASSERT_TRUE(CheckWaveImage(image.Bytes(), image.Size(), &info));
    // The check must report the full data size, 2^31 or 2^32 - 64 bytes, without refusing it.
    EXPECT_EQ(info.DataSize, GetParam());
    OutputEvents events;
    auto playing = std::async(std::launch::async,
                              [&] { return PlaySoundMemory(image.Bytes(), image.Size()); });
    ASSERT_TRUE(events.WaitFor(SoundOutputEvent::FirstSamples));
    // A null call is refused, yet it still stops the huge sound (see
    // EvenAnUnplayableCallStopsTheSoundThatPlays).
    PlaySoundMemory(nullptr, 0);
    ASSERT_EQ(playing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(playing.get(), PlaybackEnd::Stopped);
    // A count of 1 shows the huge sound itself was never refused.
    EXPECT_EQ(events.Count(SoundOutputEvent::NotPlayed), 1); // only the stopping call's
}

// 0x80000000 is 2^31, past the int32 range. 0xFFFFFFC0 is 2^32 - 64, near the 32-bit limit.
INSTANTIATE_TEST_SUITE_P(Output, HugePlainPcm, ::testing::Values(0x80000000u, 0xFFFFFFC0u),
                         [](const auto& info) {
                             return info.param == 0x80000000u ? std::string("TwoGiB")
                                                              : std::string("NearlyFourGiB");
                         });

// --- the playback thread ---

// Tells when the thread has released itself, and what its buffer held then.
struct ThreadEnd {
    std::mutex mutex;
    std::condition_variable ended;
    // Number of ObservedPlayThread objects destroyed so far.
    int count = 0;
    // Starts at 1, not 0, so a 0 seen by a test can only come from a destructor that recorded a
    // released buffer.
    size_t bufferCapacityAtEnd = 1;

    // Waits up to 20 s until at least the given number of threads have been destroyed. Returns
    // false on timeout.
    bool WaitFor(int threads) {
        std::unique_lock lock(mutex);
        return ended.wait_for(lock, std::chrono::seconds(20), [&] { return count >= threads; });
    }
};

class ObservedPlayThread : public tPlaySoundThread {
public:
    explicit ObservedPlayThread(ThreadEnd& end) : end_(end) {}
    // Runs before the base destructor, so Buffer still exists here. Capacity is recorded rather
    // than size because clearing a vector keeps its capacity.
    ~ObservedPlayThread() override {
        std::lock_guard lock(end_.mutex);
        end_.bufferCapacityAtEnd = Buffer.capacity();
        ++end_.count;
        // Notifies under the lock, so WaitFor cannot miss the count change.
        end_.ended.notify_all();
    }

private:
    ThreadEnd& end_;
};

// A stream over size bytes of source from start on. It is passed to FillPlayBuffer, which copies
// the range into the thread's Buffer.
std::unique_ptr<tFilePartStream> RangeOver(TStream& source, int32_t start, int32_t size) {
    return tFilePartStream::CreateForRange(&source, start, size, 0);
}

// The returned pointer is never deleted by the tests. The destructor firing is what shows the
// thread released itself.
ObservedPlayThread* Started(ThreadEnd& end, TStream& source, int32_t size) {
    auto* thread = new ObservedPlayThread(end);
    auto range = RangeOver(source, 0, size);
    // The buffer is filled before Resume, while the thread is not yet running.
    FillPlayBuffer(*thread, *range);
    thread->Resume();
    return thread;
}

TEST(PlaySoundThread, PlaysToTheEndThenReleasesBufferAndItself) {
    OutputEvents events;
    ThreadEnd end;
    TMemoryStream sound(Tone(0.2));
    // Every byte of the tone, sized by the memory stream's contents.
    Started(end, sound, static_cast<int32_t>(sound.Bytes().size()));
    ASSERT_TRUE(end.WaitFor(1));
    // The thread released its buffer's memory, not just emptied it, before being destroyed.
    EXPECT_EQ(end.bufferCapacityAtEnd, 0u);
    EXPECT_EQ(events.Count(SoundOutputEvent::Finished), 1);
    EXPECT_EQ(events.Count(SoundOutputEvent::Stopped), 0);
    EXPECT_TRUE(TThread::WaitForAll(std::chrono::seconds(10)));
}

TEST(PlaySoundThread, SecondSoundStopsTheFirstAndBothThreadsEnd) {
    OutputEvents events;
    ThreadEnd end;
    TMemoryStream longSound(Tone(20));
    TMemoryStream shortSound(Tone(0.05));
    Started(end, longSound, static_cast<int32_t>(longSound.Bytes().size()));
    ASSERT_TRUE(events.WaitFor(SoundOutputEvent::FirstSamples));
    // The second thread's sound stops the first. One thread reports Stopped and the short one
    // Finished.
    Started(end, shortSound, static_cast<int32_t>(shortSound.Bytes().size()));
    ASSERT_TRUE(end.WaitFor(2));
    EXPECT_EQ(end.bufferCapacityAtEnd, 0u);
    EXPECT_EQ(events.Count(SoundOutputEvent::Stopped), 1);
    EXPECT_EQ(events.Count(SoundOutputEvent::Finished), 1);
}

struct UnplayableSound {
    const char* name;
    std::string bytes;
};

void PrintTo(const UnplayableSound& c, std::ostream* out) {
    *out << c.name;
}

class UnplayableThread : public ::testing::TestWithParam<UnplayableSound> {};

TEST_P(UnplayableThread, EndsWithoutSoundAndReleasesItsBuffer) {
    OutputEvents events;
    ThreadEnd end;
    TMemoryStream sound(GetParam().bytes);
    // The thread is started on bytes it cannot play.
    Started(end, sound, static_cast<int32_t>(GetParam().bytes.size()));
    ASSERT_TRUE(end.WaitFor(1));
    EXPECT_EQ(end.bufferCapacityAtEnd, 0u);
    // The thread refuses the sound, yet it still ends and frees its buffer.
    EXPECT_EQ(events.Count(SoundOutputEvent::NotPlayed), 1);
    EXPECT_EQ(events.Count(SoundOutputEvent::FirstSamples), 0);
}

// DataSizePastBuffer holds 64 data bytes but its data size field claims 64 + 10 = 74.
INSTANTIATE_TEST_SUITE_P(
    Sounds, UnplayableThread,
    ::testing::Values(UnplayableSound{"ZeroLength", ""},
                      UnplayableSound{"Garbage", std::string(300, '\x5a')},
                      UnplayableSound{"DataSizePastBuffer",
                                      WaveImage(Pcm16Mono, std::string(64, '\x01'), -1, 64 + 10)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlaySoundThread, BufferHoldsTheSoundAfterOneZeroByteAndBeforeNine) {
    TMemoryStream source("..abcdef..");
    tPlaySoundThread thread;
    FillPlayBuffer(thread, *RangeOver(source, 2, 6));
    // One zero byte before the six copied bytes "abcdef" and nine after: 16 bytes in all.
    EXPECT_EQ(std::string(thread.Buffer.begin(), thread.Buffer.end()),
              std::string(1, '\0') + "abcdef" + std::string(9, '\0'));
}

TEST(PlaySoundThread, ZeroLengthSoundGivesTenZeroBytes) {
    TMemoryStream source("abc");
    tPlaySoundThread thread;
    FillPlayBuffer(thread, *RangeOver(source, 1, 0));
    // An empty range still gets the 1 + 9 zero bytes of framing.
    EXPECT_EQ(thread.Buffer, std::vector<unsigned char>(10, 0));
}

TEST(PlaySoundThread, RangePastTheSourceCopiesOnlyWhatIsThere) {
    // A damaged table may claim up to 2 GiB for a sound of a few bytes.
    TMemoryStream source("xxabc");
    tPlaySoundThread thread;
    // From offset 2 the source holds only "abc". The copy stops there instead of allocating the
    // 0x7FFFFFF0 bytes the range claims.
    FillPlayBuffer(thread, *RangeOver(source, 2, 0x7FFFFFF0));
    EXPECT_EQ(std::string(thread.Buffer.begin(), thread.Buffer.end()),
              std::string(1, '\0') + "abc" + std::string(9, '\0'));
}

struct LongRangeCase {
    const char* label;
    int64_t size;
};

void PrintTo(const LongRangeCase& c, std::ostream* out) {
    *out << c.label;
}

class LongRange : public ::testing::TestWithParam<LongRangeCase> {};

TEST_P(LongRange, CopiesEveryByteTheSourceHolds) {
    // Sizes of 2 GiB and more are sizes like any other: all that is there is
    // copied, and nothing is allocated for the rest.
    const std::string bytes = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL";
    // 10 digits + 26 + 12 letters = 48 bytes.
    TMemoryStream source(bytes);
    tPlaySoundThread thread;
    // Passes the size as int64_t. As int32 2^31 would turn negative, and 2^32 + 32 cut to 32 bits
    // would be 32, copying only 32 of the 48 bytes, so the comparison below would fail.
    FillPlayBuffer(thread, *tFilePartStream::CreateForRange(&source, 0, GetParam().size, 0));
    EXPECT_EQ(std::string(thread.Buffer.begin(), thread.Buffer.end()),
              std::string(1, '\0') + bytes + std::string(9, '\0'));
    // Under 128 MiB of capacity, far below the multi-gigabyte sizes claimed, so nothing was
    // reserved for absent bytes.
    EXPECT_LT(thread.Buffer.capacity(), size_t{128} << 20);
}

// Sizes of 2^31, 2^32 - 1 and 2^32 + 32.
INSTANTIATE_TEST_SUITE_P(PlaySoundThread, LongRange,
                         ::testing::Values(LongRangeCase{"TwoGiB", int64_t{1} << 31},
                                           LongRangeCase{"FourGiB", 0xFFFFFFFF},
                                           LongRangeCase{"PastFourGiB", (int64_t{1} << 32) + 32}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(PlaySoundThread, NegativeRangeSizeCopiesNothing) {
    // Table sizes are unsigned, so only a caller can state a negative one.
    TMemoryStream source("abc");
    tPlaySoundThread thread;
    // A size of -1 gives the same ten zero bytes as an empty range.
    FillPlayBuffer(thread, *RangeOver(source, 0, -1));
    EXPECT_EQ(thread.Buffer, std::vector<unsigned char>(10, 0));
}

TEST(PlaySoundThread, StopPlaybackEndsTheSoundAndTheThread) {
    OutputEvents events;
    ThreadEnd end;
    TMemoryStream longSound(Tone(20));
    Started(end, longSound, static_cast<int32_t>(longSound.Bytes().size()));
    ASSERT_TRUE(events.WaitFor(SoundOutputEvent::FirstSamples));
    // Stops through the playback thread's interface rather than the output's StopSound.
    StopPlayback();
    ASSERT_TRUE(end.WaitFor(1));
    EXPECT_EQ(end.bufferCapacityAtEnd, 0u);
    EXPECT_EQ(events.Count(SoundOutputEvent::Stopped), 1);
    EXPECT_TRUE(TThread::WaitForAll(std::chrono::seconds(10)));
}

// A thread made before the stop but not yet running: its sound never starts.
TEST(PlaySoundThread, AStopBeforeTheThreadRunsKeepsItsSoundFromStarting) {
    OutputEvents events;
    ThreadEnd end;
    TMemoryStream sound(Tone(0.2));
    auto* thread = new ObservedPlayThread(end);
    FillPlayBuffer(*thread, *RangeOver(sound, 0, static_cast<int32_t>(sound.Bytes().size())));
    // The stop comes after the buffer is filled but before the thread runs.
    StopPlayback();
    // Once resumed, the thread sees the earlier stop: it plays nothing, reports Stopped and still
    // ends and frees its buffer.
    thread->Resume();
    ASSERT_TRUE(end.WaitFor(1));
    EXPECT_EQ(end.bufferCapacityAtEnd, 0u);
    EXPECT_EQ(events.Count(SoundOutputEvent::FirstSamples), 0);
    EXPECT_EQ(events.Count(SoundOutputEvent::Stopped), 1);
}

TEST(PlaySoundThread, StartPlaybackReleasesTheStreamBeforeThePlaybackEnds) {
    OutputEvents events;
    TMemoryStream sound(Tone(5));
    auto range = RangeOver(sound, 0, static_cast<int32_t>(sound.Bytes().size()));
    // Takes ownership of the range stream.
    StartPlayback(std::move(range));
    // The caller's pointer is null right after the call, while the 5 s sound has not ended.
    EXPECT_EQ(range, nullptr);
    ASSERT_TRUE(events.WaitFor(SoundOutputEvent::FirstSamples));
    // The sound plays from the thread's own copy.
    EXPECT_EQ(events.Count(SoundOutputEvent::NotPlayed), 0);
    // Stopping here ends the thread, so WaitForAll leaves no playback thread running into the next
    // test.
    PlaySoundMemory(nullptr, 0); // stops it
    EXPECT_TRUE(events.WaitFor(SoundOutputEvent::Stopped));
    EXPECT_TRUE(TThread::WaitForAll(std::chrono::seconds(10)));
}

} // namespace
} // namespace shx
