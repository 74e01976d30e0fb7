#include "media/unit_soundthread.h"

#include "archive/unit_tPFFFile.h"
#include "media/sound_output.h"

#include <algorithm>

namespace shx {

namespace {

// The sound is copied in pieces so that a range longer than its source stops
// at the source's end instead of being allocated in full first.
constexpr int32_t CopyPiece = 4 << 20;
// Up to this size the whole sound is reserved at once, saving the regrowth.
constexpr int64_t ReserveAtOnce = 64 << 20;
constexpr size_t LeadingZeros = 1;
constexpr size_t TrailingZeros = 9;

} // namespace

tPlaySoundThread::tPlaySoundThread() : StopCount(SoundStopCount()) {}

void tPlaySoundThread::Execute() {
    SetPriority(TThreadPriority::tpLowest);
    const unsigned char* sound =
        Buffer.size() > LeadingZeros ? Buffer.data() + LeadingZeros : nullptr;
    PlaySoundMemory(sound, Buffer.size() - std::min(Buffer.size(), LeadingZeros), StopCount);
    std::vector<unsigned char>().swap(Buffer);
}

void FillPlayBuffer(tPlaySoundThread& Thread, tFilePartStream& Source) {
    std::vector<unsigned char>& buffer = Thread.Buffer;
    const int64_t wanted = std::max<int64_t>(Source.RangeSize, 0);
    buffer.assign(LeadingZeros, 0);
    buffer.reserve(LeadingZeros + static_cast<size_t>(std::min<int64_t>(wanted, ReserveAtOnce)) +
                   TrailingZeros);
    Source.Seek(0, soBeginning);
    for (int64_t copied = 0; copied < wanted;) {
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(CopyPiece, wanted - copied));
        const size_t at = buffer.size();
        buffer.resize(at + static_cast<size_t>(piece));
        const int32_t got = Source.Read(buffer.data() + at, piece);
        buffer.resize(at + static_cast<size_t>(std::max(got, 0)));
        if (got < piece)
            break;
        copied += got;
    }
    buffer.resize(buffer.size() + TrailingZeros, 0);
}

void StopPlayback() {
    StopSound();
}

bool StartPlayback(std::unique_ptr<tFilePartStream> Source) {
    if (!Source)
        return false;
    auto thread = std::make_unique<tPlaySoundThread>();
    FillPlayBuffer(*thread, *Source);
    Source.reset();
    const std::vector<unsigned char>& buffer = thread->Buffer;
    // The same bytes that the thread hands to the output.
    const bool playable =
        CheckWaveImage(buffer.data() + LeadingZeros, buffer.size() - LeadingZeros);
    // Handed over all the same: a new sound, even one that cannot play, ends
    // the one that plays, as the user expects of the next row.
    thread.release()->Resume();
    return playable;
}

} // namespace shx
