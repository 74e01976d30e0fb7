// The browser's list as a Qt model: the rows of the listing in the list's
// current order, of which the filter shows a part. Sorting reorders the rows
// stably. The model shares the readers' tables (so the rows stay as they
// were when an archive is closed or changed later) and makes a row's fields,
// record and texts when they are asked for. In table order with every row
// shown it keeps no order of its own: a listing costs nothing per row until it
// is sorted or filtered.
//
// A header may count more records than its file holds; the reader gives zero
// records for the rest. Those rows are all equal, so the model keeps them as
// one record that stands for the whole run: a stable sort keeps equal rows in
// their order, the filter shows all of them or none, and the run stays one
// contiguous block of list rows. Memory follows the file, not its header.
//
// Sorting and filtering move rows the way Qt's own proxy models do: the
// persistent indexes (the views' selection and current row among them) follow
// their records, and an index whose record the filter hides becomes invalid.
#pragma once

#include "archive/unit_tPFFFile.h"
#include "core/entry_listing.h"

#include <QAbstractTableModel>
#include <QMetaObject>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace shx {

// One listed entry: the table record's words and stored name, with what the
// list reads from them. The entry's table index is not in it: it follows
// from the row's place among its archive's rows.
class EntryThumbnails;

struct ListedRow {
    char Name[12];
    uint8_t NameLength;
    int8_t Type; // index in EntryKinds(), -1 for none
    ArchiveSource Source;
    bool Empty; // an empty-space entry
    uint32_t Size;
    uint32_t Offset;
    int32_t Attr;
    int32_t GameAttr;
};
static_assert(sizeof(ListedRow) == 32);

// The widest numbers of a listing, for the columns' widths.
struct NumberRange {
    uint32_t MaxSize = 0;
    uint32_t MaxOffset = 0;
    int32_t MinAttr = 0, MaxAttr = 0;
    int32_t MinGameAttr = 0, MaxGameAttr = 0;
};

// The row caption: the stored name, or "<Empty space>".
std::string_view ShownName(const ListedRow& row);
// The row's record, Index left 0 (the row alone does not know it).
TviewableRec MakeRecord(const ListedRow& row);

// Whether name passes the filter text: it contains text (ASCII case ignored)
// or, when text holds "*" or "?", it matches text as a pattern over the whole
// name. An empty text passes everything. Both are Windows ANSI bytes.
bool NameMatchesFilter(std::string_view name, std::string_view text);

// Whether every name that passes narrower, or any text that narrower grows
// into as a pattern, passes wider's own open form: wider as a substring, or
// wider followed by any characters as a pattern. The records that pass wider
// so are then the only ones a keystroke from wider to narrower must look at:
// a substring typed longer, a pattern typed on, a substring that becomes a
// literal part of a pattern.
bool FilterNarrows(std::string_view wider, std::string_view narrower);

class EntryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Lists every table entry of main, then of terrain (either may be null).
    void Fill(const tBASEPFFFile* main, const tBASEPFFFile* terrain);
    // The label the main archive's rows carry (Windows ANSI): "SHVG" unless
    // set; the terrain archive's rows carry "TERRAINS".
    void SetMainLabel(std::string label) { mainLabel_ = std::move(label); }
    const std::string& Label(ArchiveSource source) const;
    // Stable sort of every row, shown or not, by the sort key of word. False
    // (and nothing moves) when the word sorts nothing.
    bool Sort(std::string_view word);
    void SetFilter(const std::string& ansiText);
    const std::string& Filter() const { return filter_; }
    // The name column's decoration is the row's type icon; with thumbnails
    // set (the large icons style), a picture row shows its thumbnail from
    // there once it is made. Null: type icons only.
    void ShowThumbnails(EntryThumbnails* thumbnails);

    // The listed records, numbered in table order (main's, then terrain's);
    // each stands for RowsOfRecord() rows.
    uint32_t RecordCount() const { return recordCount_; }
    ListedRow RecordRow(uint32_t recordIndex) const;
    NumberRange NumberSpan() const;
    // How many list rows a record stands for: 1, or the length of a
    // run of zero records past an archive's stored ones.
    uint32_t RowsOfRecord(uint32_t recordIndex) const;
    // The row shown at a list position (0-based), and its record with the
    // entry's table index.
    ListedRow Row(int row) const { return RecordRow(RecordIndex(row)); }
    TviewableRec Record(int row) const;
    // The table index (from 1) of the entry shown at a list position.
    uint32_t TableIndex(int row) const;
    // The record index of the row shown at a list position, and back: the first
    // list position of that record's rows (-1: hidden).
    uint32_t RecordIndex(int row) const;
    int RowOfRecord(uint32_t recordIndex) const;
    // The list position of an archive's stored entry by its table index;
    // -1 when it is not listed or the filter hides it.
    int RowOfEntry(ArchiveSource source, uint32_t tableIndex) const;
    // Every listed row, shown or not.
    int TotalRows() const { return totalRows_; }

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // A record of rows_ that stands for more than one row.
    struct RecordRunOfSource {
        uint32_t Record;
        uint32_t Rows;
    };
    // A run among the shown records: its index in shown_, and the rows it
    // adds to the list beyond its first.
    struct ShownRun {
        uint32_t ShownIndex;
        uint32_t ExtraRows;
    };
    // One archive's shared table: its records 1..Distinct are listed one by
    // one, then a run of zero records (in runs_) as one record.
    struct SourceTable {
        std::shared_ptr<const std::vector<tPFFfatEntry>> Records;
        uint32_t First = 0; // its first record in the model's numbering
        uint32_t Distinct = 0;
    };
    void ListSource(const tBASEPFFFile* reader, ArchiveSource source);
    ArchiveSource SourceOf(uint32_t recordIndex) const;
    const tPFFfatEntry& Entry(uint32_t recordIndex) const;
    std::string_view EntryName(uint32_t recordIndex) const;
    // Sorts order_ stably by column, one of the list's columns.
    void SortOrder(int column, bool descending);
    void SortByName(bool descending);
    // Gives order_, shown_ and rowOfRecord_ the table order they stand for
    // while tableOrder_ is set.
    void LeaveTableOrder();
    // The records of order_ that the filter passes, in that order, found
    // among those of the last narrower filter where one narrows to it.
    std::vector<uint32_t> Passing();
    // The records of base (null: every record in table order) that pass text's open form
    // (candidates) and, of those, the ones that pass text itself, in base's order; a long base is
    // searched in parts side by side.
    void Search(const uint32_t* base, size_t count, const std::string& text,
                std::vector<uint32_t>& candidates, std::vector<uint32_t>& passing) const;
    // Every record in table order: the base of a search while tableOrder_ is set.
    std::vector<uint32_t> AllRecords() const;
    // Makes shown the list's rows, in that order.
    void Place(std::vector<uint32_t> shown);
    // Places shown under a layout change that carries every persistent index
    // to the same row of the same record.
    void MoveRows(std::vector<uint32_t> shown);
    int RowsOf(const std::vector<uint32_t>& records) const;
    QVariant Decoration(int row) const;

    SourceTable sources_[2];
    uint32_t recordCount_ = 0;
    std::vector<RecordRunOfSource> runs_; // at most one per archive
    // Set: every record is shown, in table order, and the three lists below
    // are empty.
    bool tableOrder_ = true;
    std::vector<uint32_t> order_;     // every record, in the list's current order
    std::vector<uint32_t> shown_;     // the records in the list, in its order
    std::vector<ShownRun> shownRuns_; // in the order of the shown records
    std::vector<int> rowOfRecord_;
    int totalRows_ = 0;
    int shownRows_ = 0;
    std::string filter_;
    // The filters typed lately, each narrower than the one before, with the
    // records in order_'s order that pass its open form; a sort or a new
    // listing forgets them.
    struct Narrowing {
        std::string Filter;
        std::vector<uint32_t> Candidates;
    };
    std::vector<Narrowing> narrowings_;
    std::vector<uint8_t> marks_; // one per record, all 0 between filters
    std::string mainLabel_ = MainSourceLabel;
    std::string terrainLabel_ = TerrainSourceLabel;
    EntryThumbnails* thumbnails_ = nullptr;
    QMetaObject::Connection thumbnailsReady_;
};

} // namespace shx
