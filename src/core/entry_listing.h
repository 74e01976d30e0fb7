// The content browser's rows without any window: one row per table entry of an
// archive, its type text from its kind (core/entry_kinds.h), and the texts of the seven
// columns. The command line's listing prints the same rows.
#pragma once

#include "core/game.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shx {

class tBASEPFFFile;
struct tPFFfatEntry;

// One listed entry. Names and texts are the archive's bytes (Windows ANSI).
struct TviewableRec {
    std::string Name;     // "<Empty space>" for an empty-space entry
    std::string Ext;      // lower case, at most 3 characters after the first "."
    std::string TypeName; // its kind's listing text, else "File"
    std::string SourcePFF;
    uint32_t Size = 0;
    uint32_t Offset = 0;
    int32_t Kind = 0; // always 0; nothing reads it
    int32_t Attr = 0; // the entry's Status; 1 marks empty space
    int32_t GameAttr = 0;
    // The entry's table index in its archive (from 1): what every operation
    // on the row acts on. Two rows of one name are two entries.
    uint32_t Index = 0;
};

// The columns in the browser's order.
enum ListColumnSpec {
    ColName,
    ColSize,
    ColType,
    ColAttr,
    ColPFF,
    ColGameAttr,
    ColOffset,
    ColCount
};

struct ColumnInfo {
    const char* Caption;
    int Width; // pixels
};
const ColumnInfo& ListColumn(int column);

inline constexpr const char* EmptySpaceName = "<Empty space>";
inline constexpr const char* EmptySpaceTypeName = "PFF Empty space marker";

// Ext and TypeName of a stored name; only the first "." counts.
void ClassifyName(const std::string& name, std::string& ext, std::string& typeName);

TviewableRec MakeRow(uint32_t status, uint32_t dataOffset, uint32_t dataSize, uint32_t gameAttr,
                     const std::string& name, const std::string& sourceLabel);

// A record's row as MakeRow makes it, with its texts seen in place rather
// than copied: for front ends that show rows one at a time. The views last as
// long as the record (and the kinds table).
struct RowFields {
    std::string_view Name;     // the stored name, or EmptySpaceName
    std::string_view TypeName; // as MakeRow's TypeName
    uint32_t Size = 0;
    uint32_t Offset = 0;
    int32_t Attr = 0;
    int32_t GameAttr = 0;
};
RowFields FieldsOfRecord(const tPFFfatEntry& entry);

// How a reader's table is listed: the records 1..Distinct one by one, then
// the ZeroRun records up to FatCount, which are all zero records (those the
// header counts past the stored ones, and stored zero records before them),
// so that a front end may keep them as one run. A closed reader has none.
struct TableExtent {
    uint32_t Distinct = 0;
    uint32_t ZeroRun = 0;
};
TableExtent ListedExtent(const tBASEPFFFile& reader);

// Appends one row for each table entry 1..FatCount of reader, in table order;
// a closed reader adds none.
void AppendRows(const tBASEPFFFile& reader, const std::string& sourceLabel,
                std::vector<TviewableRec>& rows);

// The column's text: names and type texts as stored, sizes and offsets as
// unsigned decimals, status and game attribute words as signed decimals.
std::string RowText(const TviewableRec& row, int column);

// The sort keys of the list: the key word a sort command sets, the column
// whose header shows the order, and whether it runs downwards. Texts compare
// by their unsigned bytes, sizes and offsets as unsigned words, the status
// word as a signed one.
struct SortKeyInfo {
    const char* Word;
    int Column;
    bool Descending;
};
// "Name", "emaN", "Size", "eziS", "Type", "epyT", "Attr", "PFF", "OFFS".
const std::vector<SortKeyInfo>& SortKeys();
// The key of a word; null for "None" and any word that sorts nothing.
const SortKeyInfo* FindSortKey(std::string_view word);

// -1, 0 or +1: how two rows compare in a column, upwards.
int CompareColumn(int column, const TviewableRec& a, const TviewableRec& b);
// -1 when a comes first under the key word, +1 when b does, 0 when they are
// equal or the word sorts nothing.
int CompareRows(std::string_view sortKey, const TviewableRec& a, const TviewableRec& b);

} // namespace shx
