#include "formats/unit_PWFfile.h"

#include "platform/bytes.h"
#include "platform/errors.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <new>

namespace shx {

namespace {

constexpr size_t NameWidth = sizeof(tPWFfatEntry::Name);
constexpr int64_t RecordSize = sizeof(tPWFfatEntry);
// As for the archive table: the tool was a 32-bit program, so a table of
// 2 GiB or more could never be held and is refused before anything is allocated.
constexpr uint64_t MaxTableBytes = uint64_t{1} << 31;

uint32_t ReadWord(TStream& stream, int64_t position) {
    unsigned char bytes[4];
    stream.Seek(position, soBeginning);
    stream.ReadBuffer(bytes, 4);
    return LoadLe32(bytes);
}

void WordsToHostOrder(tPWFfatEntry& entry) {
    if constexpr (std::endian::native == std::endian::big) {
        for (uint32_t* word : {&entry.DataOffset, &entry.DataSize})
            *word = LoadLe32(reinterpret_cast<const unsigned char*>(word));
    }
}

} // namespace

std::string PadSoundMask(const std::string& Text) {
    std::string copy = Text;
    // The twelfth position is never examined: a "*" there stays literal.
    for (size_t i = 0; i < NameWidth - 1; ++i) {
        if (i >= copy.size() || copy[i] != '*')
            continue;
        copy[i] = '?';
        if (copy.size() < NameWidth)
            copy.insert(i, NameWidth - copy.size(), '?');
    }
    if (copy.size() < NameWidth)
        copy.append(NameWidth - copy.size(), ' ');
    return LowerAscii(std::move(copy));
}

bool SoundMaskMatches(const std::string& Name, const std::string& Mask) {
    const std::string name = PadSoundMask(Name);
    const std::string mask = PadSoundMask(Mask);
    for (size_t i = 0; i < NameWidth; ++i)
        if (mask[i] != '?' && mask[i] != name[i])
            return false;
    return true;
}

std::unique_ptr<tPWFFile> tPWFFile::Create(TStream& stream) {
    std::unique_ptr<tPWFFile> reader(new tPWFFile(stream));
    // Whatever the reading steps raise (a stream failure of any kind, running
    // out of memory) means the collection cannot be read: no reader.
    try {
        reader->ReadHeader();
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!reader->Valid)
        return nullptr;
    return reader;
}

void tPWFFile::ReadHeader() {
    try {
        Stream->Seek(4, soBeginning);
        Stream->ReadBuffer(Magic, 4);
        if (Magic[0] != 'P' || Magic[1] != 'W' || Magic[2] != 'F') {
            Valid = false;
            return;
        }
        FatOffset = ReadWord(*Stream, 0);
        FatCount = ReadWord(*Stream, 8);
    } catch (const EStreamError&) {
        Valid = false;
        return;
    }
    ReadFat();
}

void tPWFFile::ReadFat() {
    const uint64_t slots = uint64_t{FatCount} + 1;
    if (slots * RecordSize >= MaxTableBytes) {
        Valid = false;
        return;
    }
    // A table that runs past the end of the stream could never be read in
    // full; knowing that first spares allocating room for it.
    const int64_t tableBytes = int64_t{FatCount} * RecordSize;
    if (tableBytes > 0 && tableBytes > Stream->Size() - int64_t{FatOffset}) {
        Valid = false;
        return;
    }
    try {
        Fat.assign(static_cast<size_t>(slots), tPWFfatEntry{});
        Stream->Seek(FatOffset, soBeginning);
        if (FatCount > 0)
            Stream->ReadBuffer(&Fat[1], static_cast<int32_t>(tableBytes));
        for (uint32_t n = 1; n <= FatCount; ++n)
            WordsToHostOrder(Fat[n]);
    } catch (const EStreamError&) {
        Valid = false;
    } catch (const std::bad_alloc&) {
        Valid = false;
    }
}

std::string tPWFFile::SoundName(const tPWFfatEntry& Record) {
    const void* nul = std::memchr(Record.Name, '\0', NameWidth);
    const size_t length =
        nul ? static_cast<size_t>(static_cast<const char*>(nul) - Record.Name) : NameWidth;
    return std::string(Record.Name, length);
}

int tPWFFile::FindSound(const std::string& Name, uint32_t& Offset, uint32_t& Size) const {
    for (uint32_t n = 1; n <= FatCount; ++n) {
        if (!SoundMaskMatches(SoundName(Fat[n]), Name))
            continue;
        Offset = Fat[n].DataOffset;
        Size = Fat[n].DataSize;
        return 0;
    }
    return 1;
}

} // namespace shx
