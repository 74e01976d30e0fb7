#include "browser/entry_model.h"

#include "archive/unit_tPFFFile.h"
#include "platform/ansi_text.h"
#include "platform/bytes.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace shx {

namespace {

template <typename Value> int Order(const Value& a, const Value& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// std::string compares through char_traits<char>, which orders bytes as
// unsigned characters: upper-case letters before lower-case ones.
int TextOrder(const std::string& a, const std::string& b) {
    const int result = a.compare(b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

bool SameFolded(const char* a, const char* b, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool ContainsFolded(std::string_view name, std::string_view text) {
    if (text.size() > name.size())
        return false;
    for (size_t at = 0; at + text.size() <= name.size(); ++at)
        if (SameFolded(name.data() + at, text.data(), text.size()))
            return true;
    return false;
}

// "*" stands for any run of characters, "?" for exactly one.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
    size_t n = 0, p = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

QString ShownText(const std::string& ansi) {
    const bool plainAscii =
        std::all_of(ansi.begin(), ansi.end(), [](char c) { return (c & 0x80) == 0; });
    if (plainAscii)
        return QString::fromLatin1(ansi.data(), static_cast<qsizetype>(ansi.size()));
    return QString::fromStdString(AnsiToUtf8(ansi));
}

const char* const SourceLabels[] = {MainSourceLabel, TerrainSourceLabel};

// The place of a row's type text in the byte order of all type texts, so the
// sort by type compares two small numbers.
int TypeRank(const TListRow& row) {
    static const std::vector<int> ranks = [] {
        // Slots: 0 empty space, 1 "File", 2.. the extension table.
        std::vector<std::string_view> texts{EmptySpaceTypeName, "File"};
        for (const TExtensionType& type : ExtensionTable())
            texts.push_back(type.TypeName);
        std::vector<int> made(texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            for (const std::string_view other : texts)
                made[i] += other < texts[i] ? 1 : 0;
        return made;
    }();
    return ranks[row.Empty ? 0 : static_cast<size_t>(row.Type + 2)];
}

TListRow ListRow(const tPFFfatEntry& entry, uint8_t source) {
    TListRow row;
    std::memcpy(row.Name, entry.Name, sizeof row.Name);
    uint8_t length = 0;
    while (length < sizeof row.Name && row.Name[length] != 0)
        ++length;
    row.NameLength = length;
    row.Empty = entry.Status == 1;
    row.Type = static_cast<int8_t>(
        row.Empty ? -1 : TypeIndexOfName(std::string_view(row.Name, row.NameLength)));
    row.Source = source;
    row.Size = entry.DataSize;
    row.Offset = entry.DataOffset;
    row.Attr = static_cast<int32_t>(entry.Status);
    row.GameAttr = static_cast<int32_t>(entry.GameAttr);
    return row;
}

bool IsZeroRecord(const tPFFfatEntry& entry) {
    static const tPFFfatEntry zero{};
    return std::memcmp(&entry, &zero, sizeof entry) == 0;
}

bool IsNumberColumn(int column) {
    return column == ColSize || column == ColAttr || column == ColGameAttr || column == ColOffset;
}

} // namespace

std::string_view ShownName(const TListRow& row) {
    return row.Empty ? std::string_view(EmptySpaceName)
                     : std::string_view(row.Name, row.NameLength);
}

TviewableRec MakeRecord(const TListRow& row) {
    return MakeRow(static_cast<uint32_t>(row.Attr), row.Offset, row.Size,
                   static_cast<uint32_t>(row.GameAttr), std::string(row.Name, row.NameLength),
                   SourceLabels[row.Source]);
}

int CompareRows(const std::string& SortKey, const TviewableRec& a, const TviewableRec& b) {
    if (SortKey == "Name")
        return TextOrder(a.Name, b.Name);
    if (SortKey == "emaN")
        return -TextOrder(a.Name, b.Name);
    if (SortKey == "Size")
        return Order(a.Size, b.Size);
    if (SortKey == "eziS")
        return -Order(a.Size, b.Size);
    if (SortKey == "Type")
        return TextOrder(a.TypeName, b.TypeName);
    if (SortKey == "epyT")
        return -TextOrder(a.TypeName, b.TypeName);
    if (SortKey == "Attr")
        return Order(a.Attr, b.Attr);
    if (SortKey == "PFF")
        return TextOrder(a.SourcePFF, b.SourcePFF);
    if (SortKey == "OFFS")
        return Order(a.Offset, b.Offset);
    return 0;
}

bool NameMatchesFilter(std::string_view name, std::string_view text) {
    if (text.find_first_of("*?") != std::string_view::npos)
        return MatchesPattern(name, text);
    return ContainsFolded(name, text);
}

// Each table entry 1..FatCount. The entries past the ones the reader stores
// are zero records, as are the spare slots it keeps after the file's last
// record: from the last record that is not zero on, they are listed as one run.
void TEntryListModel::AppendListRows(const tBASEPFFFile* reader, uint8_t source) {
    if (!reader || !reader->IsOpen())
        return;
    auto listed = static_cast<uint32_t>(
        std::min<size_t>(reader->FatCount, reader->Fat.empty() ? 0 : reader->Fat.size() - 1));
    while (listed > 0 && IsZeroRecord(reader->Fat[listed]))
        --listed;
    for (uint32_t j = 1; j <= listed; ++j)
        rows_.push_back(ListRow(reader->Fat[j], source));
    if (reader->FatCount > listed) {
        runs_.push_back({static_cast<uint32_t>(rows_.size()), reader->FatCount - listed});
        rows_.push_back(ListRow(tPFFfatEntry{}, source));
    }
}

void TEntryListModel::Fill(const tBASEPFFFile* main, const tBASEPFFFile* terrain) {
    beginResetModel();
    // Refilled in place: the storage of the last listing is reused.
    auto storedOf = [](const tBASEPFFFile* reader) {
        return reader && reader->IsOpen() ? reader->Fat.size() : 0;
    };
    rows_.clear();
    runs_.clear();
    rows_.reserve(storedOf(main) + storedOf(terrain));
    AppendListRows(main, 0);
    AppendListRows(terrain, 1);
    totalRows_ = static_cast<int>(rows_.size());
    for (const TRun& run : runs_)
        totalRows_ += static_cast<int>(run.Rows - 1);
    order_.resize(rows_.size());
    std::iota(order_.begin(), order_.end(), 0u);
    ApplyFilter();
    endResetModel();
}

bool TEntryListModel::Sort(const std::string& SortKey) {
    // One comparison per key, chosen once, so the sort does not test the key
    // word for every pair.
    auto sortBy = [&](auto before) {
        beginResetModel();
        std::stable_sort(order_.begin(), order_.end(),
                         [&](uint32_t a, uint32_t b) { return before(rows_[a], rows_[b]); });
        ApplyFilter();
        endResetModel();
        return true;
    };
    using Row = const TListRow&;
    auto label = [](Row row) { return std::string_view(SourceLabels[row.Source]); };
    if (SortKey == "Name")
        return sortBy([](Row a, Row b) { return ShownName(a) < ShownName(b); });
    if (SortKey == "emaN")
        return sortBy([](Row a, Row b) { return ShownName(b) < ShownName(a); });
    if (SortKey == "Size")
        return sortBy([](Row a, Row b) { return a.Size < b.Size; });
    if (SortKey == "eziS")
        return sortBy([](Row a, Row b) { return b.Size < a.Size; });
    if (SortKey == "Type")
        return sortBy([](Row a, Row b) { return TypeRank(a) < TypeRank(b); });
    if (SortKey == "epyT")
        return sortBy([](Row a, Row b) { return TypeRank(b) < TypeRank(a); });
    if (SortKey == "Attr")
        return sortBy([](Row a, Row b) { return a.Attr < b.Attr; });
    if (SortKey == "PFF")
        return sortBy([&](Row a, Row b) { return label(a) < label(b); });
    if (SortKey == "OFFS")
        return sortBy([](Row a, Row b) { return a.Offset < b.Offset; });
    return false;
}

void TEntryListModel::SetFilter(const std::string& ansiText) {
    if (ansiText == filter_)
        return;
    beginResetModel();
    filter_ = ansiText;
    ApplyFilter();
    endResetModel();
}

void TEntryListModel::ApplyFilter() {
    rowOfRecord_.assign(rows_.size(), -1);
    shown_.clear();
    shown_.reserve(order_.size());
    shownRuns_.clear();
    int row = 0;
    for (uint32_t record : order_) {
        if (filter_.empty() || NameMatchesFilter(ShownName(rows_[record]), filter_)) {
            rowOfRecord_[record] = row;
            const uint32_t rows = runs_.empty() ? 1 : RowsOfRecord(record);
            if (rows > 1)
                shownRuns_.push_back({static_cast<uint32_t>(shown_.size()), rows - 1});
            shown_.push_back(record);
            row += static_cast<int>(rows);
        }
    }
    shownRows_ = row;
}

uint32_t TEntryListModel::RowsOfRecord(uint32_t recordIndex) const {
    for (const TRun& run : runs_)
        if (run.Record == recordIndex)
            return run.Rows;
    return 1;
}

uint32_t TEntryListModel::RecordIndex(int row) const {
    // Before a run the list position is the index in shown_; inside one it is
    // the run's record; past one it is that many rows further on.
    auto index = static_cast<uint32_t>(row);
    for (const TShownRun& run : shownRuns_) {
        if (index <= run.ShownIndex)
            break;
        if (index - run.ShownIndex <= run.ExtraRows) {
            index = run.ShownIndex;
            break;
        }
        index -= run.ExtraRows;
    }
    return shown_[index];
}

int TEntryListModel::RowOfRecord(uint32_t recordIndex) const {
    return recordIndex < rowOfRecord_.size() ? rowOfRecord_[recordIndex] : -1;
}

int TEntryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows_;
}

int TEntryListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColCount;
}

QVariant TEntryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shownRows_)
        return {};
    if (role == Qt::DisplayRole)
        return ShownText(RowText(Record(index.row()), index.column()));
    if (role == Qt::TextAlignmentRole && IsNumberColumn(index.column()))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TEntryListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QVariant TEntryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(ListColumn(section).Caption);
    return {};
}

} // namespace shx
