#include "browser/entry_model.h"

#include "platform/ansi_text.h"
#include "platform/bytes.h"

#include <algorithm>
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

bool ContainsFolded(const std::string& name, const std::string& text) {
    if (text.size() > name.size())
        return false;
    for (size_t at = 0; at + text.size() <= name.size(); ++at)
        if (SameFolded(name.data() + at, text.data(), text.size()))
            return true;
    return false;
}

// "*" stands for any run of characters, "?" for exactly one.
bool MatchesPattern(const std::string& name, const std::string& pattern) {
    size_t n = 0, p = 0;
    size_t starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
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

bool IsNumberColumn(int column) {
    return column == ColSize || column == ColAttr || column == ColGameAttr || column == ColOffset;
}

} // namespace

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

bool NameMatchesFilter(const std::string& name, const std::string& text) {
    if (text.find_first_of("*?") != std::string::npos)
        return MatchesPattern(name, text);
    return ContainsFolded(name, text);
}

void TEntryListModel::SetRows(const std::vector<TviewableRec>* rows) {
    beginResetModel();
    rows_ = rows;
    const size_t count = rows && !rows->empty() ? rows->size() - 1 : 0;
    order_.resize(count);
    std::iota(order_.begin(), order_.end(), 1u);
    ApplyFilter();
    endResetModel();
}

bool TEntryListModel::Sort(const std::string& SortKey) {
    const std::vector<TviewableRec>& rows = *rows_;
    // One comparison per key, chosen once, so the sort does not test the key
    // word for every pair.
    auto sortBy = [&](auto before) {
        beginResetModel();
        std::stable_sort(order_.begin(), order_.end(),
                         [&](uint32_t a, uint32_t b) { return before(rows[a], rows[b]); });
        ApplyFilter();
        endResetModel();
        return true;
    };
    using Rec = const TviewableRec&;
    if (!rows_)
        return false;
    if (SortKey == "Name")
        return sortBy([](Rec a, Rec b) { return a.Name < b.Name; });
    if (SortKey == "emaN")
        return sortBy([](Rec a, Rec b) { return b.Name < a.Name; });
    if (SortKey == "Size")
        return sortBy([](Rec a, Rec b) { return a.Size < b.Size; });
    if (SortKey == "eziS")
        return sortBy([](Rec a, Rec b) { return b.Size < a.Size; });
    if (SortKey == "Type")
        return sortBy([](Rec a, Rec b) { return a.TypeName < b.TypeName; });
    if (SortKey == "epyT")
        return sortBy([](Rec a, Rec b) { return b.TypeName < a.TypeName; });
    if (SortKey == "Attr")
        return sortBy([](Rec a, Rec b) { return a.Attr < b.Attr; });
    if (SortKey == "PFF")
        return sortBy([](Rec a, Rec b) { return a.SourcePFF < b.SourcePFF; });
    if (SortKey == "OFFS")
        return sortBy([](Rec a, Rec b) { return a.Offset < b.Offset; });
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
    const size_t recordCount = rows_ ? rows_->size() : 0;
    rowOfRecord_.assign(recordCount, -1);
    shown_.clear();
    shown_.reserve(order_.size());
    for (uint32_t record : order_) {
        if (filter_.empty() || NameMatchesFilter((*rows_)[record].Name, filter_)) {
            rowOfRecord_[record] = static_cast<int>(shown_.size());
            shown_.push_back(record);
        }
    }
}

int TEntryListModel::RowOfRecord(uint32_t recordIndex) const {
    return recordIndex < rowOfRecord_.size() ? rowOfRecord_[recordIndex] : -1;
}

int TEntryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int TEntryListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColCount;
}

QVariant TEntryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(shown_.size()))
        return {};
    if (role == Qt::DisplayRole)
        return ShownText(RowText(Record(index.row()), index.column()));
    if (role == Qt::TextAlignmentRole && IsNumberColumn(index.column()))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TEntryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(ListColumn(section).Caption);
    return {};
}

} // namespace shx
