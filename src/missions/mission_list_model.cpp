/*
 * Implements the table model behind each mission-manager list. Rows sit in a vector in display
 * order, and the four columns are drawn from raw archive bytes through AnsiToQString. Order comes
 * only from the compare function given at construction. Append adds rows at the end and re-sorts
 * them while SortByCaption holds. Sort reorders the vector and remaps the persistent indexes, so
 * views keep their selection and current row.
 */
#include "missions/mission_list_model.h"

#include "platform/qt_text.h"

#include <algorithm>
#include <iterator>
#include <numeric>

namespace shx {

MissionListModel::MissionListModel(Compare compare, QObject* parent)
    : QAbstractTableModel(parent), compare_(std::move(compare)) {}

int MissionListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has children, so any valid parent gets no rows (and,
    // below, no columns).
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int MissionListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant MissionListModel::data(const QModelIndex& index, int role) const {
    // The tooltip shows a text that the column is too narrow for.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid())
        return {};
    // The index must come from this model, because Row and Column do no range check. Columns 0 to
    // 3 pick Caption or SubItems[0] to SubItems[2], and the tooltip text is the same as the
    // display text.
    return AnsiToQString(Row(index.row()).Column(index.column()));
}

QVariant MissionListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const captions[] = {"Mission file", "Mission name", "Gametypes", "PFF"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3)
        return {};
    return QString::fromLatin1(captions[section]);
}

void MissionListModel::Clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void MissionListModel::Append(std::vector<MissionListRow> rows) {
    // The early return avoids an insert range whose last row is first minus one, which Qt does not
    // accept.
    if (rows.empty())
        return;
    const int first = rowCount();
    // Example: with 5 rows held, appending 3 announces rows 5 to 7 before they are moved in.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    std::move(rows.begin(), rows.end(), std::back_inserter(rows_));
    endInsertRows();
    if (SortByCaption)
        Sort();
}

void MissionListModel::Sort() {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Sorting a permutation of old row numbers lets newRowOf map each old row to its new one, and
    // the stable sort keeps rows the compare calls equal in their previous order. Example: order
    // {2,0,1} gives newRowOf {1,2,0}.
    std::vector<size_t> order(rows_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return compare_(rows_[a], rows_[b]) < 0; });
    std::vector<MissionListRow> sorted;
    sorted.reserve(rows_.size());
    std::vector<int> newRowOf(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(rows_[order[i]]));
        newRowOf[order[i]] = static_cast<int>(i);
    }
    rows_ = std::move(sorted);
    // Persistent indexes (the selection and the current item) must be moved between
    // layoutAboutToBeChanged and layoutChanged. Each index keeps its column and takes the row its
    // data moved to.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after << this->index(newRowOf[static_cast<size_t>(index.row())], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace shx
