// The process's sound output: plays complete WAVE images held in memory, one
// at a time, over SDL2 audio.
//
// A play call runs on the caller's thread and returns when its sound has
// ended or a newer call or StopSound has stopped it, so the sound started
// last is the one heard. The device is opened by the first sound and kept open; without a
// sound device every call returns at once. At program end the output stops
// what plays and closes the device; calls after that return at once.
#pragma once

#include "formats/media_headers.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace shx {

// True when bytes holds a RIFF/WAVE image whose chunks all lie inside size
// bytes, with a usable "fmt " chunk before its "data" chunk (ReadWaveHeader
// accepts it). Reads nothing outside [bytes, bytes + size); any input is safe.
bool CheckWaveImage(const unsigned char* bytes, size_t size, WaveImageInfo* info = nullptr);

// True when the output would play the image, sound device aside:
// CheckWaveImage accepts it and its samples decode.
bool DecodesWaveImage(const unsigned char* bytes, size_t size);

enum class PlaybackEnd {
    Finished,  // every sample was handed to the device
    Stopped,   // a newer sound, StopSound or the program's end stopped it
    NotPlayed, // not a playable WAVE image, no sound device, or the output is closed
};

// Plays the WAVE image at the start of the size bytes and returns when it
// has ended (see above). Any bytes are safe; what is not a playable image
// returns NotPlayed at once.
PlaybackEnd PlaySoundMemory(const unsigned char* bytes, size_t size);

// The same for a sound asked for when SoundStopCount() was stopCount: a
// StopSound since then stops it before it starts, so a stop reaches a sound
// whose playing thread has not called yet. Such a call returns Stopped and
// leaves the sound that plays alone.
PlaybackEnd PlaySoundMemory(const unsigned char* bytes, size_t size, uint64_t stopCount);

// Ends the sound that plays at once (its play call returns Stopped) and every
// play call asked for before this stop. Harmless when nothing plays; any
// thread may call it.
void StopSound();
// How many StopSound calls there have been.
uint64_t SoundStopCount();
// True while a play call is under way (decoding, or its sound playing).
bool SoundPlaying();

// Stops the sound that plays, waits a short while for the play calls to
// return, and closes the device. Runs by itself at process exit.
void ShutdownSoundOutput();

// What the output reports to a listener (tests, benchmarks).
enum class SoundOutputEvent { FirstSamples, Finished, Stopped, NotPlayed };
// Called on the audio thread or the playing thread, with the output's lock
// held: it must be quick and must not call back into the output. An empty
// listener removes the current one.
using SoundOutputListener = std::function<void(SoundOutputEvent)>;
void SetSoundOutputListener(SoundOutputListener listener);

} // namespace shx
