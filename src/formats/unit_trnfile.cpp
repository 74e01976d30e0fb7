#include "formats/unit_trnfile.h"

#include "platform/bytes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace shx {

namespace {

struct KeyField {
    std::string_view Key;
    std::string TTRNfile::*Field;
};

// In the order of the fields; a key that repeats keeps its last line's value.
constexpr std::array<KeyField, 18> KeyFields = {{
    {"terrain_name", &TTRNfile::TerrainName},
    {"terrain_creator", &TTRNfile::TerrainCreator},
    {"color_map", &TTRNfile::ColorMap},
    {"elev_map", &TTRNfile::ElevMap},
    {"detail_map", &TTRNfile::DetailMap},
    {"detail_color", &TTRNfile::DetailColor},
    {"detail_elev", &TTRNfile::DetailElev},
    {"char_data", &TTRNfile::CharData},
    {"sky_map", &TTRNfile::SkyMap},
    {"sky_palette", &TTRNfile::SkyPalette},
    {"sky_height", &TTRNfile::SkyHeight},
    {"horizon", &TTRNfile::Horizon},
    {"water_map", &TTRNfile::WaterMap},
    {"water_height", &TTRNfile::WaterHeight},
    {"filter", &TTRNfile::Filter},
    {"gamma", &TTRNfile::Gamma},
    {"saturation", &TTRNfile::Saturation},
    {"sun_slope", &TTRNfile::SunSlope},
}};

std::string ReadToEnd(TStream& stream) {
    std::string bytes;
    char chunk[4096];
    for (int32_t n; (n = stream.Read(chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<size_t>(n));
    return bytes;
}

// Lines end at CR, LF or CR LF; the last line needs no end.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

// The text of a descriptor, read whole: it ends at its first NUL.
void ParseText(TTRNfile& file, std::string_view text) {
    file.Lines = SplitLines(text.substr(0, text.find('\0')));
    for (const std::string& line : file.Lines) {
        // Only the blank separates; a tab is part of the key or the value.
        const size_t blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        const std::string key = LowerAscii(line.substr(0, blank));
        const size_t valueStart = std::min(line.find_first_not_of(' ', blank), line.size());
        for (const KeyField& kf : KeyFields)
            if (key == kf.Key)
                file.*kf.Field = line.substr(valueStart);
    }
}

// One terrain descriptor the search found.
struct FoundDescriptor {
    std::string Name;
    uint32_t Index;
    uint32_t Offset;
    uint32_t Size;
    uint64_t End() const { return uint64_t{Offset} + Size; }
};

// Reads descriptors that lie close together in the archive with one read: a
// terrain archive holds its descriptors among small entries, and a system call
// for each one cost more than parsing it. A read takes in the descriptors that
// follow in table order while each starts at most MaxGap bytes after the last
// one taken and all fit in Window bytes; the bytes between them are read too.
class DescriptorWindow {
public:
    static constexpr uint32_t Window = 64 * 1024;
    static constexpr uint32_t MaxGap = 4 * 1024;

    explicit DescriptorWindow(TStream& archive) : archive_(archive) {}

    // The bytes of found[k] when a window read holds all of them; nothing when
    // the descriptor should be read on its own (it is large, or the file ends
    // or fails within it).
    std::optional<std::string_view> Bytes(const std::vector<FoundDescriptor>& found, size_t k) {
        const FoundDescriptor& d = found[k];
        if (!Holds(d)) {
            if (d.Size > Window)
                return std::nullopt;
            Fill(found, k);
            if (!Holds(d))
                return std::nullopt;
        }
        return std::string_view(bytes_.get() + (d.Offset - start_), d.Size);
    }

private:
    bool Holds(const FoundDescriptor& d) const {
        return d.Offset >= start_ && d.End() <= start_ + held_;
    }

    void Fill(const std::vector<FoundDescriptor>& found, size_t k) {
        const uint64_t start = found[k].Offset;
        uint64_t end = found[k].End();
        for (size_t next = k + 1; next < found.size(); ++next) {
            const FoundDescriptor& d = found[next];
            if (d.Offset < start || d.Offset > end + MaxGap || d.End() > start + Window)
                break;
            end = std::max(end, d.End());
        }
        const int32_t n = archive_.ReadAt(static_cast<int64_t>(start), bytes_.get(),
                                          static_cast<int32_t>(end - start));
        start_ = start;
        held_ = static_cast<uint32_t>(std::max(n, 0));
    }

    TStream& archive_;
    std::unique_ptr<char[]> bytes_ = std::make_unique_for_overwrite<char[]>(Window);
    uint64_t start_ = 0;
    uint32_t held_ = 0; // bytes_ holds the file's bytes [start_, start_ + held_)
};

} // namespace

void TTRNfile::Parse(TStream& stream) {
    ParseText(*this, ReadToEnd(stream));
}

void TTRNcollection::Scan() {
    Items.clear();
    // Only the terrain archive is searched, yet both must be set.
    if (!MainArchive || !TerrainArchive)
        return;
    // The whole search first, so that the reads can take neighbours together;
    // the descriptors are still parsed and listed in table order.
    std::vector<FoundDescriptor> found;
    PFFSearchRec rec;
    for (int more = TerrainArchive->FindFirst("*.trn", 0, rec); more == 0;
         more = TerrainArchive->FindNext(rec))
        found.push_back({rec.Name, static_cast<uint32_t>(rec.Index),
                         static_cast<uint32_t>(rec.Offset), static_cast<uint32_t>(rec.Size)});
    if (found.empty())
        return;
    Items.reserve(found.size());
    DescriptorWindow window(*TerrainArchive->ArchiveStream());
    for (size_t k = 0; k < found.size(); ++k) {
        auto item = std::make_unique<TTRNfile>();
        if (const std::optional<std::string_view> bytes = window.Bytes(found, k)) {
            ParseText(*item, *bytes);
        } else {
            auto stream = tFilePartStream::CreateForIndex(TerrainArchive, found[k].Index, 0);
            item->Parse(*stream);
        }
        item->TerrainFile = std::move(found[k].Name);
        Items.push_back(std::move(item));
    }
}

} // namespace shx
