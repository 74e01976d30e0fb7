#include "archive/unit_tPFFFile.h"

#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/file_output.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

namespace shx {

namespace {

constexpr int32_t HeaderSize = 20;
constexpr int32_t RecordSize = sizeof(tPFFfatEntry);
// The archive tool was a 32-bit program: a table of 2 GiB or more could never
// be held, so such a header is refused before anything is allocated.
constexpr uint64_t MaxTableBytes = uint64_t{1} << 31;

size_t NameLength(const char (&field)[12]) {
    const void* nul = std::memchr(field, '\0', sizeof field);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : sizeof field;
}

// Records are read straight into the table; on a big-endian host the words
// are turned round afterwards.
void WordsToHostOrder(tPFFfatEntry& entry) {
    if constexpr (std::endian::native == std::endian::big) {
        for (uint32_t* word : {&entry.Status, &entry.DataOffset, &entry.DataSize, &entry.Attributes,
                               &entry.GameAttr, &entry.Spare})
            *word = LoadLe32(reinterpret_cast<const unsigned char*>(word));
    }
}

bool ReadWordAt(TStream& stream, int64_t position, uint32_t& word) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    const int32_t n = stream.ReadAt(position, bytes, 4);
    word = LoadLe32(bytes);
    return n == 4;
}

} // namespace

// --- tBASEPFFFile --------------------------------------------------------

tBASEPFFFile::tBASEPFFFile() : FatStep(DefaultFatStep), FatCapacity(DefaultFatStep) {
    Fat.assign(static_cast<size_t>(FatCapacity), tPFFfatEntry{});
}

tBASEPFFFile::~tBASEPFFFile() {
    Fat.clear();
    Close();
}

void tBASEPFFFile::Open(const std::string& Path) {
    if (PFFStream)
        return;
    try {
        PFFStream = TFileStream::OpenExclusive(Path);
    } catch (const EFOpenError&) {
        return; // missing, refused or held by another program: the reader stays closed
    }
    ReadFat();
}

void tBASEPFFFile::ReleaseFile() {
    PFFStream.reset();
}

void tBASEPFFFile::ReadFat() {
    FatStep = DefaultFatStep;
    if (!PFFStream)
        return;
    if (PFFStream->Size() < HeaderSize) {
        ReleaseFile();
        return;
    }
    PFFStream->ReadAt(4, Magic, 4);
    if (Magic[0] != 'P' || Magic[1] != 'F' || Magic[2] != 'F') {
        ReleaseFile();
        return;
    }
    ReadWordAt(*PFFStream, 16, FatOffset);
    ReadWordAt(*PFFStream, 8, FatCount);
    LoadTable();
}

void tBASEPFFFile::LoadTable() {
    const uint64_t capacity = (uint64_t{FatCount} + FatStep) / FatStep * FatStep;
    if (capacity * RecordSize >= MaxTableBytes) {
        Close();
        throw EOutOfMemory();
    }
    try {
        Fat.assign(static_cast<size_t>(capacity), tPFFfatEntry{});
    } catch (const std::bad_alloc&) {
        Close();
        throw EOutOfMemory();
    }
    FatCapacity = static_cast<int32_t>(capacity);

    // One read for the whole table; where the file ends early the remaining
    // records keep their zero bytes, as record-by-record reading would leave them.
    const int64_t tableBytes = int64_t{FatCount} * RecordSize;
    const int64_t available = std::max<int64_t>(PFFStream->Size() - FatOffset, 0);
    const auto toRead = static_cast<int32_t>(std::min(tableBytes, available));
    if (toRead > 0)
        PFFStream->ReadAt(FatOffset, &Fat[1], toRead);
    for (uint32_t i = 1; i <= FatCount; ++i)
        WordsToHostOrder(Fat[i]);
}

void tBASEPFFFile::Close() {
    if (!PFFStream)
        return;
    ReleaseFile();
    std::memset(Magic, 0, sizeof Magic);
    FatCount = 0;
    FatOffset = 0;
    Fat.clear();
    Fat.shrink_to_fit();
    FatStep = 0;
    FatCapacity = 0;
    Locks.clear();
}

