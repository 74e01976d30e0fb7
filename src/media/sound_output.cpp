#include "media/sound_output.h"

#include "media/sdl_thread_storage.h"
#include "platform/threads.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace shx {

bool CheckWaveImage(const unsigned char* bytes, size_t size, WaveImageInfo* info) {
    const WaveVerdict verdict = ReadWaveHeader(MemoryMediaBytes(bytes, size));
    if (!verdict.Accepted)
        return false;
    if (info)
        *info = *verdict.Accepted;
    return true;
}

namespace {

using Clock = std::chrono::steady_clock;

// What the device is opened with; every sound is converted to it.
constexpr int DeviceRate = 44100;
constexpr int DeviceChannels = 2;
// 512 frames at 44.1 kHz: a new sound reaches the device within about 12 ms.
constexpr int DeviceFrames = 512;
// Decoded samples are fed to the converter in pieces of this many frames, so
// the first samples of a long sound need not wait for the whole conversion.
constexpr int FeedFrames = 4096;
// SDL 2's resampler keeps up to this many source frames back for the right
// side of its filter (more, in proportion, when it lowers the rate). Its
// flush releases them only when the last samples put went through its
// staging buffer, which a large last piece bypasses, so the end of a
// resampled sound would be lost. The output pushes them out with silence
// instead and takes no more samples than the sound's own length.
constexpr int ResamplerHoldBack = 512;
// How long a play call waits beyond its sound's length before it gives up on
// a device that stopped asking for samples.
constexpr auto StallAllowance = std::chrono::seconds(3);
constexpr auto ShutdownWait = std::chrono::seconds(2);

// One sound being played: its samples and their conversion to the device's
// format. Touched by the audio thread only under the output's lock.
struct Playback {
    ~Playback() {
        if (stream)
            SDL_FreeAudioStream(stream);
        if (decoded)
            SDL_FreeWAV(decoded);
    }
    // Plain PCM plays straight from the caller's image, which outlives the
    // playback; other formats from the decoder's copy.
    const Uint8* samples = nullptr;
    Uint8* decoded = nullptr;
    Uint32 length = 0;
    Uint32 fed = 0;
    int feedBytes = 0;
    SDL_AudioSpec sampleFormat{}; // the sound's own rate, sample size and channels
    SDL_AudioStream* stream = nullptr;
    // The converted sound's length in the device's format, and how much of
    // it has gone to the device.
    Uint64 convertedBytes = 0;
    Uint64 delivered = 0;
    // Silence in the sound's own format, fed after its last sample to carry
    // the resampler's held-back frames out; how much is fed at most.
    std::vector<Uint8> silence;
    Uint64 silenceLeft = 0;
    bool flushed = false;
    bool heard = false;
    bool done = false;
    Clock::duration duration{};
};

class Output {
public:
    static Output& Get() {
        // Never destroyed: playing threads may still return into it while the
        // process ends. Shutdown closes the device at exit.
        static Output* output = [] {
            auto* created = new Output();
            // At exit: stop the sounds, then give their threads a moment to
            // release themselves before the process's objects go away.
            std::atexit([] {
                ShutdownSoundOutput();
                TThread::WaitForAll(std::chrono::seconds(1));
            });
            return created;
        }();
        return *output;
    }

    PlaybackEnd Play(const unsigned char* bytes, size_t size, std::optional<uint64_t> stopCount);
    void Stop();
    uint64_t StopCount() {
        std::lock_guard lock(mutex_);
        return stops_;
    }
    bool Playing() {
        std::lock_guard lock(mutex_);
        return calls_ > 0;
    }
    void Shutdown();
    void SetListener(SoundOutputListener listener) {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }

private:
    friend bool ::shx::DecodesWaveImage(const unsigned char* bytes, size_t size);

    static void SDLCALL Callback(void* self, Uint8* out, int length) {
        static_cast<Output*>(self)->Fill(out, length);
    }

    enum class Entry { Entered, Stopped, Closed };
    // Counts the call in; a call without a stop count of its own gets the
    // current one, so a stop from here on keeps its sound from starting.
    Entry Enter(std::optional<uint64_t>& stopCount);
    void Leave();
    static std::unique_ptr<Playback> Decode(const unsigned char* bytes, const WaveImageInfo& info);
    bool EnsureDevice();
    bool OpenDevice();
    bool Connect(Playback& playback, std::optional<uint64_t> stopCount, bool& stopped);
    PlaybackEnd WaitForEnd(Playback& playback);
    void PauseIfIdle();
    void Fill(Uint8* out, int length);
    bool Advance(Playback& playback, Uint8* out, int length, int& written);
    void Report(SoundOutputEvent event) {
        if (listener_)
            listener_(event);
    }

