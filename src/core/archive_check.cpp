/*
 * Finds what is wrong with a PFF archive and returns it as ArchiveFinding records. A Checker,
 * built from a reader, first works out how many table records the file holds whole and, of those,
 * how many the reader holds; only these are checked. Run goes through the table, the entries'
 * places, their names and then the content of each entry whose name gives a known kind, and
 * finally stable-sorts by index so the archive's own findings (index 0) come first. RunPlaces
 * stops after the table and the per-entry place tests. CheckUnloadedTable reads only the header
 * from a path, for tables the reader would not load.
 */
#include "core/archive_check.h"

#include "core/decimal.h"
#include "core/entry_kinds.h"
#include "core/entry_listing.h"
#include "formats/media_headers.h"
#include "formats/unit_PWFfile.h"
#include "formats/unit_bmsfile.h"
#include "formats/unit_trnfile.h"
#include "platform/errors.h"
#include "platform/file_output.h"
#include "platform/streams.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace shx {

namespace {

// The header fields of a mission end here.
constexpr uint64_t MissionHeaderSize = 213;

// Used to name the earlier entry in overlap and repeated-name texts.
std::string EntryLabel(uint32_t index, const std::string& name) {
    return "entry " + Decimal(index) + " (" + name + ")";
}

// Random access to one byte range (an entry, a sound): reads never leave it.
class Bytes final : public MediaBytes {
public:
    // start is an absolute offset in source; every Read position is relative to it.
    Bytes(TStream& source, uint64_t start, uint64_t size)
        : source_(source), start_(start), size_(size) {}
    uint64_t Size() const override { return size_; }
    // count bytes at position into to; false when the range ends first.
    bool Read(uint64_t position, void* to, size_t count) const override {
        // Written this way so nothing can wrap: with size 100, position 90 and count 20, 20 > 100
        // - 90 refuses the read, and testing position > size_ first keeps the subtraction from
        // going below zero.
        if (position > size_ || count > size_ - position)
            return false;
        // A short read from the stream also gives false, so callers cannot tell a cut range from a
        // failed read.
        return source_.ReadAt(static_cast<int64_t>(start_ + position), to,
                              static_cast<int32_t>(count)) == static_cast<int32_t>(count);
    }

private:
    TStream& source_;
    uint64_t start_;
    uint64_t size_;
};

// Each content check answers what is wrong, or nothing.
using Problem = std::optional<std::string>;

// The header reader's refusal text becomes the problem.
Problem WaveProblem(const MediaBytes& b) {
    WaveVerdict verdict = ReadWaveHeader(b);
    if (verdict.Accepted)
        return std::nullopt;
    return std::move(verdict.Refusal);
}

Problem PictureProblem(const MediaBytes& b, PictureFormat format) {
    PictureVerdict verdict = ReadPictureHeader(b, format);
    if (verdict.Accepted)
        return std::nullopt;
    return std::move(verdict.Refusal);
}

// The size test uses the Bytes range; the header itself is parsed from the entry's stream, and
// only the first three marker bytes are compared.
Problem MissionProblem(const Bytes& b, TStream& entry) {
    if (b.Size() < MissionHeaderSize)
        return "mission header cut short: " + Decimal(b.Size()) + " of " +
               Decimal(MissionHeaderSize) + " bytes";
    tBMSFILE mission;
    mission.ReadHeader(entry);
    if (std::memcmp(mission.Marker, "BMS", 3) != 0 && std::memcmp(mission.Marker, "FwO", 3) != 0)
        return std::string("unrecognised mission marker: neither BMS nor FwO");
    return std::nullopt;
}

// The sounds of a collection lie within it and read as WAVE sounds.
void CollectionProblems(TStream& entry, const std::function<void(std::string)>& report) {
    // Create gives null when the collection cannot be read, and then no sound is checked.
    const std::unique_ptr<tPWFFile> collection = tPWFFile::Create(entry);
    if (!collection) {
        report("not a PWF sound collection: signature or table unreadable");
        return;
    }
    const uint64_t size = static_cast<uint64_t>(entry.Size());
    // The collection's table is read from 1 to FatCount inclusive.
    for (uint32_t n = 1; n <= collection->FatCount; ++n) {
        const tPWFfatEntry& sound = collection->Fat[n];
        const std::string label = "sound " + Decimal(n) + " (" + tPWFFile::SoundName(sound) + ")";
        // Offsets are within the collection's own stream and the sum is taken in 64 bits; a sound
        // that runs past is reported and its content is not read.
        if (uint64_t{sound.DataOffset} + sound.DataSize > size) {
            report(label + " runs past the end of the collection");
            continue;
        }
        if (Problem wave = WaveProblem(Bytes(entry, sound.DataOffset, sound.DataSize)))
            report(label + ": " + *wave);
    }
}

// What is wrong with a table of count records at offset in a file of
// fileSize bytes that holds whole of them whole: the archive's own findings.
std::vector<ArchiveFinding> TableFindings(uint32_t offset, uint32_t count, uint64_t fileSize,
                                          uint32_t whole) {
    std::vector<ArchiveFinding> findings;
    const auto add = [&](FindingKind kind, std::string text) {
        findings.push_back({kind, 0, std::string(), std::move(text)});
    };
    // Offset plus count times the record size, with the sum taken in 64 bits.
    const uint64_t tableEnd = uint64_t{offset} + count * PffRecordSize;
    // The three place tests are chained, so at most one TableOutsideFile finding is made: overlap
    // with the header first, then a start past the end, then an end past the end.
    if (offset < PffHeaderSize && count > 0)
        add(FindingKind::TableOutsideFile,
            "the table at offset " + Decimal(offset) + " overlaps the header");
    else if (count > 0 && offset >= fileSize)
        add(FindingKind::TableOutsideFile, "the table at offset " + Decimal(offset) +
                                               " lies past the end of the file (" +
                                               Decimal(fileSize) + " bytes)");
    else if (tableEnd > fileSize)
        add(FindingKind::TableOutsideFile,
            "the table of " + Decimal(count) + " records ends at byte " + Decimal(tableEnd) +
                ", past the end of the file (" + Decimal(fileSize) + " bytes)");
    // Made in addition to any place finding, whenever the file holds fewer whole records than the
    // header counts.
    if (whole < count)
        add(FindingKind::RecordsNotStored, "the header counts " + Decimal(count) +
                                               " records, the file holds " + Decimal(whole) +
                                               " whole");
    return findings;
}

// The records a file of fileSize bytes holds whole of a table of count at offset.
uint32_t WholeRecords(uint32_t offset, uint32_t count, uint64_t fileSize) {
    // The bytes from offset to the end of the file, divided by the record size and truncated,
    // capped at count; an offset at or past the end gives 0.
    return static_cast<uint32_t>(
        std::min<uint64_t>(count, fileSize > offset ? (fileSize - offset) / PffRecordSize : 0));
}

// Single use: each Run or RunPlaces moves the findings out, and the public functions build a fresh
// Checker for each call.
class Checker {
public:
    // The members are declared in the order fileSize_, whole_, stored_, so each initialiser here
    // can use the ones before it; stored_ never exceeds whole_.
    explicit Checker(const tBASEPFFFile& archive)
        : archive_(archive), file_(*archive.ArchiveStream()),
          fileSize_(static_cast<uint64_t>(file_.Size())),
          whole_(WholeRecords(archive.FatOffset, archive.FatCount, fileSize_)),
          stored_(std::min(archive.StoredCount(), whole_)) {}

