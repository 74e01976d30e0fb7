// The PFF archive's layout, in one place: what the reader decodes and what an
// archive change encodes.
//
// An archive is a 20-byte header, a table of 36-byte entry records and the
// entries' bytes, anywhere in the file. Every word is a little-endian 32-bit
// number; offsets are absolute from the start of the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace shx {

// One 36-byte table record, laid out as in the file (little-endian words).
struct tPFFfatEntry {
    uint32_t Status;     // PffEmptySpaceStatus marks an empty-space entry
    uint32_t DataOffset; // absolute offset of the entry's first byte
    uint32_t DataSize;
    uint32_t Attributes; // bits that a search's attribute mask must all find set
    char Name[12];       // ends at the first NUL, or fills all 12 bytes
    uint32_t GameAttr;
    uint32_t Spare;
};

// 64-bit, so that a count of records times their size never overflows.
inline constexpr uint64_t PffHeaderSize = 20;
inline constexpr uint64_t PffRecordSize = 36;

// Where the header's words lie. The words at 0 and at 12 are not read: every
// record is 36 bytes whatever the word at 12 holds.
inline constexpr uint64_t PffSignatureAt = 4;
inline constexpr uint64_t PffCountAt = 8;
inline constexpr uint64_t PffRecordSizeAt = 12;
inline constexpr uint64_t PffTableOffsetAt = 16;

// A file is an archive when its signature begins so (upper case); the fourth
// byte may hold anything. A new archive carries PffNewSignature.
inline constexpr std::array<char, 3> PffSignature = {'P', 'F', 'F'};
inline constexpr std::array<char, 4> PffNewSignature = {'P', 'F', 'F', '3'};

// Where a record's words lie.
inline constexpr uint64_t PffStatusAt = 0;
inline constexpr uint64_t PffDataOffsetAt = 4;
inline constexpr uint64_t PffDataSizeAt = 8;
inline constexpr uint64_t PffAttributesAt = 12;
inline constexpr uint64_t PffNameAt = 16;
inline constexpr uint64_t PffGameAttrAt = 28;
inline constexpr uint64_t PffSpareAt = 32;

// The record's status word that marks unused space rather than a file; any
// other value is an ordinary entry.
inline constexpr uint32_t PffEmptySpaceStatus = 1;

static_assert(sizeof(tPFFfatEntry) == PffRecordSize, "a table record is 36 bytes");
static_assert(offsetof(tPFFfatEntry, Status) == PffStatusAt);
static_assert(offsetof(tPFFfatEntry, DataOffset) == PffDataOffsetAt);
static_assert(offsetof(tPFFfatEntry, DataSize) == PffDataSizeAt);
static_assert(offsetof(tPFFfatEntry, Attributes) == PffAttributesAt);
static_assert(offsetof(tPFFfatEntry, Name) == PffNameAt);
static_assert(offsetof(tPFFfatEntry, GameAttr) == PffGameAttrAt);
static_assert(offsetof(tPFFfatEntry, Spare) == PffSpareAt);

inline bool IsEmptySpace(const tPFFfatEntry& record) {
    return record.Status == PffEmptySpaceStatus;
}

// The header's words. Word0 and RecordSizeWord are kept as found when an
// archive is written anew.
struct PffHeaderWords {
    uint32_t Word0 = 0;
    std::array<char, 4> Signature = PffNewSignature;
    uint32_t FatCount = 0;
    uint32_t RecordSizeWord = PffRecordSize;
    uint32_t FatOffset = 0;
};

using PffHeaderBytes = std::array<char, PffHeaderSize>;

bool HasPffSignature(const std::array<char, 4>& signature);

PffHeaderBytes EncodeHeader(const PffHeaderWords& header);
PffHeaderWords DecodeHeader(const PffHeaderBytes& bytes);

// A record as the file holds it, from at to at + PffRecordSize.
void EncodeRecord(const tPFFfatEntry& record, char* at);
tPFFfatEntry DecodeRecord(const char* at);
// A record read straight from the file into memory, its words in the host's
// order (nothing to do on a little-endian host).
void RecordToHostOrder(tPFFfatEntry& record);

// The records one after another, as a table in the file.
std::string EncodeTable(const std::vector<tPFFfatEntry>& table);

} // namespace shx
