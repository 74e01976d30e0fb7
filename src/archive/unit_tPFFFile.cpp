#include "archive/unit_tPFFFile.h"

#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/file_output.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string_view>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace shx {

namespace {

// Signed, as the file positions it is reckoned with.
constexpr int64_t RecordSize = PffRecordSize;
// The archive tool was a 32-bit program: a table of 2 GiB or more could never
// be held, so such a header is refused before anything is allocated.
constexpr uint64_t MaxTableBytes = uint64_t{1} << 31;

size_t NameLength(const char (&field)[12]) {
    const void* nul = std::memchr(field, '\0', sizeof field);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : sizeof field;
}

// a + b, held at the int64_t limits instead of overflowing.
int64_t SaturatedSum(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

} // namespace

// --- tBASEPFFFile --------------------------------------------------------

tBASEPFFFile::tBASEPFFFile() : FatStep(DefaultFatStep), FatCapacity(DefaultFatStep) {
    Fat.Fresh().assign(static_cast<size_t>(FatCapacity), tPFFfatEntry{});
}

tBASEPFFFile::~tBASEPFFFile() {
    Close();
}

// --- tPFFfat ------------------------------------------------------------------

tPFFfat::Records& tPFFfat::Fresh() {
    if (records_.use_count() > 1)
        records_ = std::make_shared<Records>();
    else
        Records().swap(*records_);
    return *records_;
}

tPFFfat::Records& tPFFfat::Mutable() {
    if (records_.use_count() > 1)
        records_ = std::make_shared<Records>(*records_);
    return *records_;
}

namespace {

PFFOpenStatus StatusOfRefusal(int systemError) {
    switch (systemError) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return PFFOpenStatus::NotFound;
    case EWOULDBLOCK:
        return PFFOpenStatus::InUse;
    case EISDIR:
        return PFFOpenStatus::NotAnArchive;
    default:
        return PFFOpenStatus::NoPermission;
    }
}

// Refusals after which the file may still open for reading.
bool MayOpenForReading(int systemError) {
    return systemError == EACCES || systemError == EPERM || systemError == EROFS ||
           systemError == ETXTBSY;
}

} // namespace

std::string OpenStatusText(PFFOpenStatus status) {
    switch (status) {
    case PFFOpenStatus::NotOpened:
    case PFFOpenStatus::Opened:
        return "";
    case PFFOpenStatus::OpenedReadOnly:
        return "opened read-only";
    case PFFOpenStatus::NotFound:
        return "not found";
    case PFFOpenStatus::InUse:
        return "in use by another program";
    case PFFOpenStatus::NotAnArchive:
        return "not a PFF archive";
    case PFFOpenStatus::NoPermission:
        return "no permission";
    case PFFOpenStatus::TableTooLarge:
        return "the table is too large to load";
    }
    return "";
}

void tBASEPFFFile::Open(const std::string& Path) {
    OpenWith(Path, false);
}

void tBASEPFFFile::OpenForReading(const std::string& Path) {
    OpenWith(Path, true);
}

void tBASEPFFFile::OpenForWalking(const std::string& Path) {
    if (PFFStream)
        return;
    WalkOnly = true;
    OpenWith(Path, true);
    if (!PFFStream)
        WalkOnly = false;
}

void tBASEPFFFile::OpenWith(const std::string& Path, bool Shared) {
    if (PFFStream)
        return;
    // Missing, refused or held by another program: the reader stays closed
    // and only LastOpenStatus tells why.
    if (Shared) {
        try {
            PFFStream = TFileStream::OpenShared(Path);
            LastStatus = PFFOpenStatus::OpenedReadOnly;
        } catch (const EFOpenError& error) {
            LastStatus = StatusOfRefusal(error.SystemError());
            return;
        }
        ReadFat();
        return;
    }
    try {
        PFFStream = TFileStream::OpenExclusive(Path);
        LastStatus = PFFOpenStatus::Opened;
    } catch (const EFOpenError& error) {
        LastStatus = StatusOfRefusal(error.SystemError());
        if (!MayOpenForReading(error.SystemError()))
            return;
        try {
            PFFStream = TFileStream::OpenExclusiveReadOnly(Path);
            LastStatus = PFFOpenStatus::OpenedReadOnly;
        } catch (const EFOpenError& readError) {
            LastStatus = StatusOfRefusal(readError.SystemError());
            return;
        }
    }
    ReadFat();
}