    // Only the table and the entries' places against the file and against
    // the header and the table: what makes an archive unsafe to change.
    std::vector<ArchiveFinding> RunPlaces() {
        // Makes CheckPlaces return before the comparison of entries with each other.
        placesOnly_ = true;
        CheckTable();
        CheckPlaces();
        return std::move(findings_);
    }

    std::vector<ArchiveFinding> Run() {
        CheckTable();
        CheckPlaces();
        CheckNames();
        for (uint32_t i = 1; i <= stored_; ++i)
            CheckContent(i);
        // Stable, so each entry's findings keep the order of the checks: table, places, names,
        // content.
        std::stable_sort(
            findings_.begin(), findings_.end(),
            [](const ArchiveFinding& a, const ArchiveFinding& b) { return a.Index < b.Index; });
        return std::move(findings_);
    }

private:
    const tPFFfatEntry& Record(uint32_t i) const { return archive_.Fat[i]; }
    std::string NameOf(uint32_t i) const { return tBASEPFFFile::EntryName(Record(i).Name); }
    bool IsEmptySpace(uint32_t i) const { return shx::IsEmptySpace(Record(i)); }
    // Compares the record byte for byte with a value-initialised one.
    bool IsZeroRecord(uint32_t i) const {
        static const tPFFfatEntry zero{};
        return std::memcmp(&Record(i), &zero, sizeof zero) == 0;
    }
    // Taken in 64 bits so that offset plus size cannot wrap.
    uint64_t End(uint32_t i) const { return uint64_t{Record(i).DataOffset} + Record(i).DataSize; }
    bool InFile(uint32_t i) const { return End(i) <= fileSize_; }

