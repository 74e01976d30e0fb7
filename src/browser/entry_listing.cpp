/*
 * Turns archive table entries into text rows for the listing. AppendRows reads entries 1..FatCount
 * through GetEntry and stops at the first nonzero result. MakeRow fills each TviewableRec: status
 * 1 marks empty space with fixed name and type texts, and any other status gets its extension and
 * type name from ClassifyName. RowText renders one column of a row as text, numbers in decimal,
 * and SourceLabelForFile names the source column from an archive's path.
 */
#include "browser/entry_listing.h"

#include "archive/unit_tPFFFile.h"
#include "platform/bytes.h"

#include <charconv>

namespace shx {

namespace {

// Indexed by the Col constants, so ListColumn needs a column in 0..ColCount-1.
const TColumnInfo Columns[ColCount] = {
    {"NAME", 100}, {"Size", 100},    {"Type", 150},  {"Attr", 100},
    {"PFF", 100},  {"GAMEATTR", 50}, {"Offset", 50},
};

// Extensions are cut to three characters, so "x.wavx" classifies as "wav".
constexpr size_t MaxExtLength = 3;

template <typename Number> std::string Decimal(Number value) {
    // Sixteen characters hold any 32-bit value: ten digits, plus a minus sign for signed ones.
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
    return text;
}

} // namespace

const TColumnInfo& ListColumn(int column) {
    return Columns[column];
}

const std::vector<TExtensionType>& ExtensionTable() {
    static const std::vector<TExtensionType> table = {
        {"jpg", "JPG image"},
        {"trn", "Terrain file"},
        {"pcx", "PCX image"},
        {"tif", "TIFF image"},
        {"tga", "TARGA image"},
        {"wav", "WAVE sound"},
        {"pwf", "Mission Sound collection"},
        {"dbf", "Mission Sound text collection"},
        {"bms", "Mission (binary)"},
        {"mis", "Mission (source)"},
        {"bin", "Game binary"},
        {"3di", "3D Object"},
        {"def", "Definitions file"},
        {"anm", "3D Object animation file"},
    };
    return table;
}

void ClassifyName(const std::string& name, std::string& ext, std::string& typeName) {
    // The extension starts after the first dot, not the last: "a.b.wav" yields "b.w", which
    // matches nothing and stays "File".
    const size_t dot = name.find('.');
    ext.clear();
    typeName = "File";
    if (dot == std::string::npos)
        return;
    ext = LowerAscii(name.substr(dot + 1, MaxExtLength));
    for (const TExtensionType& known : ExtensionTable()) {
        if (ext == known.Ext) {
            typeName = known.TypeName;
            return;
        }
    }
}

TviewableRec MakeRow(uint32_t status, uint32_t dataOffset, uint32_t dataSize, uint32_t gameAttr,
                     const std::string& name, const std::string& sourceLabel) {
    TviewableRec row;
    row.SourcePFF = sourceLabel;
    row.Size = dataSize;
    // The status and game attribute words are reinterpreted as signed for the Attr and GameAttr
    // columns.
    row.Attr = static_cast<int32_t>(status);
    row.Offset = dataOffset;
    row.GameAttr = static_cast<int32_t>(gameAttr);
    // Empty-space rows keep an empty extension; their name and type come from fixed texts, not
    // from the stored name.
    if (status == 1) {
        row.Name = EmptySpaceName;
        row.TypeName = EmptySpaceTypeName;
    } else {
        row.Name = name;
        ClassifyName(name, row.Ext, row.TypeName);
    }
    return row;
}

void AppendRows(const tBASEPFFFile& reader, const std::string& sourceLabel,
                std::vector<TviewableRec>& rows) {
    rows.reserve(rows.size() + reader.FatCount);
    uint32_t status = 0, dataOffset = 0, dataSize = 0, attributes = 0, gameAttr = 0;
    std::string name;
    // Entries are numbered from 1. A failing read ends the loop but keeps the rows already
    // appended.
    for (uint32_t j = 1; j <= reader.FatCount; ++j) {
        if (reader.GetEntry(j, status, dataOffset, dataSize, attributes, gameAttr, name) != 0)
            break;
        rows.push_back(MakeRow(status, dataOffset, dataSize, gameAttr, name, sourceLabel));
    }
}

std::string RowText(const TviewableRec& row, int column) {
    switch (column) {
    case ColName:
        return row.Name;
    case ColSize:
        return Decimal(row.Size);
    case ColType:
        return row.TypeName;
    case ColAttr:
        return Decimal(row.Attr);
    case ColPFF:
        return row.SourcePFF;
    case ColGameAttr:
        return Decimal(row.GameAttr);
    case ColOffset:
        return Decimal(row.Offset);
    // Any unknown column gives empty text.
    default:
        return std::string();
    }
}

std::string SourceLabelForFile(const std::string& path) {
    // Either separator counts, so "maps\terrains.PFF" matches the terrain label through the
    // case-folded compare.
    const size_t slash = path.find_last_of("/\\");
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folded = LowerAscii(fileName);
    if (folded == "shvg.pff")
        return MainSourceLabel;
    if (folded == "terrains.pff")
        return TerrainSourceLabel;
    const size_t dot = fileName.rfind('.');
    // The last dot is cut: "dir/a.b.pff" gives "A.B". A leading dot is kept, so ".pff" stays
    // ".PFF".
    return UpperAscii(dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot));
}

} // namespace shx
