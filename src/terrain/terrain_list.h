// The parts of the terrain chooser's list: the preview pictures, the rows,
// and the list control that shows them as a detail report or as large icons.
#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <QStackedWidget>

#include <string>
#include <vector>

class QAbstractItemView;
class QListView;
class QTreeView;

namespace shx {

// Pictures of one cell size, without masks. A picture of another size is
// scaled to the cell without smoothing, so each of its pixels stays a block.
class TImageList {
public:
    TImageList(int width, int height) : width_(width), height_(height) {}

    // The index of the new picture: the number of pictures minus one.
    int Add(const QImage& picture);
    void Clear() { pictures_.clear(); }
    int Count() const { return static_cast<int>(pictures_.size()); }
    const QPixmap& Picture(int index) const { return pictures_.at(static_cast<size_t>(index)); }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_;
    int height_;
    std::vector<QPixmap> pictures_;
};

// One row of the list: the caption and three sub-items, as raw ANSI bytes.
struct TTerrainRow {
    std::string Caption;
    std::string SubItems[3];
    int ImageIndex = -1; // into the image list; -1 while it has no picture
};

// The rows' texts in four columns; column 0 also gives the row's picture.
class TTerrainListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TTerrainListModel(const TImageList& images, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Clear();
    void Add(TTerrainRow row);
    void RemoveFrom(int first);
    void SetImageIndex(int row, int imageIndex);
    const TTerrainRow& Row(int row) const { return rows_.at(static_cast<size_t>(row)); }
    int Count() const { return static_cast<int>(rows_.size()); }

private:
    bool HasPicture(const TTerrainRow& row) const;
    const QPixmap& Blank() const;

    const TImageList& images_;
    std::vector<TTerrainRow> rows_;
    mutable QPixmap blank_;
};

// A list control whose style switches between a report of columns without
// pictures and large icons arranged automatically. Both views show one model
// and share one selection.
class TListView : public QStackedWidget {
    Q_OBJECT
public:
    enum TViewStyle { vsIcon, vsReport };

    TListView(QAbstractItemModel* model, QSize iconSize, QWidget* parent = nullptr);

    void SetViewStyle(TViewStyle style);
    TViewStyle ViewStyle() const;
    // The view of the current style.
    QAbstractItemView* View() const;
    // The first selected row in list order, or -1.
    int FirstSelectedRow() const;

    QTreeView* Report;
    QListView* Icons;
};

} // namespace shx