    // Guards the current playback, the call count and the listener; the
    // audio callback takes it too.
    std::mutex mutex_;
    std::condition_variable changed_;
    Playback* current_ = nullptr;
    int calls_ = 0;
    uint64_t stops_ = 0;
    bool closing_ = false;
    SoundOutputListener listener_;

    // Guards opening, pausing and closing the device. Never taken while
    // mutex_ is held: SDL holds its device lock while it runs the callback.
    std::mutex deviceMutex_;
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec deviceSpec_{};
    bool audioStarted_ = false;
    bool closed_ = false;
};

Output::Entry Output::Enter(std::optional<uint64_t>& stopCount) {
    std::lock_guard lock(mutex_);
    if (closing_)
        return Entry::Closed;
    // Asked for before a stop: it must not stop the sound started after it.
    if (stopCount && *stopCount != stops_)
        return Entry::Stopped;
    if (!stopCount)
        stopCount = stops_;
    ++calls_;
    // Any new call stops the sound that plays, as the system's sound output does.
    if (current_) {
        current_ = nullptr;
        changed_.notify_all();
    }
    return Entry::Entered;
}

void Output::Stop() {
    std::lock_guard lock(mutex_);
    ++stops_;
    if (current_) {
        current_ = nullptr;
        changed_.notify_all();
    }
}

void Output::Leave() {
    std::lock_guard lock(mutex_);
    --calls_;
    changed_.notify_all();
}

// 8- and 16-bit PCM need no decoding: the converter takes the samples as
// they lie in the image, so a long sound starts without a copy of it.
bool TakePlainPcm(const unsigned char* bytes, const WaveImageInfo& info, Playback& playback) {
    constexpr uint16_t Pcm = 1;
    if (info.FormatTag != Pcm || (info.BitsPerSample != 8 && info.BitsPerSample != 16) ||
        info.Channels > 8 || info.BlockAlign != info.Channels * info.BitsPerSample / 8 ||
        info.SampleRate > INT32_MAX)
        return false;
    playback.sampleFormat.format = info.BitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    playback.sampleFormat.channels = static_cast<Uint8>(info.Channels);
    playback.sampleFormat.freq = static_cast<int>(info.SampleRate);
    playback.samples = bytes + info.DataOffset;
    playback.length = static_cast<Uint32>(info.DataSize);
    return true;
}

std::unique_ptr<Playback> Output::Decode(const unsigned char* bytes, const WaveImageInfo& info) {
    auto playback = std::make_unique<Playback>();
    if (!TakePlainPcm(bytes, info, *playback)) {
        // SDL's decoder reads from a memory view of at most 2 GiB; plain PCM
        // plays from the image itself, up to the 4 GiB a data chunk can state.
        if (info.ImageSize > static_cast<size_t>(INT32_MAX))
            return nullptr;
        SDL_RWops* source = SDL_RWFromConstMem(bytes, static_cast<int>(info.ImageSize));
        if (!source || !SDL_LoadWAV_RW(source, 1, &playback->sampleFormat, &playback->decoded,
                                       &playback->length))
            return nullptr;
        playback->samples = playback->decoded;
    }
    const int frameBytes =
        SDL_AUDIO_BITSIZE(playback->sampleFormat.format) / 8 * playback->sampleFormat.channels;
    if (frameBytes <= 0 || playback->sampleFormat.freq <= 0)
        return nullptr;
    playback->feedBytes = FeedFrames * frameBytes;
    playback->length -= playback->length % frameBytes;
    playback->duration = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        double(playback->length) / frameBytes / playback->sampleFormat.freq));
    return playback;
}

