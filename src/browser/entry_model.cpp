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
#include <thread>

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

bool IsFilterPattern(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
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

bool EndsFolded(std::string_view name, std::string_view text) {
    return text.size() <= name.size() &&
           SameFolded(name.data() + name.size() - text.size(), text.data(), text.size());
}

bool StartsFolded(std::string_view name, std::string_view text) {
    return text.size() <= name.size() && SameFolded(name.data(), text.data(), text.size());
}

// A filter text made ready to test millions of names: the usual patterns
// ("*.wav", "e00*", "*7*") compare their one literal part where it must stand
// instead of walking the pattern; they match exactly what NameMatchesFilter
// matches.
class NameTest {
public:
    explicit NameTest(std::string_view text) : text_(text) {
        if (!IsFilterPattern(text)) {
            how_ = How::Contains;
            return;
        }
        const size_t first = text.find_first_not_of('*');
        if (first == std::string_view::npos) {
            how_ = How::All;
            return;
        }
        const size_t last = text.find_last_not_of('*');
        const std::string_view literal = text.substr(first, last - first + 1);
        if (literal.find_first_of("*?") != std::string_view::npos)
            return; // a pattern walked in full
        text_ = literal;
        const bool open = first > 0, close = last + 1 < text.size();
        how_ = open && close ? How::Contains : open ? How::EndsWith : How::StartsWith;
    }
    bool PassesAll() const { return how_ == How::All; }
    bool operator()(std::string_view name) const {
        switch (how_) {
        case How::All:
            return true;
        case How::Contains:
            return ContainsFolded(name, text_);
        case How::EndsWith:
            return EndsFolded(name, text_);
        case How::StartsWith:
            return StartsFolded(name, text_);
        case How::Pattern:
            break;
        }
        return MatchesPattern(name, text_);
    }

private:
    enum class How : uint8_t { All, Contains, EndsWith, StartsWith, Pattern };
    How how_ = How::Pattern;
    std::string_view text_;
};

// The place of a row's type text in the byte order of all type texts, so the
// sort by type compares two small numbers.
int TypeRank(const ListedRow& row) {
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

ListedRow ListRow(const tPFFfatEntry& entry, ArchiveSource source) {
    ListedRow row;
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

std::string_view ShownName(const ListedRow& row) {
    return row.Empty ? std::string_view(EmptySpaceName)
                     : std::string_view(row.Name, row.NameLength);
}

TviewableRec MakeRecord(const ListedRow& row) {
    return MakeRow(static_cast<uint32_t>(row.Attr), row.Offset, row.Size,
                   static_cast<uint32_t>(row.GameAttr), std::string(row.Name, row.NameLength),
                   SourceLabel(row.Source));
}

bool NameMatchesFilter(std::string_view name, std::string_view text) {
    if (IsFilterPattern(text))
        return MatchesPattern(name, text);
    return ContainsFolded(name, text);
}

bool FilterNarrows(std::string_view wider, std::string_view narrower) {
    if (wider.find_first_not_of('*') == std::string_view::npos)
        return true; // passes every name
    if (IsFilterPattern(wider))
        return narrower.substr(0, wider.size()) == wider;
    if (!IsFilterPattern(narrower))
        return ContainsFolded(narrower, wider);
    // A name that a pattern matches holds each of its literal parts.
    for (size_t start = 0; start <= narrower.size();) {
        const size_t end = std::min(narrower.find_first_of("*?", start), narrower.size());
        if (ContainsFolded(narrower.substr(start, end - start), wider))
            return true;
        start = end + 1;
    }
    return false;
}

// Records 1..Distinct one by one, then the run of zero records up to FatCount
// as one record.
void EntryListModel::ListSource(const tBASEPFFFile* reader, ArchiveSource source) {
    SourceTable& table = sources_[static_cast<size_t>(source)];
    table = SourceTable{};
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

ArchiveSource EntryListModel::SourceOf(uint32_t recordIndex) const {
    return recordIndex >= sources_[1].First ? ArchiveSource::Terrain : ArchiveSource::Main;
}

const tPFFfatEntry& EntryListModel::Entry(uint32_t recordIndex) const {
    static const tPFFfatEntry zero{};
    const SourceTable& table = sources_[static_cast<size_t>(SourceOf(recordIndex))];
    const uint32_t slot = recordIndex - table.First + 1;
    return slot <= table.Distinct ? (*table.Records)[slot] : zero;
}

std::string_view EntryListModel::EntryName(uint32_t recordIndex) const {
    return ShownName(Entry(recordIndex));
}

ListedRow EntryListModel::RecordRow(uint32_t recordIndex) const {
    return ListRow(Entry(recordIndex), SourceOf(recordIndex));
}

NumberRange EntryListModel::NumberSpan() const {
    NumberRange span;
    for (const SourceTable& table : sources_)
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

void EntryListModel::Fill(const tBASEPFFFile* main, const tBASEPFFFile* terrain) {
    beginResetModel();
    recordCount_ = 0;
    runs_.clear();
    ListSource(main, ArchiveSource::Main);
    ListSource(terrain, ArchiveSource::Terrain);
    totalRows_ = static_cast<int>(recordCount_);
    for (const RecordRunOfSource& run : runs_)
        totalRows_ += static_cast<int>(run.Rows - 1);
    tableOrder_ = true;
    order_.clear();
    shown_.clear();
    rowOfRecord_.clear();
    narrowings_.clear();
    marks_.clear();
    if (filter_.empty())
        Place({});
    else {
        LeaveTableOrder();
        Place(Passing());
    }
    endResetModel();
}

void EntryListModel::LeaveTableOrder() {
    if (!tableOrder_)
        return;
    order_.resize(recordCount_);
    std::iota(order_.begin(), order_.end(), 0u);
    tableOrder_ = false;
    Place(order_);
}

// The same order as CompareColumn gives for the rows' records, on the table
// records themselves: a sort compares millions of pairs.
void EntryListModel::SortOrder(int column, bool descending) {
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
    case ColName:
        SortByName(descending);
        break;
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

namespace {

// Sorts items with before in parts side by side; returns where the parts
// begin, and the end. A list of millions of rows is sorted in a fraction of
// the time of one part.
template <typename Item, typename Before>
std::vector<size_t> SortParts(std::vector<Item>& items, Before before) {
    constexpr size_t PartItems = size_t{1} << 18;
    const size_t parts = std::clamp<size_t>(
        std::min<size_t>(items.size() / PartItems, std::thread::hardware_concurrency()), 1, 8);
    std::vector<size_t> bounds;
    for (size_t part = 0; part <= parts; ++part)
        bounds.push_back(items.size() * part / parts);
    auto sortPart = [&](size_t part) {
        std::sort(items.begin() + static_cast<ptrdiff_t>(bounds[part]),
                  items.begin() + static_cast<ptrdiff_t>(bounds[part + 1]), before);
    };
    std::vector<std::thread> helpers;
    for (size_t part = 1; part < parts; ++part)
        helpers.emplace_back(sortPart, part);
    sortPart(0);
    for (std::thread& helper : helpers)
        helper.join();
    return bounds;
}

} // namespace

// As a stable sort of the names compares them, on sixteen bytes a row: the
// first twelve bytes of each name as two numbers (names hold no NUL, so the
// zeros after a short name put it before the longer ones), its place in the
// current order breaking ties, and only names whose twelve bytes are equal
// compared in full.
void EntryListModel::SortByName(bool descending) {
    struct Keyed {
        uint64_t Head;
        uint32_t Tail;
        uint32_t Place;
    };
    static_assert(sizeof(Keyed) == 16);
    std::vector<Keyed> keyed(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) {
        const std::string_view name = EntryName(order_[i]);
        unsigned char bytes[12] = {};
        std::memcpy(bytes, name.data(), std::min(name.size(), sizeof bytes));
        uint64_t head = 0;
        for (size_t b = 0; b < 8; ++b)
            head = head << 8 | bytes[b];
        uint32_t tail = 0;
        for (size_t b = 8; b < 12; ++b)
            tail = tail << 8 | bytes[b];
        keyed[i] = {head, tail, static_cast<uint32_t>(i)};
    }
    auto before = [&](const Keyed& a, const Keyed& b) {
        if (a.Head != b.Head)
            return descending ? b.Head < a.Head : a.Head < b.Head;
        if (a.Tail != b.Tail)
            return descending ? b.Tail < a.Tail : a.Tail < b.Tail;
        const std::string_view x = EntryName(order_[a.Place]), y = EntryName(order_[b.Place]);
        if (x != y)
            return descending ? y < x : x < y;
        return a.Place < b.Place;
    };
    const std::vector<size_t> bounds = SortParts(keyed, before);
    // The parts merged straight into the new order of records: no buffer of
    // keys beside the keys.
    std::vector<size_t> next(bounds.begin(), bounds.end() - 1);
    std::vector<uint32_t> sorted(keyed.size());
    for (uint32_t& record : sorted) {
        size_t best = next.size();
        for (size_t part = 0; part < next.size(); ++part)
            if (next[part] < bounds[part + 1] &&
                (best == next.size() || before(keyed[next[part]], keyed[next[best]])))
                best = part;
        record = order_[keyed[next[best]++].Place];
    }
    order_ = std::move(sorted);
}

bool EntryListModel::Sort(std::string_view word) {
    const SortKeyInfo* key = FindSortKey(word);
    if (!key || key->Column < 0 || key->Column >= ColCount)
        return false;
    LeaveTableOrder();
    SortOrder(key->Column, key->Descending);
    narrowings_.clear(); // their records are in the old order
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
void EntryListModel::SetFilter(const std::string& ansiText) {
    if (ansiText == filter_)
        return;
    filter_ = ansiText;
    std::vector<uint32_t> passing = Passing();
    // A filter that passes every row of the table as it is listed changes
    // nothing.
    if (tableOrder_ && passing.size() == recordCount_)
        return;
    LeaveTableOrder();
    // Marked and unmarked again record by record: a keystroke that narrows
    // the list costs what it looks at, not the whole listing.
    marks_.resize(recordCount_, 0);
    std::vector<uint32_t> added;
    for (uint32_t record : passing) {
        marks_[record] = 1;
        if (rowOfRecord_[record] < 0)
            added.push_back(record);
    }
    std::vector<uint32_t> removed;
    for (uint32_t record : shown_)
        if (!marks_[record])
            removed.push_back(record);
    for (uint32_t record : passing)
        marks_[record] = 0;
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

void EntryListModel::MoveRows(std::vector<uint32_t> shown) {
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

std::vector<uint32_t> EntryListModel::Passing() {
    if (filter_.empty()) {
        narrowings_.clear();
        return tableOrder_ ? AllRecords() : order_;
    }
    while (!narrowings_.empty() && !FilterNarrows(narrowings_.back().Filter, filter_))
        narrowings_.pop_back();
    std::vector<uint32_t> candidates, passing;
    if (!narrowings_.empty()) {
        const std::vector<uint32_t>& known = narrowings_.back().Candidates;
        Search(known.data(), known.size(), filter_, candidates, passing);
        // Back to a filter typed before: its candidates are those it keeps.
        if (narrowings_.back().Filter == filter_)
            return passing;
    } else if (tableOrder_) {
        Search(nullptr, recordCount_, filter_, candidates, passing);
    } else {
        Search(order_.data(), order_.size(), filter_, candidates, passing);
    }
    narrowings_.push_back({filter_, std::move(candidates)});
    // The widest filters go first when the kept records pass a few times the
    // listing's count.
    size_t kept = 0;
    for (const Narrowing& narrowing : narrowings_)
        kept += narrowing.Candidates.size();
    while (narrowings_.size() > 1 && kept > 3 * size_t{recordCount_}) {
        kept -= narrowings_.front().Candidates.size();
        narrowings_.erase(narrowings_.begin());
    }
    return passing;
}

std::vector<uint32_t> EntryListModel::AllRecords() const {
    std::vector<uint32_t> all(recordCount_);
    std::iota(all.begin(), all.end(), 0u);
    return all;
}

void EntryListModel::Search(const uint32_t* base, size_t count, const std::string& text,
                            std::vector<uint32_t>& candidates,
                            std::vector<uint32_t>& passing) const {
    // A pattern's open form matches what it matches and any continuation.
    const bool pattern = IsFilterPattern(text);
    const std::string openText = pattern && text.back() != '*' ? text + '*' : text;
    const NameTest open(openText), passes(text);
    const bool same = openText == text;
    auto recordAt = [base](size_t i) { return base ? base[i] : static_cast<uint32_t>(i); };
    if (open.PassesAll()) {
        candidates.resize(count);
        for (size_t i = 0; i < count; ++i)
            candidates[i] = recordAt(i);
        passing = candidates;
        return;
    }
    auto searchPart = [&](size_t begin, size_t end, std::vector<uint32_t>& found,
                          std::vector<uint32_t>& passed) {
        for (size_t i = begin; i < end; ++i) {
            const uint32_t record = recordAt(i);
            const std::string_view name = EntryName(record);
            if (!open(name))
                continue;
            found.push_back(record);
            if (!same && passes(name))
                passed.push_back(record);
        }
    };
    // Parts of at least 256 Ki records, at most one for each of 8 processors.
    constexpr size_t PartRecords = size_t{1} << 18;
    const size_t parts = std::clamp<size_t>(
        std::min<size_t>(count / PartRecords, std::thread::hardware_concurrency()), 1, 8);
    std::vector<std::vector<uint32_t>> found(parts), passed(parts);
    std::vector<std::thread> helpers;
    const size_t step = (count + parts - 1) / parts;
    for (size_t part = 1; part < parts; ++part)
        helpers.emplace_back([&, part] {
            searchPart(std::min(part * step, count), std::min((part + 1) * step, count),
                       found[part], passed[part]);
        });
    searchPart(0, std::min(step, count), found[0], passed[0]);
    for (std::thread& helper : helpers)
        helper.join();
    auto joined = [](std::vector<std::vector<uint32_t>>& pieces) {
        if (pieces.size() == 1)
            return std::move(pieces[0]);
        size_t total = 0;
        for (const std::vector<uint32_t>& piece : pieces)
            total += piece.size();
        std::vector<uint32_t> whole;
        whole.reserve(total);
        for (const std::vector<uint32_t>& piece : pieces)
            whole.insert(whole.end(), piece.begin(), piece.end());
        return whole;
    };
    candidates = joined(found);
    passing = same ? candidates : joined(passed);
}

void EntryListModel::Place(std::vector<uint32_t> shown) {
    shownRuns_.clear();
    if (tableOrder_) {
        for (const RecordRunOfSource& run : runs_)
            shownRuns_.push_back({run.Record, run.Rows - 1});
        shownRows_ = totalRows_;
        return;
    }
    // Only the rows that were shown need forgetting.
    if (rowOfRecord_.size() != recordCount_)
        rowOfRecord_.assign(recordCount_, -1);
    else
        for (uint32_t record : shown_)
            rowOfRecord_[record] = -1;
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

int EntryListModel::RowsOf(const std::vector<uint32_t>& records) const {
    int rows = 0;
    for (uint32_t record : records)
        rows += static_cast<int>(runs_.empty() ? 1 : RowsOfRecord(record));
    return rows;
}

uint32_t EntryListModel::RowsOfRecord(uint32_t recordIndex) const {
    for (const RecordRunOfSource& run : runs_)
        if (run.Record == recordIndex)
            return run.Rows;
    return 1;
}

uint32_t EntryListModel::RecordIndex(int row) const {
    // Before a run the list position is the index in shown_; inside one it is
    // the run's record; past one it is that many rows further on.
    auto index = static_cast<uint32_t>(row);
    for (const ShownRun& run : shownRuns_) {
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

int EntryListModel::RowOfRecord(uint32_t recordIndex) const {
    if (!tableOrder_)
        return recordIndex < rowOfRecord_.size() ? rowOfRecord_[recordIndex] : -1;
    if (recordIndex >= recordCount_)
        return -1;
    // In table order a record's row is its number plus the rows that each
    // run before it adds.
    auto row = static_cast<int64_t>(recordIndex);
    for (const RecordRunOfSource& run : runs_)
        if (run.Record < recordIndex)
            row += run.Rows - 1;
    return static_cast<int>(row);
}

int EntryListModel::RowOfEntry(ArchiveSource source, uint32_t tableIndex) const {
    const size_t at = static_cast<size_t>(source);
    const uint64_t end = at + 1 < std::size(sources_) ? sources_[at + 1].First : recordCount_;
    if (tableIndex == 0 || sources_[at].First + uint64_t{tableIndex} - 1 >= end)
        return -1;
    const uint32_t record = sources_[at].First + tableIndex - 1;
    const int row = RowOfRecord(record);
    // A run of zero records is one record for many rows: not a stored entry.
    return row >= 0 && TableIndex(row) == tableIndex && SourceOf(record) == source ? row : -1;
}

uint32_t EntryListModel::TableIndex(int row) const {
    const uint32_t record = RecordIndex(row);
    const uint32_t first = sources_[static_cast<size_t>(SourceOf(record))].First;
    return record - first + 1 + static_cast<uint32_t>(row - RowOfRecord(record));
}

const std::string& EntryListModel::Label(ArchiveSource source) const {
    return source == ArchiveSource::Main ? mainLabel_ : terrainLabel_;
}

TviewableRec EntryListModel::Record(int row) const {
    const ListedRow listed = Row(row);
    TviewableRec record = MakeRecord(listed);
    record.Index = TableIndex(row);
    record.SourcePFF = Label(listed.Source);
    return record;
}

// A view asks for the index of every row when it lays the list out; the base
// class checks it through the virtual rowCount and columnCount each time.
QModelIndex EntryListModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= shownRows_ || column < 0 || column >= ColCount)
        return {};
    return createIndex(row, column);
}

int EntryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows_;
}

int EntryListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColCount;
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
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

void EntryListModel::ShowThumbnails(EntryThumbnails* thumbnails) {
    if (thumbnails == thumbnails_)
        return;
    disconnect(thumbnailsReady_);
    thumbnails_ = thumbnails;
    if (!thumbnails)
        return;
    thumbnailsReady_ = connect(thumbnails, &EntryThumbnails::Ready, this, [this](uint32_t record) {
        const int row = RowOfRecord(record);
        if (row < 0)
            return;
        const QModelIndex name = index(row, ColName);
        emit dataChanged(name, name, {Qt::DecorationRole});
    });
}

QVariant EntryListModel::Decoration(int row) const {
    const uint32_t record = RecordIndex(row);
    const ListedRow listed = RecordRow(record);
    if (thumbnails_)
        if (const std::optional<PictureFormat> format = ThumbnailFormat(listed)) {
            const QIcon thumbnail = thumbnails_->Thumbnail(
                {record, listed.Source, TableIndex(row), listed.Offset, listed.Size, *format});
            if (!thumbnail.isNull())
                return thumbnail;
        }
    return TypeIcon(listed);
}

Qt::ItemFlags EntryListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // An entry's row can be dragged out as a file; empty space cannot.
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return Row(index.row()).Empty ? flags : flags | Qt::ItemIsDragEnabled;
}

QVariant EntryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(ListColumn(section).Caption);
    return {};
}

} // namespace shx
