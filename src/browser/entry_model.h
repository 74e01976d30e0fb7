// The browser's list as a Qt model: the rows of the listing in the list's
// current order, of which the filter shows a part. Sorting reorders the rows
// stably. The model keeps each row compactly, as copied from the entry table,
// and makes its record and texts when they are asked for.
//
// A header may count more records than its file holds; the reader gives zero
// records for the rest. Those rows are all equal, so the model keeps them as
// one record that stands for the whole run: a stable sort keeps equal rows in
// their order, the filter shows all of them or none, and the run stays one
// contiguous block of list rows. Memory follows the file, not its header.
#pragma once

#include "browser/entry_listing.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shx {

// One listed entry: the table record's words and stored name, copied, so the
// rows stay as they were when an archive is closed later.
struct TListRow {
    char Name[12];
    uint8_t NameLength;
    int8_t Type;    // index in ExtensionTable(), -1 for "File"
    uint8_t Source; // 0 the main archive, 1 the terrain archive
    bool Empty;     // an empty-space entry
    uint32_t Size;
    uint32_t Offset;
    int32_t Attr;
    int32_t GameAttr;
};

// The row caption: the stored name, or "<Empty space>".
std::string_view ShownName(const TListRow& row);
TviewableRec MakeRecord(const TListRow& row);

// -1 when a comes first under SortKey, +1 when b does, 0 when they are equal
// (or SortKey has no comparison). Texts compare by their unsigned bytes, the
// numbers by value; sizes and offsets as unsigned words.
int CompareRows(const std::string& SortKey, const TviewableRec& a, const TviewableRec& b);

// Whether name passes the filter text: it contains text (ASCII case ignored)
// or, when text holds "*" or "?", it matches text as a pattern over the whole
// name. An empty text passes everything. Both are Windows ANSI bytes.
bool NameMatchesFilter(std::string_view name, std::string_view text);

class TEntryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Lists every table entry of main, then of terrain (either may be null).
    void Fill(const tBASEPFFFile* main, const tBASEPFFFile* terrain);
    // Stable sort of every row, shown or not. False when SortKey has no comparison.
    bool Sort(const std::string& SortKey);
    void SetFilter(const std::string& ansiText);
    const std::string& Filter() const { return filter_; }

    // The listed records, in table order; each stands for RowsOfRecord() rows.
    const std::vector<TListRow>& Rows() const { return rows_; }
    // How many list rows a record of Rows() stands for: 1, or the length of a
    // run of zero records past an archive's stored ones.
    uint32_t RowsOfRecord(uint32_t recordIndex) const;
    // The row shown at a list position (0-based), and its record.
    const TListRow& Row(int row) const { return rows_[RecordIndex(row)]; }
    TviewableRec Record(int row) const { return MakeRecord(Row(row)); }
    // The Rows() index of the row shown at a list position, and back: the first
    // list position of that record's rows (-1: hidden).
    uint32_t RecordIndex(int row) const;
    int RowOfRecord(uint32_t recordIndex) const;
    // Calls visit(recordIndex, firstRow) for each shown record, in list order.
    template <typename Visit> void ForEachShownRecord(Visit visit) const {
        for (uint32_t record : shown_)
            visit(record, rowOfRecord_[record]);
    }
    // Every listed row, shown or not.
    int TotalRows() const { return totalRows_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // A record of rows_ that stands for more than one row.
    struct TRun {
        uint32_t Record;
        uint32_t Rows;
    };
    // A run among the shown records: its index in shown_, and the rows it
    // adds to the list beyond its first.
    struct TShownRun {
        uint32_t ShownIndex;
        uint32_t ExtraRows;
    };
    void AppendListRows(const tBASEPFFFile* reader, uint8_t source);
    void ApplyFilter();
    std::vector<TListRow> rows_;
    std::vector<TRun> runs_;           // at most one per archive
    std::vector<uint32_t> order_;      // every record, in the list's current order
    std::vector<uint32_t> shown_;      // the records the filter passes, in that order
    std::vector<TShownRun> shownRuns_; // in the order of shown_
    std::vector<int> rowOfRecord_;
    int totalRows_ = 0;
    int shownRows_ = 0;
    std::string filter_;
};

} // namespace shx
