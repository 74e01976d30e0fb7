#include "browser/entry_model.h"

#include "archive/unit_tPFFFile.h"
#include "browser/entry_icons.h"
#include "browser/entry_thumbnails.h"
#include "core/entry_kinds.h"
#include "platform/bytes.h"
#include "platform/qt_text.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace shx {

namespace {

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

// The place of a row's type text in the byte order of all type texts, so the
// sort by type compares two small numbers.
int TypeRank(const TListRow& row) {
    static const std::vector<int> ranks = [] {
        // Slots: 0 empty space, 1 no kind, 2.. the kinds.
        std::vector<std::string_view> texts{EmptySpaceTypeName, ListedTypeName(nullptr)};
        for (const EntryKind& kind : EntryKinds())
            texts.push_back(ListedTypeName(&kind));
        std::vector<int> made(texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            for (const std::string_view other : texts)
                made[i] += other < texts[i] ? 1 : 0;
        return made;
    }();
    return ranks[row.Empty ? 0 : static_cast<size_t>(row.Type + 2)];
}

TListRow ListRow(const tPFFfatEntry& entry, ArchiveSource source) {
    TListRow row;
    std::memcpy(row.Name, entry.Name, sizeof row.Name);
    // One pass for the length and the first dot; the type follows from the
    // name from that dot on.
    uint8_t length = 0, dot = sizeof row.Name;
    for (; length < sizeof row.Name && row.Name[length] != '\0'; ++length)
        if (row.Name[length] == '.' && dot == sizeof row.Name)
            dot = length;
    row.NameLength = length;
    row.Empty = IsEmptySpace(entry);
    row.Type = static_cast<int8_t>(row.Empty || dot == sizeof row.Name
                                       ? -1
                                       : KindIndexOfName({row.Name + dot, size_t{length} - dot}));
    row.Source = source;
    row.Size = entry.DataSize;
    row.Offset = entry.DataOffset;
    row.Attr = static_cast<int32_t>(entry.Status);
    row.GameAttr = static_cast<int32_t>(entry.GameAttr);
    return row;
}

// The caption of a table record, as ShownName gives it for its row.
std::string_view ShownName(const tPFFfatEntry& entry) {
    return IsEmptySpace(entry)
               ? std::string_view(EmptySpaceName)
               : std::string_view(entry.Name, ::strnlen(entry.Name, sizeof entry.Name));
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
                   SourceLabel(row.Source));
}

bool NameMatchesFilter(std::string_view name, std::string_view text) {
    if (text.find_first_of("*?") != std::string_view::npos)
        return MatchesPattern(name, text);
    return ContainsFolded(name, text);
}

// Records 1..Distinct one by one, then the run of zero records up to FatCount
// as one record.
void TEntryListModel::ListSource(const tBASEPFFFile* reader, ArchiveSource source) {
    TSourceTable& table = sources_[static_cast<size_t>(source)];
    table = TSourceTable{};
    table.First = recordCount_;
    if (!reader)
        return;
    const TableExtent extent = ListedExtent(*reader);
    table.Records = reader->Fat.Share();
    table.Distinct = extent.Distinct;
    recordCount_ += extent.Distinct;
    if (extent.ZeroRun > 0) {
        runs_.push_back({recordCount_, extent.ZeroRun});
        ++recordCount_;
    }
}

ArchiveSource TEntryListModel::SourceOf(uint32_t recordIndex) const {
    return recordIndex >= sources_[1].First ? ArchiveSource::Terrain : ArchiveSource::Main;
}

const tPFFfatEntry& TEntryListModel::Entry(uint32_t recordIndex) const {
    static const tPFFfatEntry zero{};
    const TSourceTable& table = sources_[static_cast<size_t>(SourceOf(recordIndex))];
    const uint32_t slot = recordIndex - table.First + 1;
    return slot <= table.Distinct ? (*table.Records)[slot] : zero;
}

std::string_view TEntryListModel::EntryName(uint32_t recordIndex) const {
    return ShownName(Entry(recordIndex));
}

TListRow TEntryListModel::RecordRow(uint32_t recordIndex) const {
    return ListRow(Entry(recordIndex), SourceOf(recordIndex));
}

TNumberSpan TEntryListModel::NumberSpan() const {
    TNumberSpan span;
    for (const TSourceTable& table : sources_)
        for (uint32_t slot = 1; slot <= table.Distinct; ++slot) {
            const tPFFfatEntry& entry = (*table.Records)[slot];
            const auto attr = static_cast<int32_t>(entry.Status);
            const auto game = static_cast<int32_t>(entry.GameAttr);
            span.MaxSize = std::max(span.MaxSize, entry.DataSize);
            span.MaxOffset = std::max(span.MaxOffset, entry.DataOffset);
            span.MinAttr = std::min(span.MinAttr, attr);
            span.MaxAttr = std::max(span.MaxAttr, attr);
            span.MinGameAttr = std::min(span.MinGameAttr, game);
            span.MaxGameAttr = std::max(span.MaxGameAttr, game);
        }
    return span;
}

void TEntryListModel::Fill(const tBASEPFFFile* main, const tBASEPFFFile* terrain) {
    beginResetModel();
    recordCount_ = 0;
    runs_.clear();
    ListSource(main, ArchiveSource::Main);
    ListSource(terrain, ArchiveSource::Terrain);
    totalRows_ = static_cast<int>(recordCount_);
    for (const TRun& run : runs_)
        totalRows_ += static_cast<int>(run.Rows - 1);
    tableOrder_ = true;
    order_.clear();
    shown_.clear();
    rowOfRecord_.clear();
    if (filter_.empty())
        Place({});
    else {
        LeaveTableOrder();
        Place(Passing());
    }
    endResetModel();
}

void TEntryListModel::LeaveTableOrder() {
    if (!tableOrder_)
        return;
    order_.resize(recordCount_);
    std::iota(order_.begin(), order_.end(), 0u);
    tableOrder_ = false;
    Place(order_);
}

// The same order as CompareColumn gives for the rows' records, on the table
// records themselves: a sort compares millions of pairs.
void TEntryListModel::SortOrder(int column, bool descending) {
    auto sortBy = [&](auto before) {
        // Downwards is the upward comparison turned round, so equal rows keep
        // their order both ways.
        if (descending)
            std::stable_sort(order_.begin(), order_.end(),
                             [&](uint32_t a, uint32_t b) { return before(b, a); });
        else
            std::stable_sort(order_.begin(), order_.end(), before);
    };
    // A word compared as As: unsigned for sizes and offsets, signed for the
    // status and game attribute words.
    auto byWord = [&](uint32_t tPFFfatEntry::*word, auto as) {
        using As = decltype(as);
        sortBy([&, word](uint32_t a, uint32_t b) {
            return static_cast<As>(Entry(a).*word) < static_cast<As>(Entry(b).*word);
        });
    };
    switch (column) {
    case ColName: {
        // The names found once per record, not twice per comparison.
        std::vector<std::string_view> names(recordCount_);
        for (uint32_t record = 0; record < recordCount_; ++record)
            names[record] = EntryName(record);
        sortBy([&](uint32_t a, uint32_t b) { return names[a] < names[b]; });
        break;
    }
    case ColSize:
        byWord(&tPFFfatEntry::DataSize, uint32_t{});
        break;
    case ColType: {
        // Ranked once per record, not once per comparison.
        std::vector<uint8_t> rank(recordCount_);
        for (uint32_t record = 0; record < recordCount_; ++record)
            rank[record] = static_cast<uint8_t>(TypeRank(RecordRow(record)));
        sortBy([&](uint32_t a, uint32_t b) { return rank[a] < rank[b]; });
        break;
    }
    case ColAttr:
        byWord(&tPFFfatEntry::Status, int32_t{});
        break;
    case ColPFF:
        sortBy([&](uint32_t a, uint32_t b) { return Label(SourceOf(a)) < Label(SourceOf(b)); });
        break;
    case ColGameAttr:
        byWord(&tPFFfatEntry::GameAttr, int32_t{});
        break;
    case ColOffset:
        byWord(&tPFFfatEntry::DataOffset, uint32_t{});
        break;
    default:
        break;
    }
}

bool TEntryListModel::Sort(std::string_view word) {
    const SortKeyInfo* key = FindSortKey(word);
    if (!key || key->Column < 0 || key->Column >= ColCount)
        return false;
    LeaveTableOrder();
    SortOrder(key->Column, key->Descending);
    // The filter passes the same records as before, now in the new order.
    std::vector<uint32_t> shown;
    shown.reserve(shown_.size());
    for (uint32_t record : order_)
        if (rowOfRecord_[record] >= 0)
            shown.push_back(record);
    MoveRows(std::move(shown));
    return true;
}

// As a proxy model filters: the rows that come into view are inserted, those
// that leave it are removed, and the rest keep their persistent indexes. The
// rows are inserted at the end and moved into place, and moved to the end
// before they are removed, so that each step is one signal whatever the
// number of rows; a selection of every row then stays a selection of every
// row that stays in view.
void TEntryListModel::SetFilter(const std::string& ansiText) {
    if (ansiText == filter_)
        return;
    LeaveTableOrder();
    filter_ = ansiText;
    std::vector<uint32_t> passing = Passing();
    std::vector<char> passes(recordCount_, 0);
    std::vector<uint32_t> added;
    for (uint32_t record : passing) {
        passes[record] = 1;
        if (rowOfRecord_[record] < 0)
            added.push_back(record);
    }
    std::vector<uint32_t> removed;
    for (uint32_t record : shown_)
        if (!passes[record])
            removed.push_back(record);
    if (added.empty() && removed.empty())
        return;

    if (!added.empty()) {
        std::vector<uint32_t> grown = shown_;
        grown.insert(grown.end(), added.begin(), added.end());
        beginInsertRows(QModelIndex(), shownRows_, shownRows_ + RowsOf(added) - 1);
        Place(std::move(grown));
        endInsertRows();
    }
    std::vector<uint32_t> arranged = passing;
    arranged.insert(arranged.end(), removed.begin(), removed.end());
    if (arranged != shown_)
        MoveRows(std::move(arranged));
    if (!removed.empty()) {
        beginRemoveRows(QModelIndex(), shownRows_ - RowsOf(removed), shownRows_ - 1);
        Place(std::move(passing));
        endRemoveRows();
    }
}

void TEntryListModel::MoveRows(std::vector<uint32_t> shown) {
    // Rows move whole, so the views need not keep an index per column.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    struct Spot {
        uint32_t Record;
        int Within; // the row's place in its record's run
        int Column;
    };
    std::vector<Spot> spots;
    spots.reserve(static_cast<size_t>(from.size()));
    for (const QModelIndex& persistent : from) {
        const uint32_t record = RecordIndex(persistent.row());
        spots.push_back({record, persistent.row() - RowOfRecord(record), persistent.column()});
    }
    Place(std::move(shown));
    QModelIndexList to;
    to.reserve(from.size());
    for (const Spot& spot : spots) {
        const int first = RowOfRecord(spot.Record);
        to.append(first < 0 ? QModelIndex() : index(first + spot.Within, spot.Column));
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::vector<uint32_t> TEntryListModel::Passing() const {
    if (filter_.empty())
        return order_;
    std::vector<uint32_t> passing;
    passing.reserve(order_.size());
    for (uint32_t record : order_)
        if (NameMatchesFilter(EntryName(record), filter_))
            passing.push_back(record);
    return passing;
}

void TEntryListModel::Place(std::vector<uint32_t> shown) {
    shownRuns_.clear();
    if (tableOrder_) {
        for (const TRun& run : runs_)
            shownRuns_.push_back({run.Record, run.Rows - 1});
        shownRows_ = totalRows_;
        return;
    }
    rowOfRecord_.assign(recordCount_, -1);
    int row = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const uint32_t record = shown[i];
        rowOfRecord_[record] = row;
        const uint32_t rows = runs_.empty() ? 1 : RowsOfRecord(record);
        if (rows > 1)
            shownRuns_.push_back({static_cast<uint32_t>(i), rows - 1});
        row += static_cast<int>(rows);
    }
    shown_ = std::move(shown);
    shownRows_ = row;
}

int TEntryListModel::RowsOf(const std::vector<uint32_t>& records) const {
    int rows = 0;
    for (uint32_t record : records)
        rows += static_cast<int>(runs_.empty() ? 1 : RowsOfRecord(record));
    return rows;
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
    return tableOrder_ ? index : shown_[index];
}

int TEntryListModel::RowOfRecord(uint32_t recordIndex) const {
    if (!tableOrder_)
        return recordIndex < rowOfRecord_.size() ? rowOfRecord_[recordIndex] : -1;
    if (recordIndex >= recordCount_)
        return -1;
    // In table order a record's row is its number plus the rows that each
    // run before it adds.
    auto row = static_cast<int64_t>(recordIndex);
    for (const TRun& run : runs_)
        if (run.Record < recordIndex)
            row += run.Rows - 1;
    return static_cast<int>(row);
}

int TEntryListModel::RowOfEntry(ArchiveSource source, uint32_t tableIndex) const {
    const size_t at = static_cast<size_t>(source);
    const uint64_t end = at + 1 < std::size(sources_) ? sources_[at + 1].First : recordCount_;
    if (tableIndex == 0 || sources_[at].First + uint64_t{tableIndex} - 1 >= end)
        return -1;
    const uint32_t record = sources_[at].First + tableIndex - 1;
    const int row = RowOfRecord(record);
    // A run of zero records is one record for many rows: not a stored entry.
    return row >= 0 && TableIndex(row) == tableIndex && SourceOf(record) == source ? row : -1;
}

uint32_t TEntryListModel::TableIndex(int row) const {
    const uint32_t record = RecordIndex(row);
    const uint32_t first = sources_[static_cast<size_t>(SourceOf(record))].First;
    return record - first + 1 + static_cast<uint32_t>(row - RowOfRecord(record));
}

const std::string& TEntryListModel::Label(ArchiveSource source) const {
    return source == ArchiveSource::Main ? mainLabel_ : terrainLabel_;
}

TviewableRec TEntryListModel::Record(int row) const {
    const TListRow listed = Row(row);
    TviewableRec record = MakeRecord(listed);
    record.Index = TableIndex(row);
    record.SourcePFF = Label(listed.Source);
    return record;
}

// A view asks for the index of every row when it lays the list out; the base
// class checks it through the virtual rowCount and columnCount each time.
QModelIndex TEntryListModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= shownRows_ || column < 0 || column >= ColCount)
        return {};
    return createIndex(row, column);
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
        return AnsiToQString(RowText(Record(index.row()), index.column()));
    if (role == Qt::DecorationRole && index.column() == ColName)
        return Decoration(index.row());
    if (role == Qt::TextAlignmentRole && IsNumberColumn(index.column()))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void TEntryListModel::ShowThumbnails(TEntryThumbnails* thumbnails) {
    if (thumbnails == thumbnails_)
        return;
    disconnect(thumbnailsReady_);
    thumbnails_ = thumbnails;
    if (!thumbnails)
        return;
    thumbnailsReady_ = connect(thumbnails, &TEntryThumbnails::Ready, this, [this](uint32_t record) {
        const int row = RowOfRecord(record);
        if (row < 0)
            return;
        const QModelIndex name = index(row, ColName);
        emit dataChanged(name, name, {Qt::DecorationRole});
    });
}

QVariant TEntryListModel::Decoration(int row) const {
    const uint32_t record = RecordIndex(row);
    const TListRow listed = RecordRow(record);
    if (thumbnails_)
        if (const std::optional<TPictureFormat> format = ThumbnailFormat(listed)) {
            const QIcon thumbnail = thumbnails_->Thumbnail(
                {record, listed.Source, TableIndex(row), listed.Offset, listed.Size, *format});
            if (!thumbnail.isNull())
                return thumbnail;
        }
    return TypeIcon(listed);
}

Qt::ItemFlags TEntryListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // An entry's row can be dragged out as a file; empty space cannot.
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return Row(index.row()).Empty ? flags : flags | Qt::ItemIsDragEnabled;
}

QVariant TEntryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(ListColumn(section).Caption);
    return {};
}

} // namespace shx
