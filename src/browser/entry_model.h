// The browser's list as a Qt model: the row texts of the listing in the list's
// current order, of which the filter shows a part. Sorting reorders the rows
// stably; rows are always read back from their texts' records.
#pragma once

#include "browser/entry_listing.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <string>
#include <vector>

namespace shx {

// -1 when a comes first under SortKey, +1 when b does, 0 when they are equal
// (or SortKey has no comparison). Texts compare by their unsigned bytes, the
// numbers by value; sizes and offsets as unsigned words.
int CompareRows(const std::string& SortKey, const TviewableRec& a, const TviewableRec& b);

// Whether name passes the filter text: it contains text (ASCII case ignored)
// or, when text holds "*" or "?", it matches text as a pattern over the whole
// name. An empty text passes everything. Both are Windows ANSI bytes.
bool NameMatchesFilter(const std::string& name, const std::string& text);

class TEntryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Lists rows[1..] in their order; rows must outlive the model's use of it.
    void SetRows(const std::vector<TviewableRec>* rows);
    // Stable sort of every row, shown or not. False when SortKey has no comparison.
    bool Sort(const std::string& SortKey);
    void SetFilter(const std::string& ansiText);
    const std::string& Filter() const { return filter_; }

    // The record shown at a list row (0-based).
    const TviewableRec& Record(int row) const { return (*rows_)[shown_[row]]; }
    // The Rows index of the record shown at a list row, and back (-1: hidden).
    uint32_t RecordIndex(int row) const { return shown_[row]; }
    int RowOfRecord(uint32_t recordIndex) const;
    int TotalRows() const { return static_cast<int>(order_.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void ApplyFilter();
    const std::vector<TviewableRec>* rows_ = nullptr;
    std::vector<uint32_t> order_; // every record, in the list's current order
    std::vector<uint32_t> shown_; // the records the filter passes, in that order
    std::vector<int> rowOfRecord_;
    std::string filter_;
};

} // namespace shx