bool Output::EnsureDevice() {
    std::lock_guard lock(deviceMutex_);
    if (closed_)
        return false;
    if (device_)
        return true;
    // SDL keeps state per thread (its error text) that it frees only for
    // threads of its own; opening the device on one leaves nothing behind
    // when the playing thread ends.
    SDL_Thread* opener = SDL_CreateThread(
        [](void* self) -> int { return static_cast<Output*>(self)->OpenDevice() ? 1 : 0; },
        "shx-audio-open", this);
    if (!opener)
        return OpenDevice();
    int opened = 0;
    SDL_WaitThread(opener, &opened);
    return opened != 0;
}

// Runs with deviceMutex_ held by the caller of EnsureDevice.
bool Output::OpenDevice() {
    if (!audioStarted_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        audioStarted_ = true;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = DeviceRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = DeviceChannels;
    wanted.samples = DeviceFrames;
    wanted.callback = &Output::Callback;
    wanted.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &deviceSpec_, 0);
    if (device_ == 0) {
        // No device now; the next sound tries again.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioStarted_ = false;
        return false;
    }
    return true;
}

// Prepares the conversion to the device's format and makes the playback the
// current one; false when the output closed meanwhile, or (stopped set) when
// a stop came while the sound was being prepared.
bool Output::Connect(Playback& playback, std::optional<uint64_t> stopCount, bool& stopped) {
    playback.stream = SDL_NewAudioStream(
        playback.sampleFormat.format, playback.sampleFormat.channels, playback.sampleFormat.freq,
        deviceSpec_.format, deviceSpec_.channels, deviceSpec_.freq);
    if (!playback.stream)
        return false;
    const int frameBytes =
        SDL_AUDIO_BITSIZE(playback.sampleFormat.format) / 8 * playback.sampleFormat.channels;
    const int deviceFrameBytes = SDL_AUDIO_BITSIZE(deviceSpec_.format) / 8 * deviceSpec_.channels;
    const Uint64 frames = playback.length / frameBytes;
    const auto from = static_cast<Uint64>(playback.sampleFormat.freq);
    const auto to = static_cast<Uint64>(deviceSpec_.freq);
    playback.convertedBytes = (frames * to + from - 1) / from * deviceFrameBytes;
    if (from != to) {
        const Uint64 heldBack = (ResamplerHoldBack * from + to - 1) / to;
        playback.silenceLeft = 2 * std::max<Uint64>(heldBack, ResamplerHoldBack) * frameBytes;
        const Uint8 quiet = playback.sampleFormat.format == AUDIO_U8 ? 0x80 : 0;
        playback.silence.assign(static_cast<size_t>(playback.feedBytes), quiet);
    }
    {
        std::lock_guard lock(mutex_);
        if (closing_)
            return false;
        if (stopCount && *stopCount != stops_) {
            stopped = true;
            return false;
        }
        current_ = &playback;
        changed_.notify_all();
    }
    std::lock_guard lock(deviceMutex_);
    if (device_)
        SDL_PauseAudioDevice(device_, 0);
    return true;
}

PlaybackEnd Output::WaitForEnd(Playback& playback) {
    const Clock::time_point deadline = Clock::now() + playback.duration + StallAllowance;
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [&] { return current_ != &playback || playback.done; });
    if (current_ == &playback)
        current_ = nullptr;
    const PlaybackEnd end = playback.done ? PlaybackEnd::Finished : PlaybackEnd::Stopped;
    Report(end == PlaybackEnd::Finished ? SoundOutputEvent::Finished : SoundOutputEvent::Stopped);
    return end;
}

// A paused device asks for no samples, so an idle output costs nothing.
void Output::PauseIfIdle() {
    std::lock_guard deviceLock(deviceMutex_);
    bool idle = false;
    {
        std::lock_guard lock(mutex_);
        idle = current_ == nullptr;
    }
    if (idle && device_)
        SDL_PauseAudioDevice(device_, 1);
}

PlaybackEnd Output::Play(const unsigned char* bytes, size_t size,
                         std::optional<uint64_t> stopCount) {
    // Sounds play on the program's own threads.
    const SdlThreadStorageRelease releaseAtReturn;
    switch (Enter(stopCount)) {
    case Entry::Closed:
        return PlaybackEnd::NotPlayed;
    case Entry::Stopped: {
        std::lock_guard lock(mutex_);
        Report(SoundOutputEvent::Stopped);
        return PlaybackEnd::Stopped;
    }
    case Entry::Entered:
        break;
    }
    PlaybackEnd end = PlaybackEnd::NotPlayed;
    WaveImageInfo info;
    if (CheckWaveImage(bytes, size, &info)) {
        std::unique_ptr<Playback> playback = Decode(bytes, info);
        bool stopped = false;
        if (playback && EnsureDevice() && Connect(*playback, stopCount, stopped)) {
            end = WaitForEnd(*playback);
            PauseIfIdle();
        } else if (stopped) {
            end = PlaybackEnd::Stopped;
            std::lock_guard lock(mutex_);
            Report(SoundOutputEvent::Stopped);
        }
    }
    if (end == PlaybackEnd::NotPlayed) {
        std::lock_guard lock(mutex_);
        Report(SoundOutputEvent::NotPlayed);
    }
    Leave();
    return end;
}