    void Add(FindingKind kind, uint32_t index, std::string text) {
        // Index 0 stands for the archive as a whole and gets an empty name.
        findings_.push_back({kind, index, index ? NameOf(index) : std::string(), std::move(text)});
    }

    void CheckTable() {
        for (ArchiveFinding& finding :
             TableFindings(archive_.FatOffset, archive_.FatCount, fileSize_, whole_))
            findings_.push_back(std::move(finding));
    }

    // Past the end, over the header or the records that the file holds, over
    // each other.
    void CheckPlaces() {
        const uint64_t tableStart = archive_.FatOffset;
        // Only the records the file holds whole count as table bytes.
        const uint64_t tableEnd = tableStart + uint64_t{whole_} * PffRecordSize;
        std::vector<uint32_t> byOffset;
        for (uint32_t i = 1; i <= stored_; ++i) {
            // Entries with no bytes are skipped by every place test, including the overlap sweep,
            // wherever their offset points.
            if (Record(i).DataSize == 0)
                continue;
            // A past-the-end finding does not stop the overlap tests below, so one entry can get
            // both.
            if (!InFile(i))
                Add(FindingKind::PastEndOfFile, i,
                    "its " + Decimal(Record(i).DataSize) + " bytes at offset " +
                        Decimal(Record(i).DataOffset) + " run past the end of the file (" +
                        Decimal(fileSize_) + " bytes)");
            // Chained, so an entry over both the header and the table is reported once, for the
            // header.
            if (Record(i).DataOffset < PffHeaderSize)
                Add(FindingKind::Overlap, i, "its bytes overlap the archive's header");
            else if (Record(i).DataOffset < tableEnd && End(i) > tableStart)
                Add(FindingKind::Overlap, i, "its bytes overlap the table");
            byOffset.push_back(i);
        }
        if (placesOnly_)
            return;
        // A sweep in offset order: furthest holds the entry that ends last so far, and an entry
        // starting before that end overlaps it. E.g. A at 100 with 50 bytes, B at 120 with 10, C
        // at 140 with 5: B and C each overlap A, and furthest stays A since 130 is not past 150.
        std::stable_sort(byOffset.begin(), byOffset.end(), [&](uint32_t a, uint32_t b) {
            return Record(a).DataOffset < Record(b).DataOffset;
        });
        // Table indices start at 1, so 0 means no entry seen yet.
        uint32_t furthest = 0; // of the entries so far, the one that ends last
        for (const uint32_t i : byOffset) {
            if (furthest != 0 && Record(i).DataOffset < End(furthest)) {
                // The finding goes to the higher table index and names the lower one, whatever
                // their order in the file.
                const uint32_t later = std::max(i, furthest), earlier = std::min(i, furthest);
                Add(FindingKind::Overlap, later,
                    "its bytes overlap those of " + EntryLabel(earlier, NameOf(earlier)));
            }
            if (furthest == 0 || End(i) > End(furthest))
                furthest = i;
        }
    }

