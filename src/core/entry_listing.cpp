/*
 * Builds the content browser's rows from an archive's table and gives their column texts and sort
 * order. AppendRows makes one TviewableRec per table index through MakeRow, which names a row by
 * its kind via ClassifyName. FieldsOfRecord gives the same texts as views for front ends that show
 * one row at a time. ListedExtent splits the table into distinct records and a trailing run of
 * all-zero records. RowText renders one column, and CompareRows finds a sort word in SortKeyTable
 * and compares the column it names.
 */
#include "core/entry_listing.h"

#include "archive/unit_tPFFFile.h"
#include "core/decimal.h"
#include "core/entry_kinds.h"
#include "platform/bytes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace shx {

namespace {

// Indexed by ListColumnSpec, so its order must match that enum's.
const ColumnInfo Columns[ColCount] = {
    {"NAME", 100}, {"Size", 100},    {"Type", 150},  {"Attr", 100},
    {"PFF", 100},  {"GAMEATTR", 50}, {"Offset", 50},
};

// The listing text of the kind that an extension (as KindExtension gives it)
// stands for, remembered by the extension's exact bytes: a listing of
// millions of rows meets a handful of extensions, and finding the kind and
// the length of its text costs more than the rest of a row.
std::string_view TypeNameOfExtension(std::string_view ext) {
    // One cache per thread, so no locking is needed and each thread fills its own slots.
    struct Remembered {
        uint32_t Key = 0; // 0: nothing yet (a key holds its length in the top byte)
        std::string_view TypeName;
    };
    constexpr size_t SlotCount = 64;
    thread_local std::array<Remembered, SlotCount> remembered;
    // A kind is found by its extension alone; a name without one has none.
    if (ext.empty() || ext.size() > 3)
        return ListedTypeName(ext.empty() ? nullptr : KindOfName("." + std::string(ext)));
    // The length in the top byte keeps "a" and "a\0" apart and makes every key nonzero, so 0 can
    // mark a free slot; for "wav" the key is 3<<24 with 'w', 'a', 'v' in bytes 0 to 2.
    uint32_t key = static_cast<uint32_t>(ext.size()) << 24;
    for (size_t i = 0; i < ext.size(); ++i)
        key |= uint32_t{static_cast<unsigned char>(ext[i])} << (8 * i);
    // A multiplicative hash picks the first slot from bits 20 to 25 of the product, and linear
    // probing moves on from there.
    for (size_t at = ((key * 0x9E3779B1u) >> 20) & (SlotCount - 1), tries = 0; tries < SlotCount;
         at = (at + 1) % SlotCount, ++tries) {
        Remembered& slot = remembered[at];
        // A free slot is filled here and then matched by the next test in the same step.
        if (slot.Key == 0)
            slot = {key, ListedTypeName(KindOfName("." + std::string(ext)))};
        if (slot.Key == key)
            return slot.TypeName;
    }
    // Every slot taken: a listing of that many extensions is found the long way.
    return ListedTypeName(KindOfName("." + std::string(ext)));
}

} // namespace

// column must be 0 to ColCount-1; nothing checks it.
const ColumnInfo& ListColumn(int column) {
    return Columns[column];
}

void ClassifyName(const std::string& name, std::string& ext, std::string& typeName) {
    // Ext is lower-cased, but the kind is found from the name as stored, since its ASCII case is
    // ignored there.
    ext = LowerAscii(std::string(KindExtension(name)));
    typeName = ListedTypeName(KindOfName(name));
}

TviewableRec MakeRow(uint32_t status, uint32_t dataOffset, uint32_t dataSize, uint32_t gameAttr,
                     const std::string& name, const std::string& sourceLabel) {
    TviewableRec row;
    row.SourcePFF = sourceLabel;
    row.Size = dataSize;
    row.Attr = static_cast<int32_t>(status);
    row.Offset = dataOffset;
    row.GameAttr = static_cast<int32_t>(gameAttr);
    // A record with status 1 is shown as empty space, and its stored name and extension are
    // ignored.
    if (status == 1) {
        row.Name = EmptySpaceName;
        row.TypeName = EmptySpaceTypeName;
    } else {
        row.Name = name;
        ClassifyName(name, row.Ext, row.TypeName);
    }
    return row;
}