int tBASEPFFFile::GetEntry(uint32_t Index, uint32_t& Status, uint32_t& DataOffset,
                           uint32_t& DataSize, uint32_t& Attributes, uint32_t& GameAttr,
                           std::string& Name) const {
    if (!PFFStream || Index == 0 || Index > FatCount)
        return 1;
    const tPFFfatEntry& entry = Fat[Index];
    Name = EntryName(entry.Name);
    Status = entry.Status;
    DataOffset = entry.DataOffset;
    DataSize = entry.DataSize;
    Attributes = entry.Attributes;
    GameAttr = entry.GameAttr;
    return 0;
}

std::string tBASEPFFFile::EntryName(const char (&Field)[12]) {
    return std::string(Field, NameLength(Field));
}

std::string tBASEPFFFile::PadMask(std::string Text, int Width) {
    if (Text.empty())
        Text = "*";
    const auto width = static_cast<size_t>(std::max(Width, 0));
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '*')
            continue;
        Text[i] = '?';
        if (Text.size() < width)
            Text.insert(i, width - Text.size(), '?');
    }
    if (Text.size() < width)
        Text.append(width - Text.size(), ' ');
    return Text;
}

std::string tBASEPFFFile::NormalizeName(const std::string& Name) {
    const size_t dot = Name.find('.');
    if (dot == std::string::npos)
        return PadMask(Name, 8);
    return PadMask(Name.substr(0, dot), 8) + "." + PadMask(Name.substr(dot + 1, 3), 3);
}

bool tBASEPFFFile::MaskMatches(const std::string& Name, const std::string& Mask) {
    if (Name.size() != Mask.size())
        return false;
    for (size_t i = 0; i < Name.size(); ++i)
        if (Mask[i] != '?' && Mask[i] != Name[i])
            return false;
    return true;
}

int tBASEPFFFile::FindFirst(const std::string& Mask, int32_t AttrMask, PFFSearchRec& Rec) const {
    if (!PFFStream)
        return 1;
    Rec.Mask = NormalizeName(Mask).substr(0, 12);
    Rec.AttrMask = AttrMask;
    Rec.NextIndex = 1;
    return FindNext(Rec);
}

int tBASEPFFFile::FindNext(PFFSearchRec& Rec) const {
    if (!PFFStream)
        return 1;
    const std::string mask = LowerAscii(NormalizeName(Rec.Mask));
    const auto attrMask = static_cast<uint32_t>(Rec.AttrMask);
    while (Rec.NextIndex >= 1 && static_cast<uint32_t>(Rec.NextIndex) <= FatCount) {
        const tPFFfatEntry& entry = Fat[static_cast<size_t>(Rec.NextIndex)];
        const std::string name = EntryName(entry.Name);
        if ((attrMask & entry.Attributes) == attrMask &&
            MaskMatches(LowerAscii(NormalizeName(name)), mask)) {
            Rec.Name = name;
            Rec.Attr = static_cast<int32_t>(entry.Attributes);
            Rec.Size = static_cast<int32_t>(entry.DataSize);
            Rec.Offset = static_cast<int32_t>(entry.DataOffset);
            Rec.Index = Rec.NextIndex;
            ++Rec.NextIndex;
            return 0;
        }
        ++Rec.NextIndex;
    }
    return 1;
}

int tBASEPFFFile::IndexOf(const std::string& Name) const {
    if (!PFFStream || Name.size() > sizeof(tPFFfatEntry::Name))
        return -1;
    const std::string wanted = LowerAscii(Name);
    for (uint32_t i = 1; i <= FatCount; ++i) {
        const tPFFfatEntry& entry = Fat[i];
        if (NameLength(entry.Name) != wanted.size())
            continue;
        if (std::equal(wanted.begin(), wanted.end(), entry.Name,
                       [](char a, char b) { return a == LowerAscii(b); }))
            return static_cast<int>(i);
    }
    return -1;
}

bool tBASEPFFFile::AcquireLock(const tLockRecord& /*Lock*/) {
    return true;
}

// --- tPFFFile ------------------------------------------------------------

tPFFFile::~tPFFFile() = default;

bool tPFFFile::ExtractToFile(const std::string& Name, const std::string& FileName) {
    const int i = IndexOf(Name);
    if (i <= 0)
        return false;
    uint32_t status = 0, dataOffset = 0, dataSize = 0, attributes = 0, gameAttr = 0;
    std::string entryName;
    GetEntry(static_cast<uint32_t>(i), status, dataOffset, dataSize, attributes, gameAttr,
             entryName);
    WriteFileWhole(FileName, [&](TStream& target) {
        PFFStream->Seek(dataOffset, soBeginning);
        target.CopyFrom(*PFFStream, dataSize);
    });
    return true;
}