void tBASEPFFFile::ReleaseFile(PFFOpenStatus Status) {
    PFFStream.reset();
    LastStatus = Status;
}

void tBASEPFFFile::ReadFat() {
    FatStep = DefaultFatStep;
    if (!PFFStream)
        return;
    PffHeaderBytes bytes{};
    if (PFFStream->Size() < static_cast<int64_t>(PffHeaderSize)) {
        ReleaseFile(PFFOpenStatus::NotAnArchive);
        return;
    }
    PFFStream->ReadAt(0, bytes.data(), PffHeaderSize);
    const PffHeaderWords header = DecodeHeader(bytes);
    std::copy(header.Signature.begin(), header.Signature.end(), Magic);
    if (!HasPffSignature(header.Signature)) {
        ReleaseFile(PFFOpenStatus::NotAnArchive);
        return;
    }
    FatOffset = header.FatOffset;
    FatCount = header.FatCount;
    if (WalkOnly)
        RefuseTooLargeTable();
    else
        LoadTable();
}

namespace {

uint64_t CapacityFor(uint64_t count, int32_t step) {
    return (count + static_cast<uint64_t>(step)) / static_cast<uint64_t>(step) *
           static_cast<uint64_t>(step);
}

// A table of a million records is tens of megabytes of fresh memory, whose
// first touch costs a page fault for every 4 KiB; huge pages, where the system
// gives them on request, need one for every 2 MiB. On a virtual machine,
// loading a 36 MB table took 49 ms in small pages and 20 ms in huge ones.
void AskForHugePages(void* memory, size_t bytes) {
    constexpr uintptr_t HugePage = uintptr_t{2} << 20;
    if (bytes < 2 * HugePage)
        return;
    const auto begin = (reinterpret_cast<uintptr_t>(memory) + HugePage - 1) & ~(HugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~(HugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

void tBASEPFFFile::LoadTable() {
    RefuseTooLargeTable();

    // Only the records that the file holds (the last may be cut short) are
    // stored; a header that counts more costs nothing for the rest.
    const int64_t available = std::max<int64_t>(PFFStream->Size() - FatOffset, 0);
    const auto held = static_cast<uint32_t>(
        std::min<int64_t>(FatCount, (available + RecordSize - 1) / RecordSize));
    try {
        const auto slots = static_cast<size_t>(CapacityFor(held, FatStep));
        tPFFfat::Records& records = Fat.Fresh();
        records.reserve(slots);
        AskForHugePages(records.data(), slots * sizeof(tPFFfatEntry));
        records.resize(slots);
    } catch (const std::bad_alloc&) {
        Close();
        LastStatus = PFFOpenStatus::TableTooLarge;
        throw EOutOfMemory();
    }

    // One read for the whole table; where the file ends early the remaining
    // bytes stay zero, as record-by-record reading would leave them.
    const auto toRead =
        static_cast<int32_t>(std::min<int64_t>(int64_t{held} * RecordSize, available));
    tPFFfat::Records& records = Fat.Mutable();
    if (toRead > 0)
        PFFStream->ReadAt(FatOffset, &records[1], toRead);
    for (uint32_t i = 1; i <= held; ++i)
        RecordToHostOrder(records[i]);
}

void tBASEPFFFile::AdoptTable(uint32_t NewFatOffset, const std::vector<tPFFfatEntry>& Table) {
    const auto count = static_cast<uint32_t>(Table.size());
    const uint64_t capacity = CapacityFor(count, DefaultFatStep);
    tPFFfat::Records& records = Fat.Fresh();
    records.assign(static_cast<size_t>(capacity), tPFFfatEntry{});
    std::copy(Table.begin(), Table.end(), records.begin() + 1);
    FatCount = count;
    FatOffset = NewFatOffset;
    FatStep = DefaultFatStep;
    FatCapacity = static_cast<int32_t>(capacity);
}

// A header that asks for a table that cannot be held is refused, by a load
// and a walk alike (which holds no table), so that every front end says the
// same of the same file.
void tBASEPFFFile::RefuseTooLargeTable() {
    const uint64_t capacity = CapacityFor(FatCount, FatStep);
    if (capacity * RecordSize >= MaxTableBytes) {
        Close();
        LastStatus = PFFOpenStatus::TableTooLarge;
        throw EOutOfMemory();
    }
    FatCapacity = static_cast<int32_t>(capacity);
    Fat.Fresh();
}

uint32_t tBASEPFFFile::StoredCount() const {
    return Fat.empty() ? 0 : std::min<uint32_t>(FatCount, static_cast<uint32_t>(Fat.size() - 1));
}

const tPFFfatEntry& tBASEPFFFile::Record(uint32_t Index) const {
    static const tPFFfatEntry zero{};
    return Index <= StoredCount() ? Fat[Index] : zero;
}

void tBASEPFFFile::Close() {
    if (!PFFStream)
        return;
    PFFStream.reset();
    std::memset(Magic, 0, sizeof Magic);
    FatCount = 0;
    FatOffset = 0;
    Fat.Fresh();
    FatStep = 0;
    FatCapacity = 0;
    Locks.clear();
    LastStatus = PFFOpenStatus::NotOpened;
    WalkOnly = false;
}

// --- PffTableWalk -------------------------------------------------------------

namespace {
// 147 KiB a piece: it stays in the processor's cache while it is walked, and a
// read of it is far larger than a system call's cost.
constexpr uint32_t WalkPieceRecords = 4096;
} // namespace

PffTableWalk::PffTableWalk(const tBASEPFFFile& Reader) : Stream(Reader.ArchiveStream()) {
    if (!Stream)
        return;
    TableStart = Reader.FatOffset;
    FileSize = Stream->Size();
    const int64_t available = std::max<int64_t>(FileSize - TableStart, 0);
    Stored_ = static_cast<uint32_t>(
        std::min<int64_t>(Reader.FatCount, (available + RecordSize - 1) / RecordSize));
}

std::span<const tPFFfatEntry> PffTableWalk::Next() {
    if (NextIndex_ > Stored_)
        return {};
    const uint32_t count = std::min(WalkPieceRecords, Stored_ - NextIndex_ + 1);
    Piece.resize(count);
    const int64_t start = TableStart + int64_t{NextIndex_ - 1} * RecordSize;
    const auto bytes = static_cast<int32_t>(
        std::min<int64_t>(int64_t{count} * RecordSize, std::max<int64_t>(FileSize - start, 0)));
    const int32_t got = bytes > 0 ? Stream->ReadAt(start, Piece.data(), bytes) : 0;
    // Where the file ends early the rest of the piece reads as zeros.
    std::memset(reinterpret_cast<char*>(Piece.data()) + std::max(got, 0), 0,
                size_t{count} * RecordSize - static_cast<size_t>(std::max(got, 0)));
    for (tPFFfatEntry& entry : Piece)
        RecordToHostOrder(entry);
    NextIndex_ += count;
    return Piece;
}

int tBASEPFFFile::GetEntry(uint32_t Index, uint32_t& Status, uint32_t& DataOffset,
                           uint32_t& DataSize, uint32_t& Attributes, uint32_t& GameAttr,
                           std::string& Name) const {
    if (!PFFStream || Index == 0 || Index > FatCount)
        return 1;
    const tPFFfatEntry& entry = Record(Index);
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

namespace {

// A stored name or a search mask in its 8.3 form, ASCII letters folded, held
// on the stack: a search compares every record's name this way, and making
// strings for each one cost far more than the comparison. Names of up to
// twelve bytes (every stored name, every mask FindFirst keeps) need at most
// 8 + 1 + 3 characters plus the parts longer than their width.
class FoldedPattern {
public:
    static constexpr size_t MaxInput = 12;

    explicit FoldedPattern(std::string_view name) {
        const size_t dot = name.find('.');
        if (dot == std::string_view::npos) {
            Pad(name, 8);
        } else {
            Pad(name.substr(0, dot), 8);
            text_[size_++] = '.';
            Pad(name.substr(dot + 1, 3), 3);
        }
        for (size_t i = 0; i < size_; ++i)
            text_[i] = LowerAscii(text_[i]);
    }

    std::string_view Text() const { return {text_, size_}; }

private:
    // The same steps as PadMask, in place.
    void Pad(std::string_view part, size_t width) {
        if (part.empty())
            part = "*";
        char* start = text_ + size_;
        size_t length = part.size();
        std::memcpy(start, part.data(), length);
        for (size_t i = 0; i < length; ++i) {
            if (start[i] != '*')
                continue;
            start[i] = '?';
            if (length < width) {
                const size_t extra = width - length;
                std::memmove(start + i + extra, start + i, length - i);
                std::memset(start + i, '?', extra);
                length = width;
            }
        }
        if (length < width) {
            std::memset(start + length, ' ', width - length);
            length = width;
        }
        size_ += length;
    }

    char text_[2 * MaxInput + 8] = {};
    size_t size_ = 0;
};

// What a search needs to know of a stored name before comparing it: its
// length, its first dot (12: none) and whether it holds a "*". A search over
// every entry spends most of its time here, so the twelve bytes are looked at
// all at once where the processor can.
struct NameShape {
    size_t Length;
    size_t Dot;
    bool HasStar;
};

// Bit k set where byte k of a record's name field is NUL, a dot, a "*".
struct NameMarks {
    uint32_t Nul = 0;
    uint32_t Dot = 0;
    uint32_t Star = 0;
};

NameMarks MarksOf(const tPFFfatEntry& entry) {
    constexpr uint32_t field = (1u << sizeof entry.Name) - 1;
#if defined(__SSE2__)
    // Sixteen bytes from the name on: GameAttr follows it inside the record.
    static_assert(offsetof(tPFFfatEntry, Name) + 16 <= sizeof(tPFFfatEntry));
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entry.Name));
    const auto marks = [&](char c) {
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)))) &
               field;
    };
    return {marks('\0'), marks('.'), marks('*')};
#else
    NameMarks marks;
    for (uint32_t i = 0; i < sizeof entry.Name; ++i) {
        marks.Nul |= uint32_t{entry.Name[i] == '\0'} << i;
        marks.Dot |= uint32_t{entry.Name[i] == '.'} << i;
        marks.Star |= uint32_t{entry.Name[i] == '*'} << i;
    }
    return marks;
#endif
}