    // Empty-space records are skipped; zero records and names that are not plain are reported and
    // never enter the map, so they cannot count as repeats.
    void CheckNames() {
        std::unordered_map<std::string, uint32_t> first;
        for (uint32_t i = 1; i <= stored_; ++i) {
            if (IsEmptySpace(i))
                continue;
            const std::string name = NameOf(i);
            if (IsZeroRecord(i)) {
                Add(FindingKind::NotPlainFileName, i, "an empty record: no name, no bytes");
                continue;
            }
            if (!IsPlainFileName(name)) {
                Add(FindingKind::NotPlainFileName, i,
                    name.empty() ? std::string("it has no name")
                                 : std::string("its name is not a plain file name"));
                continue;
            }
            // The key folds ASCII case only; the first index stored for a name stays, and every
            // later record with that name is reported against it.
            const auto [at, inserted] = first.emplace(LowerAscii(name), i);
            if (!inserted)
                Add(FindingKind::RepeatedName, i,
                    "it repeats the name of " + EntryLabel(at->second, NameOf(at->second)));
        }
    }

    // Content is read only for records wholly within the file; KindOfName gives null when the name
    // shows no known kind.
    void CheckContent(uint32_t i) {
        if (IsEmptySpace(i) || !InFile(i))
            return;
        const EntryKind* kind = KindOfName(NameOf(i));
        if (!kind)
            return;
        const Bytes bytes(file_, Record(i).DataOffset, Record(i).DataSize);
        const auto unreadable = [&](const Problem& problem) {
            if (problem)
                Add(FindingKind::ContentUnreadable, i, *problem);
        };
        switch (kind->Check) {
        case ContentCheck::Wave:
            unreadable(WaveProblem(bytes));
            break;
        case ContentCheck::Targa:
            unreadable(PictureProblem(bytes, PictureFormat::Targa));
            break;
        case ContentCheck::Pcx:
            unreadable(PictureProblem(bytes, PictureFormat::Pcx));
            break;
        case ContentCheck::Jpeg:
            unreadable(PictureProblem(bytes, PictureFormat::Jpeg));
            break;
        case ContentCheck::Mission:
        case ContentCheck::SoundCollection:
        case ContentCheck::Terrain:
            CheckStructured(i, kind->Check, bytes);
            break;
        case ContentCheck::None:
            break;
        }
    }

    void CheckStructured(uint32_t i, ContentCheck check, const Bytes& bytes) {
        // CreateForIndex takes a non-const reader, hence the cast; the stream opened covers entry
        // i from position 0.
        auto* reader = const_cast<tBASEPFFFile*>(&archive_);
        const std::unique_ptr<tFilePartStream> entry =
            tFilePartStream::CreateForIndex(reader, i, 0);
        if (check == ContentCheck::Mission) {
            if (Problem problem = MissionProblem(bytes, *entry))
                Add(FindingKind::ContentUnreadable, i, *problem);
        } else if (check == ContentCheck::SoundCollection) {
            CollectionProblems(*entry, [&](std::string problem) {
                Add(FindingKind::ContentUnreadable, i, std::move(problem));
            });
        } else {
            CheckTerrain(i, *entry);
        }
    }

