// Sounds play on background threads, one thread per sound: the thread gets a
// copy of one complete WAVE image, plays it once, releases the copy and itself.
#pragma once

#include "platform/threads.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace shx {

class tFilePartStream;

class tPlaySoundThread : public TThread {
public:
    // Created suspended with an empty Buffer; see StartPlayback for the hand-over.
    tPlaySoundThread();

    // One byte of zero, the sound's bytes, nine more zero bytes. Filled by the
    // creator before Resume; the thread's own from then on.
    std::vector<unsigned char> Buffer;
    // The sound output's stop count when the thread was made: a stop after
    // that (StopPlayback) keeps the sound from starting, even when the thread
    // has not begun to play it yet.
    uint64_t StopCount;

protected:
    // Plays Buffer at the lowest normal priority, then releases Buffer.
    void Execute() override;
};

// The hand-over that every player follows: a suspended thread, its Buffer
// filled from the stream's start with the bytes that the stream's range holds,
// the stream released, the thread resumed and forgotten.
//
// Only the bytes that the stream delivers are copied: a range that claims more
// than its source holds (a damaged sound table) costs no more memory than the
// bytes that are really there.
//
// Returns false when the bytes are no playable WAVE image (no stream, a
// damaged or cut-short image), which the thread then does not play.
bool StartPlayback(std::unique_ptr<tFilePartStream> Source);

// Stops the sound that plays, and every playback started before this call
// that has not begun to play yet. Harmless when nothing plays.
void StopPlayback();

// Fills thread's Buffer from Source as StartPlayback does.
void FillPlayBuffer(tPlaySoundThread& Thread, tFilePartStream& Source);

} // namespace shx