NameShape ShapeOf(const tPFFfatEntry& entry) {
    constexpr uint32_t none = 1u << sizeof entry.Name;
    const NameMarks marks = MarksOf(entry);
    const auto length = static_cast<uint32_t>(std::countr_zero(marks.Nul | none));
    const uint32_t name = (1u << length) - 1; // the bytes before the NUL
    return {length, static_cast<size_t>(std::countr_zero((marks.Dot & name) | none)),
            (marks.Star & name) != 0};
}

// Whether a mask (in 8.3 form and folded) accepts a record: its attribute
// bits and its folded 8.3 name.
class SearchMask {
public:
    SearchMask(const std::string& mask, uint32_t attrMask) : attrMask_(attrMask) {
        if (mask.size() <= FoldedPattern::MaxInput)
            short_.emplace(mask);
        else
            long_ = LowerAscii(tBASEPFFFile::NormalizeName(mask));
        const std::string_view text = Text();
        withDot_ = text.size() == 12 && text[8] == '.';
        fixedWidth_ = withDot_ || (text.size() == 8 && !Has(text, '.'));
        const auto allAny = [](std::string_view part) {
            return part.find_first_not_of('?') == std::string_view::npos;
        };
        anyBase_ = fixedWidth_ && allAny(text.substr(0, 8));
        anyExtension_ = withDot_ && allAny(text.substr(9, 3));
    }

