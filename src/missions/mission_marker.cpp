/*
 * Finds mission entries in an archive and rewrites their three-byte marker. ForEachMission walks
 * the "*.bms" search results and reads each header from a bounded copy of the entry's first bytes.
 * OpenMissionEntry uses a remembered table index only while the entry there still has the expected
 * name, and otherwise looks the entry up by name. RewriteMissionMarker opens the entry through it
 * in read-write mode, checks that the marker is one of the two known ones, and then lets a header
 * object write the new one.
 */
#include "missions/mission_marker.h"

#include "platform/bytes.h"
#include "platform/errors.h"

#include <algorithm>
#include <cstring>

namespace shx {

namespace {

constexpr int ModeRead = 0;
constexpr int ModeReadWrite = 2;
// The header's last field ends at byte 213; one read brings every field.
constexpr int32_t HeaderBytes = 216;

struct tEntryPlace {
    uint32_t Offset = 0;
    uint32_t Size = 0;
};

bool SameName(const std::string& a, const std::string& b) {
    // Comparing sizes first skips the lowercase copies when the lengths differ; letter case is
    // ignored through LowerAscii.
    return a.size() == b.size() && LowerAscii(a) == LowerAscii(b);
}

// The entry at Index when it still carries Name; Index 0 or a mismatch gives none.
bool PlaceAt(const tBASEPFFFile& reader, uint32_t index, const std::string& name,
             tEntryPlace& place) {
    uint32_t status = 0, attributes = 0, gameAttr = 0;
    std::string stored;
    // Any nonzero GetEntry result counts as no entry; place holds a usable Offset and Size only
    // when this returns true.
    if (reader.GetEntry(index, status, place.Offset, place.Size, attributes, gameAttr, stored) != 0)
        return false;
    // An index whose entry now carries another name is treated as stale, so the caller falls back
    // to the name.
    return SameName(stored, name);
}

// The header read from a copy of the entry's first bytes: one file read
// instead of one per field, and the same clamping to the entry's size.
tBMSFILE ReadHeaderAt(tBASEPFFFile& reader, const tEntryPlace& place) {
    auto stream =
        tFilePartStream::CreateForRange(reader.ArchiveStream(), place.Offset, place.Size, ModeRead);
    // The copy is min(Size, 216) bytes, so a 100-byte entry gives a 100-byte copy and ReadHeader
    // meets the entry's real end. The resize trims the copy to what Read actually returned.
    std::string bytes(static_cast<size_t>(std::min<uint32_t>(place.Size, HeaderBytes)), '\0');
    bytes.resize(
        static_cast<size_t>(stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()))));
    TMemoryStream copy(std::move(bytes));
    tBMSFILE header;
    header.ReadHeader(copy);
    return header;
}

bool MarkerKnown(TStream& stream) {
    char marker[3] = {0, 0, 0};
    // An entry shorter than three bytes has no marker and counts as unknown.
    if (stream.ReadAt(0, marker, 3) != 3)
        return false;
    return std::memcmp(marker, "BMS", 3) == 0 || std::memcmp(marker, "FwO", 3) == 0;
}

} // namespace

void ForEachMission(tBASEPFFFile& Reader, const std::function<void(const tMissionEntry&)>& Visit) {
    PFFSearchRec rec;
    tMissionEntry mission;
    // FindFirst and FindNext return 0 while they find an entry, and the search record already
    // carries the index, offset and size, so no second table lookup is needed.
    for (int found = Reader.FindFirst("*.bms", 0, rec); found == 0; found = Reader.FindNext(rec)) {
        mission.Index = static_cast<uint32_t>(rec.Index);
        mission.Name = rec.Name;
        const tEntryPlace place{static_cast<uint32_t>(rec.Offset), static_cast<uint32_t>(rec.Size)};
        // The same mission object is reused on every pass, so Visit must copy anything it keeps
        // beyond its own call.
        mission.Header = ReadHeaderAt(Reader, place);
        Visit(mission);
    }
}

std::unique_ptr<tFilePartStream> OpenMissionEntry(tBASEPFFFile& Reader, uint32_t Index,
                                                  const std::string& Name, int Mode) {
    tEntryPlace place;
    // An index of 0, or a name mismatch at the index, falls through to the lookup by name, which
    // takes the first entry called Name.
    if (PlaceAt(Reader, Index, Name, place))
        return tFilePartStream::CreateForRange(Reader.ArchiveStream(), place.Offset, place.Size,
                                               Mode);
    return tFilePartStream::CreateForEntry(&Reader, Name, Mode);
}

tRewriteResult RewriteMissionMarker(tBASEPFFFile& Reader, const std::string& Name,
                                    tMarkerRewrite How, uint32_t Index) {
    auto stream = OpenMissionEntry(Reader, Index, Name, ModeReadWrite);
    // The marker is checked before anything is written, so an entry with an unrecognised marker is
    // left untouched.
    if (!MarkerKnown(*stream))
        return tRewriteResult::UnknownMarker;
    tBMSFILE header;
    // A fresh header object does the write; its Activate or Deactivate result alone decides
    // between Rewritten and Refused.
    const bool written =
        How == tMarkerRewrite::Activate ? header.Activate(*stream) : header.Deactivate(*stream);
    return written ? tRewriteResult::Rewritten : tRewriteResult::Refused;
}

} // namespace shx
