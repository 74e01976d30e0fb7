// The browser's selection as rows and records: what the list's commands, the
// viewers and the editing commands act on.
#include "browser/entry_model.h"
#include "browser/form_pffbrowser.h"
#include "core/game.h"

#include <QItemSelectionModel>
#include <QTreeView>

#include <algorithm>

namespace shx {

std::vector<Tfrm_pffbrowser::TRowRun> Tfrm_pffbrowser::JoinedRuns(std::vector<TRowRun> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const TRowRun& a, const TRowRun& b) { return a.First < b.First; });
    std::vector<TRowRun> joined;
    for (const TRowRun& run : runs) {
        if (!joined.empty() && run.First <= joined.back().Last + 1)
            joined.back().Last = std::max(joined.back().Last, run.Last);
        else
            joined.push_back(run);
    }
    return joined;
}

std::vector<Tfrm_pffbrowser::TRowRun> Tfrm_pffbrowser::SelectedRuns() const {
    const int count = model_->rowCount();
    std::vector<TRowRun> runs;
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
    for (const TRowRun& run : SelectedRuns())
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

std::optional<Tfrm_pffbrowser::TRowTexts> Tfrm_pffbrowser::FirstSelectedRow() const {
    const int first = FirstSelected();
    if (first < 0)
        return std::nullopt;
    const TviewableRec row = model_->Record(first);
    return TRowTexts{row.Name, row.TypeName, row.SourcePFF};
}

tPFFFile* Tfrm_pffbrowser::ArchiveOfRow(int row) const {
    return GameReaders{MainArchive, TerrainArchive}.Reader(model_->Row(row).Source);
}

} // namespace shx