    // shape describes entry.Name.
    bool Accepts(const tPFFfatEntry& entry, const NameShape& shape) const {
        if ((attrMask_ & entry.Attributes) != attrMask_)
            return false;
        const Verdict quick = fixedWidth_ ? QuickVerdict(entry.Name, shape) : Verdict::Undecided;
        if (quick != Verdict::Undecided)
            return quick == Verdict::Match;
        const FoldedPattern folded(std::string_view(entry.Name, shape.Length));
        return Matches(folded.Text(), Text());
    }
    bool Accepts(const tPFFfatEntry& entry) const { return Accepts(entry, ShapeOf(entry)); }

private:
    enum class Verdict { Match, NoMatch, Undecided };

    static bool Has(std::string_view text, char c) {
        return text.find(c) != std::string_view::npos;
    }

    std::string_view Text() const { return short_ ? short_->Text() : std::string_view(long_); }

    // The common case, decided in place: a mask of the fixed 8.3 (or 8) width
    // against a stored name without "*" and without an empty part, which would
    // stand for "*". Every other name goes through its folded form.
    Verdict QuickVerdict(const char (&field)[12], const NameShape& shape) const {
        if (shape.HasStar)
            return Verdict::Undecided;
        const size_t length = shape.Length;
        const size_t dot = shape.Dot;
        const bool hasDot = dot != sizeof field;
        const size_t baseLength = hasDot ? dot : length;
        if (baseLength == 0)
            return Verdict::Undecided;
        // A part wider than its place makes the folded name longer than the mask.
        if (hasDot != withDot_ || baseLength > 8)
            return Verdict::NoMatch;
        const std::string_view mask = Text();
        if (!anyBase_ && !PartMatches({field, baseLength}, mask.substr(0, 8)))
            return Verdict::NoMatch;
        if (!hasDot)
            return Verdict::Match;
        const size_t extensionLength = std::min<size_t>(length - dot - 1, 3);
        if (extensionLength == 0)
            return Verdict::Undecided;
        if (anyExtension_)
            return Verdict::Match;
        return PartMatches({field + dot + 1, extensionLength}, mask.substr(9, 3))
                   ? Verdict::Match
                   : Verdict::NoMatch;
    }

