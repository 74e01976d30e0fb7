// PWF sound collections: several complete WAVE sounds in one file, each under
// a short name.
//
// A 12-byte header (table offset, "PWF" signature, sound count) and a table of
// 52-byte sound records. Offsets count from the collection's first byte.
// Sounds are numbered from 1 in table order.
#pragma once

#include "platform/streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shx {

// One 52-byte sound record, laid out as in the file (little-endian words).
struct tPWFfatEntry {
    char Name[12]; // ends at the first NUL, or fills all 12 bytes
    char SpareA[12];
    uint32_t DataOffset; // from the collection's first byte
    uint32_t DataSize;
    char SpareB[20];
};
static_assert(sizeof(tPWFfatEntry) == 52, "a sound record is 52 bytes");

// Slot 0 is never used; slots 1..FatCount hold the records in table order.
using tfatarr = std::vector<tPWFfatEntry>;

// The 12-character, lower-case form of a sound name or mask: each "*" in the
// first 11 positions becomes a run of "?" that fills the text out to 12, and
// blanks pad what is shorter. Longer texts are not cut.
std::string PadSoundMask(const std::string& Text);
// True when the padded mask holds "?" or the padded name's character at each
// of the first 12 positions.
bool SoundMaskMatches(const std::string& Name, const std::string& Mask);

class tPWFFile {
public:
    // The reader of the collection in stream, or none when the signature is
    // wrong or the header or table cannot be read in full. The stream stays
    // the caller's and must outlive the reader.
    static std::unique_ptr<tPWFFile> Create(TStream& stream);

    // Reads and checks the header, then the table; a failure clears Valid.
    void ReadHeader();
    void ReadFat();

    static std::string SoundName(const tPWFfatEntry& Record);
    // 0 and the first matching sound's range in table order; 1 (outputs
    // untouched) when no sound matches.
    int FindSound(const std::string& Name, uint32_t& Offset, uint32_t& Size) const;

    uint32_t FatOffset = 0;
    uint32_t FatCount = 0;
    tfatarr Fat;
    char Magic[4] = {' ', ' ', ' ', ' '};
    TStream* Stream = nullptr; // borrowed
    bool Valid = true;

private:
    explicit tPWFFile(TStream& stream) : Stream(&stream) {}
};

} // namespace shx
