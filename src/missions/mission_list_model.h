// The rows of one list of the mission manager, held as texts and sorted only
// when the window asks.
#pragma once

#include <QAbstractTableModel>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shx {

// One row of either list: the four column texts as raw archive bytes, and
// the mission's own record in the archive that listed it.
struct MissionListRow {
    std::string Caption;                 // "Mission file": the entry's name
    std::array<std::string, 3> SubItems; // "Mission name", "Gametypes", "PFF"
    uint32_t EntryIndex = 0;             // table index in the archive that listed it

    // The text of column 0 to 3.
    const std::string& Column(int column) const {
        return column == 0 ? Caption : SubItems[static_cast<size_t>(column - 1)];
    }
};

class MissionListModel : public QAbstractTableModel {
public:
    using Compare = std::function<int(const MissionListRow&, const MissionListRow&)>;

    MissionListModel(Compare compare, QObject* parent = nullptr);

    // The lists' setting at creation: re-sort by the compare handler whenever
    // rows come in. The first header click switches it off for good.
    bool SortByCaption = true;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const MissionListRow& Row(int row) const { return rows_[static_cast<size_t>(row)]; }

    void Clear();
    void Append(std::vector<MissionListRow> rows);
    // Sorts the whole list through the compare handler; selected rows stay selected.
    void Sort();

private:
    Compare compare_;
    std::vector<MissionListRow> rows_;
};

} // namespace shx