    // part, padded with spaces to the width of maskPart, against maskPart.
    static bool PartMatches(std::string_view part, std::string_view maskPart) {
        for (size_t i = 0; i < maskPart.size(); ++i) {
            const char wanted = maskPart[i];
            const char present = i < part.size() ? LowerAscii(part[i]) : ' ';
            if (wanted != '?' && wanted != present)
                return false;
        }
        return true;
    }

    static bool Matches(std::string_view name, std::string_view mask) {
        if (name.size() != mask.size())
            return false;
        for (size_t i = 0; i < name.size(); ++i)
            if (mask[i] != '?' && mask[i] != name[i])
                return false;
        return true;
    }

    uint32_t attrMask_;
    std::optional<FoldedPattern> short_;
    std::string long_;
    bool fixedWidth_ = false;   // 8.3 with the dot at 8, or 8 without a dot
    bool withDot_ = false;      // the 8.3 form
    bool anyBase_ = false;      // the first eight places are all "?"
    bool anyExtension_ = false; // the three after the dot are all "?"
};

// Fills Rec with the record found at index; FindNext's answer for a hit.
int TakeHit(PFFSearchRec& rec, const tPFFfatEntry& entry, size_t nameLength, uint32_t index) {
    rec.Name.assign(entry.Name, nameLength);
    rec.Attr = static_cast<int32_t>(entry.Attributes);
    rec.Size = static_cast<int32_t>(entry.DataSize);
    rec.Offset = static_cast<int32_t>(entry.DataOffset);
    rec.Index = static_cast<int32_t>(index);
    rec.NextIndex = static_cast<int32_t>(index + 1);
    return 0;
}

