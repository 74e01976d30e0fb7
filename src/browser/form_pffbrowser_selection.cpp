// The browser's selection as rows and records: what the list's commands, the
// viewers and the editing commands act on; and the commands on the rows.
#include "browser/entry_model.h"
#include "browser/form_pffbrowser.h"
#include "core/game.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QStackedWidget>

#include <algorithm>

namespace shx {

// The keys of a command on the rows act where the rows are: the find line
// keeps Ins, Del, Enter and Ctrl+C for its text.
QAction* Tfrm_pffbrowser::RowsCommand(const char* name, const QString& caption,
                                      const QKeySequence& shortcut) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    views_->addAction(action);
    return action;
}

std::vector<Tfrm_pffbrowser::RowRun> Tfrm_pffbrowser::JoinedRuns(std::vector<RowRun> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const RowRun& a, const RowRun& b) { return a.First < b.First; });
    std::vector<RowRun> joined;
    for (const RowRun& run : runs) {
        if (!joined.empty() && run.First <= joined.back().Last + 1)
            joined.back().Last = std::max(joined.back().Last, run.Last);
        else
            joined.push_back(run);
    }
    return joined;
}

std::vector<Tfrm_pffbrowser::RowRun> Tfrm_pffbrowser::SelectedRuns() const {
    const int count = model_->rowCount();
    std::vector<RowRun> runs;
    for (const QItemSelectionRange& range : ListView1->selectionModel()->selection()) {
        const int first = std::max(range.top(), 0);
        const int last = std::min(range.bottom(), count - 1);
        if (range.isValid() && first <= last)
            runs.push_back({first, last});
    }
    return JoinedRuns(std::move(runs));
}

std::vector<int> Tfrm_pffbrowser::SelectedRows() const {
    std::vector<int> rows;
    for (const RowRun& run : SelectedRuns())
        for (int row = run.First; row <= run.Last; ++row)
            rows.push_back(row);
    return rows;
}

int Tfrm_pffbrowser::FirstSelected() const {
    int first = -1;
    for (const QItemSelectionRange& range : ListView1->selectionModel()->selection())
        if (range.isValid() && (first < 0 || range.top() < first))
            first = range.top();
    return first;
}

int Tfrm_pffbrowser::RowToOpen() const {
    const int first = FirstSelected();
    if (first >= 0)
        return first;
    const QModelIndex current = ListView1->currentIndex();
    return current.isValid() ? current.row() : -1;
}

std::optional<Tfrm_pffbrowser::RowTexts> Tfrm_pffbrowser::FirstSelectedRow() const {
    const int first = FirstSelected();
    if (first < 0)
        return std::nullopt;
    const TviewableRec row = model_->Record(first);
    return RowTexts{row.Name, row.TypeName, row.SourcePFF};
}

// Each selected row is its own record; the selected rows of a run of zero
// records are one choice of that many records.
std::vector<EntryRef> Tfrm_pffbrowser::SelectedEntryRefs() const {
    std::vector<EntryRef> entries;
    for (const RowRun& run : SelectedRuns())
        for (int row = run.First; row <= run.Last;) {
            const uint32_t record = model_->RecordIndex(row);
            const int end = std::min(model_->RowOfRecord(record) +
                                         static_cast<int>(model_->RowsOfRecord(record)),
                                     run.Last + 1);
            const tPFFFile* archive = ArchiveOfRow(row);
            const uint32_t index = model_->TableIndex(row);
            // An archive closed since the listing no longer holds the row's
            // record: nothing is written for it.
            if (archive && index <= archive->FatCount)
                entries.push_back(
                    {archive, index,
                     std::min(static_cast<uint32_t>(end - row), archive->FatCount - index + 1)});
            row = end;
        }
    return entries;
}

tPFFFile* Tfrm_pffbrowser::ArchiveOfRow(int row) const {
    return GameReaders{MainArchive, TerrainArchive}.Reader(model_->Row(row).Source);
}

} // namespace shx