RowFields FieldsOfRecord(const tPFFfatEntry& entry) {
    RowFields fields;
    fields.Size = entry.DataSize;
    fields.Offset = entry.DataOffset;
    fields.Attr = static_cast<int32_t>(entry.Status);
    fields.GameAttr = static_cast<int32_t>(entry.GameAttr);
    if (IsEmptySpace(entry)) {
        fields.Name = EmptySpaceName;
        fields.TypeName = EmptySpaceTypeName;
        return fields;
    }
    // strnlen stops at the field's end, so a name that fills the field without a NUL is still
    // bounded.
    fields.Name = std::string_view(entry.Name, strnlen(entry.Name, sizeof entry.Name));
    fields.TypeName = TypeNameOfExtension(KindExtension(fields.Name));
    return fields;
}

TableExtent ListedExtent(const tBASEPFFFile& reader) {
    static const tPFFfatEntry zero{};
    if (!reader.IsOpen())
        return {};
    uint32_t distinct = reader.StoredCount();
    // Record 0 is never compared. With StoredCount 5, FatCount 8 and records 4 and 5 all zero,
    // Distinct is 3 and ZeroRun is 5.
    while (distinct > 0 && std::memcmp(&reader.Fat[distinct], &zero, sizeof zero) == 0)
        --distinct;
    return {distinct, reader.FatCount - distinct};
}

void AppendRows(const tBASEPFFFile& reader, const std::string& sourceLabel,
                std::vector<TviewableRec>& rows) {
    if (!reader.IsOpen())
        return;
    // Room is made for the stored records only, so a header's count alone
    // allocates nothing.
    const uint32_t stored = reader.StoredCount();
    rows.reserve(rows.size() + stored);
    for (uint32_t j = 1; j <= stored; ++j) {
        const tPFFfatEntry& entry = reader.Fat[j];
        rows.push_back(MakeRow(entry.Status, entry.DataOffset, entry.DataSize, entry.GameAttr,
                               tBASEPFFFile::EntryName(entry.Name), sourceLabel));
        rows.back().Index = j;
    }
    // Built once and copied, so the header's extra indexes cost no classification each.
    const TviewableRec zero = MakeRow(0, 0, 0, 0, "", sourceLabel);
    // j > stored ends the loop if j wraps to 0 after UINT32_MAX.
    for (uint32_t j = stored + 1; j <= reader.FatCount && j > stored; ++j) {
        rows.push_back(zero);
        rows.back().Index = j;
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
    // Any column outside the enum gives empty text.
    default:
        return std::string();
    }
}

namespace {

// A reversed word sorts the same column downwards; Attr, PFF and OFFS have no downward key, and
// GameAttr has no key.
const std::vector<SortKeyInfo> SortKeyTable = {
    {"Name", ColName, false}, {"emaN", ColName, true},  {"Size", ColSize, false},
    {"eziS", ColSize, true},  {"Type", ColType, false}, {"epyT", ColType, true},
    {"Attr", ColAttr, false}, {"PFF", ColPFF, false},   {"OFFS", ColOffset, false},
};

// Needs only operator<, so it serves both strings and integers.
template <typename Value> int Order(const Value& a, const Value& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

const std::vector<SortKeyInfo>& SortKeys() {
    return SortKeyTable;
}

const SortKeyInfo* FindSortKey(std::string_view word) {
    for (const SortKeyInfo& key : SortKeyTable)
        if (word == key.Word)
            return &key;
    return nullptr;
}

int CompareColumn(int column, const TviewableRec& a, const TviewableRec& b) {
    // std::string orders bytes as unsigned characters: upper case first.
    switch (column) {
    case ColName:
        return Order(a.Name, b.Name);
    case ColSize:
        return Order(a.Size, b.Size);
    case ColType:
        return Order(a.TypeName, b.TypeName);
    case ColAttr:
        return Order(a.Attr, b.Attr);
    case ColPFF:
        return Order(a.SourcePFF, b.SourcePFF);
    case ColGameAttr:
        return Order(a.GameAttr, b.GameAttr);
    case ColOffset:
        return Order(a.Offset, b.Offset);
    default:
        return 0;
    }
}

int CompareRows(std::string_view sortKey, const TviewableRec& a, const TviewableRec& b) {
    const SortKeyInfo* key = FindSortKey(sortKey);
    // An unknown word makes every pair equal, leaving rows unordered by it.
    if (!key)
        return 0;
    const int order = CompareColumn(key->Column, a, b);
    return key->Descending ? -order : order;
}

} // namespace shx