// --- tFilePartStream -----------------------------------------------------

std::unique_ptr<tFilePartStream>
tFilePartStream::CreateForEntry(tBASEPFFFile* Reader, const std::string& Name, int /*Mode*/) {
    if (!Reader)
        return nullptr;
    std::unique_ptr<tFilePartStream> stream(new tFilePartStream());
    stream->Reader = Reader;
    const int i = Reader->IndexOf(Name);
    if (i <= 0)
        throw EFOpenError("Did not find sourcefile in base PFF file");
    uint32_t status = 0, dataOffset = 0, dataSize = 0, attributes = 0, gameAttr = 0;
    std::string entryName;
    Reader->GetEntry(static_cast<uint32_t>(i), status, dataOffset, dataSize, attributes, gameAttr,
                     entryName);
    stream->Lock = std::make_unique<tLockRecord>();
    stream->Lock->Owner = stream.get();
    stream->Lock->FirstByte = dataOffset;
    stream->Lock->LastByte = static_cast<int32_t>(dataOffset + dataSize - 1);
    if (dataSize == 0)
        stream->Lock->LastByte += 1;
    if (!Reader->AcquireLock(*stream->Lock))
        throw EFOpenError("Failed to get LOCK for source datarange for selected IO MODE");
    stream->RangeStart = static_cast<int32_t>(dataOffset);
    stream->RangeSize = static_cast<int32_t>(dataSize);
    stream->RangePos = 0;
    stream->Source = Reader->ArchiveStream();
    return stream;
}

std::unique_ptr<tFilePartStream> tFilePartStream::CreateForRange(TStream* Source, int32_t Start,
                                                                 int32_t Size, int /*Mode*/) {
    if (!Source)
        return nullptr;
    std::unique_ptr<tFilePartStream> stream(new tFilePartStream());
    stream->RangeStart = Start;
    stream->RangeSize = Size;
    stream->RangePos = 0;
    stream->Source = Source;
    return stream;
}

tFilePartStream::~tFilePartStream() = default;

int32_t tFilePartStream::ClampedCount(int64_t position, int32_t count) const {
    int64_t n = count;
    if (n + position > RangeSize)
        n = RangeSize - position;
    return static_cast<int32_t>(std::max<int64_t>(n, 0));
}

int32_t tFilePartStream::ReadAt(int64_t Position, void* Buffer, int32_t Count) {
    if (Position < 0)
        return 0;
    const int32_t n = ClampedCount(Position, Count);
    return n == 0 ? 0 : Source->ReadAt(int64_t{RangeStart} + Position, Buffer, n);
}

int32_t tFilePartStream::WriteAt(int64_t Position, const void* Buffer, int32_t Count) {
    if (Position < 0)
        return 0;
    const int32_t n = ClampedCount(Position, Count);
    return n == 0 ? 0 : Source->WriteAt(int64_t{RangeStart} + Position, Buffer, n);
}

int32_t tFilePartStream::Read(void* Buffer, int32_t Count) {
    const int32_t n = ReadAt(RangePos, Buffer, Count);
    RangePos += n;
    return n;
}

int32_t tFilePartStream::Write(const void* Buffer, int32_t Count) {
    const int32_t n = WriteAt(RangePos, Buffer, Count);
    RangePos += n;
    return n;
}

int64_t tFilePartStream::Seek(int64_t Offset, int Origin) {
    const int64_t magnitude = Offset >= 0 ? Offset
                              : Offset == std::numeric_limits<int64_t>::min()
                                  ? std::numeric_limits<int64_t>::max()
                                  : -Offset;
    int64_t position = RangePos;
    switch (Origin) {
    case soBeginning:
        position = std::max<int64_t>(std::min<int64_t>(magnitude, RangeSize), 0);
        break;
    case soCurrent:
        position = std::max<int64_t>(std::min<int64_t>(RangePos + Offset, RangeSize), 0);
        break;
    case soEnd:
        position = std::max<int64_t>(std::min<int64_t>(RangeSize - magnitude, RangeSize), 0);
        break;
    default:
        break;
    }
    RangePos = static_cast<int32_t>(position);
    return RangePos;
}

} // namespace shx