    // A descriptor names its colour map, an entry of the same archive that
    // reads as a TGA picture.
    void CheckTerrain(uint32_t i, TStream& entry) {
        TTRNfile terrain;
        terrain.Parse(entry);
        if (terrain.ColorMap.empty()) {
            Add(FindingKind::ContentUnreadable, i, "the terrain descriptor names no colour map");
            return;
        }
        // The descriptor's name gets ".tga" appended: a colour map named hills is looked up as
        // hills.tga.
        const std::string mapName = terrain.ColorMap + ".tga";
        const int map = archive_.IndexOf(mapName);
        // IndexOf results of 0 or below are treated as no such entry.
        if (map <= 0) {
            Add(FindingKind::ColourMapMissing, i,
                "its colour map " + mapName + " is no entry of the archive");
            return;
        }
        const auto m = static_cast<uint32_t>(map);
        // A map found by name but beyond the checked records or running past the end is not read.
        if (m > stored_ || !InFile(m)) {
            Add(FindingKind::ColourMapMissing, i,
                "its colour map " + mapName + " is not held whole in the file");
            return;
        }
        const Bytes mapBytes(file_, Record(m).DataOffset, Record(m).DataSize);
        if (Problem problem = PictureProblem(mapBytes, PictureFormat::Targa))
            Add(FindingKind::ContentUnreadable, i, "its colour map " + mapName + ": " + *problem);
    }

    const tBASEPFFFile& archive_;
    TStream& file_;
    uint64_t fileSize_;
    uint32_t whole_;  // the records the file holds whole
    uint32_t stored_; // of them, those the reader holds: the ones checked
    std::vector<ArchiveFinding> findings_;
    bool placesOnly_ = false;
};

} // namespace

// Any value outside the listed kinds gives "".
const char* FindingKindWord(FindingKind kind) {
    switch (kind) {
    case FindingKind::TableOutsideFile:
        return "table-outside-file";
    case FindingKind::RecordsNotStored:
        return "records-not-stored";
    case FindingKind::PastEndOfFile:
        return "past-end-of-file";
    case FindingKind::Overlap:
        return "overlap";
    case FindingKind::NotPlainFileName:
        return "not-plain-file-name";
    case FindingKind::RepeatedName:
        return "repeated-name";
    case FindingKind::ContentUnreadable:
        return "content-unreadable";
    case FindingKind::ColourMapMissing:
        return "colour-map-missing";
    case FindingKind::CannotOpen:
        return "cannot-open";
    }
    return "";
}

// The extension is compared exactly, so "WAV" or "jpeg" gives no problem, the same as an unknown
// type.
std::optional<std::string> MediaContentProblem(const MediaBytes& bytes,
                                               const std::string& extension) {
    if (extension == "wav")
        return WaveProblem(bytes);
    if (extension == "tga")
        return PictureProblem(bytes, PictureFormat::Targa);
    if (extension == "pcx")
        return PictureProblem(bytes, PictureFormat::Pcx);
    if (extension == "jpg")
        return PictureProblem(bytes, PictureFormat::Jpeg);
    return std::nullopt;
}

// Needs only the stream, not an open reader, so EditArchive can call it before changing the file.
std::vector<ArchiveFinding> CheckArchivePlaces(const tBASEPFFFile& archive) {
    if (!archive.ArchiveStream())
        return {};
    return Checker(archive).RunPlaces();
}

std::vector<ArchiveFinding> CheckArchive(const tBASEPFFFile& archive) {
    if (!archive.IsOpen())
        return {};
    return Checker(archive).Run();
}

std::vector<ArchiveFinding> CheckUnloadedTable(const std::string& path, uint32_t& count) {
    // Set first so that every early return leaves count at 0, unless the header was read.
    count = 0;
    std::unique_ptr<TFileStream> file;
    try {
        file = TFileStream::OpenShared(path);
    } catch (const EFOpenError&) {
        // A file that cannot be opened gives no findings; the caller reports that separately.
        return {};
    }
    PffHeaderBytes bytes{};
    if (file->ReadAt(0, bytes.data(), static_cast<int32_t>(bytes.size())) !=
        static_cast<int32_t>(bytes.size()))
        return {};
    const PffHeaderWords header = DecodeHeader(bytes);
    // count keeps the header's value even when no finding is returned.
    count = header.FatCount;
    const uint32_t offset = header.FatOffset;
    const auto fileSize = static_cast<uint64_t>(file->Size());
    // A table that fits within the file is too large, not wrong: no findings.
    if (uint64_t{offset} + count * PffRecordSize <= fileSize)
        return {};
    return TableFindings(offset, count, fileSize, WholeRecords(offset, count, fileSize));
}

} // namespace shx
