// The rows of the terrain chooser: one per terrain descriptor, in four
// columns, with the row's preview picture from the image list.
#pragma once

#include "terrain/image_list.h"

#include <QAbstractTableModel>
#include <QPixmap>
#include <QString>

#include <string>
#include <vector>

namespace shx {

// One row of the list: the caption and three sub-items, as raw ANSI bytes.
struct TerrainRow {
    std::string Caption;
    std::string SubItems[3];
    int ImageIndex = -1; // into the image list; -1 while it has no picture
    QString Problem;     // why its picture is a placeholder; its tooltip
};

// The rows' texts in four columns; column 0 also gives the row's picture.
class TerrainListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TerrainListModel(const TImageList& images, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Clear();
    void Add(TerrainRow row);
    void RemoveFrom(int first);
    void SetImageIndex(int row, int imageIndex);
    void SetProblem(int row, const QString& problem);
    const TerrainRow& Row(int row) const { return rows_.at(static_cast<size_t>(row)); }
    int Count() const { return static_cast<int>(rows_.size()); }

private:
    bool HasPicture(const TerrainRow& row) const;
    const QPixmap& Blank() const;

    const TImageList& images_;
    std::vector<TerrainRow> rows_;
    mutable QPixmap blank_;
};

} // namespace shx