// Moves samples of the playback into out, feeding the converter as it runs
// dry; false once the playback has nothing more to give.
bool Output::Advance(Playback& playback, Uint8* out, int length, int& written) {
    while (written < length) {
        const Uint64 left = playback.convertedBytes - playback.delivered;
        if (left == 0)
            return false;
        const int wanted = static_cast<int>(std::min<Uint64>(length - written, left));
        const int got = SDL_AudioStreamGet(playback.stream, out + written, wanted);
        if (got < 0)
            return false;
        written += got;
        playback.delivered += static_cast<Uint64>(got);
        if (playback.delivered == playback.convertedBytes)
            return false;
        if (written == length)
            break;
        if (playback.fed < playback.length) {
            const int piece = static_cast<int>(
                std::min<Uint32>(playback.feedBytes, playback.length - playback.fed));
            if (SDL_AudioStreamPut(playback.stream, playback.samples + playback.fed, piece) < 0)
                return false;
            playback.fed += piece;
        } else if (playback.silenceLeft > 0) {
            const int piece =
                static_cast<int>(std::min<Uint64>(playback.silence.size(), playback.silenceLeft));
            if (SDL_AudioStreamPut(playback.stream, playback.silence.data(), piece) < 0)
                return false;
            playback.silenceLeft -= static_cast<Uint64>(piece);
        } else if (!playback.flushed) {
            SDL_AudioStreamFlush(playback.stream);
            playback.flushed = true;
        } else {
            return false;
        }
    }
    return true;
}

void Output::Fill(Uint8* out, int length) {
    int written = 0;
    std::lock_guard lock(mutex_);
    if (Playback* playback = current_) {
        const bool more = Advance(*playback, out, length, written);
        if (written > 0 && !playback->heard) {
            playback->heard = true;
            Report(SoundOutputEvent::FirstSamples);
        }
        if (!more) {
            playback->done = true;
            current_ = nullptr;
            changed_.notify_all();
        }
    }
    // The device takes signed samples, whose silence is 0.
    std::memset(out + written, 0, static_cast<size_t>(length - written));
}

void Output::Shutdown() {
    {
        std::unique_lock lock(mutex_);
        closing_ = true;
        current_ = nullptr;
        changed_.notify_all();
        // The play calls return now; waiting bounds the time the process spends ending.
        changed_.wait_for(lock, ShutdownWait, [&] { return calls_ == 0; });
    }
    std::lock_guard lock(deviceMutex_);
    closed_ = true;
    if (device_)
        SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (audioStarted_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioStarted_ = false;
}

} // namespace

bool DecodesWaveImage(const unsigned char* bytes, size_t size) {
    // Decoding calls SDL on the caller's thread.
    const SdlThreadStorageRelease releaseAtReturn;
    WaveImageInfo info;
    return CheckWaveImage(bytes, size, &info) && Output::Decode(bytes, info) != nullptr;
}

PlaybackEnd PlaySoundMemory(const unsigned char* bytes, size_t size) {
    return Output::Get().Play(bytes, size, std::nullopt);
}

PlaybackEnd PlaySoundMemory(const unsigned char* bytes, size_t size, uint64_t stopCount) {
    return Output::Get().Play(bytes, size, stopCount);
}

void StopSound() {
    Output::Get().Stop();
}

uint64_t SoundStopCount() {
    return Output::Get().StopCount();
}

bool SoundPlaying() {
    return Output::Get().Playing();
}

void ShutdownSoundOutput() {
    Output::Get().Shutdown();
}

void SetSoundOutputListener(SoundOutputListener listener) {
    Output::Get().SetListener(std::move(listener));
}

} // namespace shx