// The mask a search was made for against the one its record holds, on every
// FindNext: the usual masks of 8 to 16 bytes as two words each, without a
// library call.
bool SameText(std::string_view a, std::string_view b) {
    const size_t size = a.size();
    if (size != b.size())
        return false;
    if (size < sizeof(uint64_t) || size > 2 * sizeof(uint64_t))
        return a == b;
    const auto word = [](std::string_view text, size_t at) {
        uint64_t value;
        std::memcpy(&value, text.data() + at, sizeof value);
        return value;
    };
    const size_t last = size - sizeof(uint64_t);
    return word(a, 0) == word(b, 0) && word(a, last) == word(b, last);
}

// The mask of a search, made once for its FindFirst and every FindNext
// after it rather than for each hit.
const SearchMask& MaskOf(const PFFSearchRec& rec) {
    struct Made {
        std::string text;
        int32_t attrMask = 0;
        std::optional<SearchMask> mask;
    };
    static thread_local Made made;
    if (!made.mask || made.attrMask != rec.AttrMask || !SameText(made.text, rec.Mask)) {
        made.mask.emplace(rec.Mask, static_cast<uint32_t>(rec.AttrMask));
        made.text = rec.Mask;
        made.attrMask = rec.AttrMask;
    }
    return *made.mask;
}

} // namespace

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
    if (!PFFStream || Rec.NextIndex < 1)
        return 1;
    const SearchMask& mask = MaskOf(Rec);
    const uint32_t stored = StoredCount();
    // The walk keeps its place in a register; Rec learns it on return.
    auto index = static_cast<uint32_t>(Rec.NextIndex);
    for (; index <= stored; ++index) {
        const tPFFfatEntry& entry = Fat[index];
        const NameShape shape = ShapeOf(entry);
        if (mask.Accepts(entry, shape))
            return TakeHit(Rec, entry, shape.Length, index);
    }
    // Past the stored records every record is zero: one test answers for all.
    if (index <= FatCount) {
        const tPFFfatEntry& zero = Record(index);
        if (mask.Accepts(zero))
            return TakeHit(Rec, zero, 0, index);
        index = FatCount + 1;
    }
    Rec.NextIndex = static_cast<int32_t>(index);
    return 1;
}

int tBASEPFFFile::IndexOf(const std::string& Name) const {
    if (!PFFStream || Name.size() > sizeof(tPFFfatEntry::Name))
        return -1;
    const std::string wanted = LowerAscii(Name);
    const uint32_t stored = StoredCount();
    for (uint32_t i = 1; i <= stored; ++i) {
        const tPFFfatEntry& entry = Fat[i];
        if (NameLength(entry.Name) != wanted.size())
            continue;
        if (std::equal(wanted.begin(), wanted.end(), entry.Name,
                       [](char a, char b) { return a == LowerAscii(b); }))
            return static_cast<int>(i);
    }
    // The zero records past the stored ones all carry the empty name.
    if (wanted.empty() && FatCount > stored)
        return static_cast<int>(stored + 1);
    return -1;
}

bool tBASEPFFFile::AcquireLock(const tLockRecord& /*Lock*/) {
    return true;
}

// --- tPFFFile ------------------------------------------------------------

tPFFFile::~tPFFFile() = default;

bool tPFFFile::ExtractToFile(const std::string& Name, const std::string& FileName) {
    if (IndexOf(Name) <= 0)
        return false;
    const auto entry = tFilePartStream::CreateForEntry(this, Name, 0);
    WriteFileWhole(
        FileName, [&](TStream& target) { target.CopyFrom(*entry, entry->RangeSize); },
        ExpectedFile::Unknown, Durability::SyncedWhenReplacing);
    return true;
}

// --- tFilePartStream -----------------------------------------------------

std::unique_ptr<tFilePartStream>
tFilePartStream::CreateForEntry(tBASEPFFFile* Reader, const std::string& Name, int Mode) {
    if (!Reader)
        return nullptr;
    const int i = Reader->IndexOf(Name);
    if (i <= 0)
        throw EFOpenError("Did not find sourcefile in base PFF file");
    return CreateForIndex(Reader, static_cast<uint32_t>(i), Mode);
}

std::unique_ptr<tFilePartStream> tFilePartStream::CreateForIndex(tBASEPFFFile* Reader,
                                                                 uint32_t Index, int /*Mode*/) {
    if (!Reader)
        return nullptr;
    uint32_t status = 0, dataOffset = 0, dataSize = 0, attributes = 0, gameAttr = 0;
    std::string entryName;
    if (Reader->GetEntry(Index, status, dataOffset, dataSize, attributes, gameAttr, entryName) != 0)
        throw EFOpenError("Did not find sourcefile in base PFF file");
    std::unique_ptr<tFilePartStream> stream(new tFilePartStream());
    stream->Reader = Reader;
    stream->Lock = std::make_unique<tLockRecord>();
    stream->Lock->Owner = stream.get();
    stream->Lock->FirstByte = dataOffset;
    stream->Lock->LastByte = int64_t{dataOffset} + int64_t{dataSize} - 1;
    if (dataSize == 0)
        stream->Lock->LastByte += 1;
    if (!Reader->AcquireLock(*stream->Lock))
        throw EFOpenError("Failed to get LOCK for source datarange for selected IO MODE");
    stream->RangeStart = dataOffset;
    stream->RangeSize = dataSize;
    stream->RangePos = 0;
    stream->Source = Reader->ArchiveStream();
    return stream;
}

std::unique_ptr<tFilePartStream> tFilePartStream::CreateForRange(TStream* Source, int64_t Start,
                                                                 int64_t Size, int /*Mode*/) {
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

// count cut to the bytes between position and end (never negative).
int32_t tFilePartStream::ClampedCount(int64_t position, int32_t count, int64_t end) const {
    const int64_t left = std::max<int64_t>(end - position, 0);
    return static_cast<int32_t>(std::clamp<int64_t>(count, 0, left));
}

int32_t tFilePartStream::ReadAt(int64_t Position, void* Buffer, int32_t Count) {
    if (Position < 0)
        return 0;
    const int64_t at = SaturatedSum(RangeStart, Position);
    const int32_t n = at < 0 ? 0 : ClampedCount(Position, Count, RangeSize);
    return n == 0 ? 0 : Source->ReadAt(at, Buffer, n);
}

// Also cut at the end of the source: overwriting bytes never makes the
// archive longer, even for an entry that runs past the end of the file.
int32_t tFilePartStream::WriteAt(int64_t Position, const void* Buffer, int32_t Count) {
    const int64_t at = SaturatedSum(RangeStart, Position);
    if (Position < 0 || at < 0)
        return 0;
    int32_t n = ClampedCount(Position, Count, RangeSize);
    if (n > 0)
        n = ClampedCount(at, n, Source->Size());
    return n == 0 ? 0 : Source->WriteAt(at, Buffer, n);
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
        position =
            std::max<int64_t>(std::min<int64_t>(SaturatedSum(RangePos, Offset), RangeSize), 0);
        break;
    case soEnd:
        position =
            std::max<int64_t>(std::min<int64_t>(SaturatedSum(RangeSize, -magnitude), RangeSize), 0);
        break;
    default:
        break;
    }
    RangePos = position;
    return RangePos;
}

} // namespace shx
