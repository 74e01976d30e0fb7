#include "terrain/terrain_list.h"

#include "platform/ansi_text.h"

#include <QHeaderView>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>

namespace shx {

namespace {

constexpr int ColumnCount = 4;
constexpr int ColumnWidth = 150;

const char* const ColumnTitles[ColumnCount] = {"terrain file", "Terrainname", "Designer",
                                               "Colormap"};

QString Shown(const std::string& ansi) {
    return QString::fromStdString(AnsiToUtf8(ansi));
}

// The report style shows no pictures, though the model has them for the icons.
class TTextOnlyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->features &= ~QStyleOptionViewItem::HasDecoration;
        option->icon = QIcon();
        option->decorationSize = QSize(0, 0);
    }
};

QTreeView* MakeReport(QAbstractItemModel* model) {
    auto* report = new QTreeView;
    report->setObjectName(QStringLiteral("ListView1Report"));
    report->setModel(model);
    report->setItemDelegate(new TTextOnlyDelegate(report));
    report->setRootIsDecorated(false);
    report->setItemsExpandable(false);
    report->setUniformRowHeights(true);
    report->setAllColumnsShowFocus(true);
    report->setSortingEnabled(false);
    report->header()->setSectionsClickable(false);
    report->header()->setSectionsMovable(false);
    report->header()->setStretchLastSection(false);
    for (int column = 0; column < ColumnCount; ++column)
        report->setColumnWidth(column, ColumnWidth);
    return report;
}

QListView* MakeIcons(QAbstractItemModel* model, QSize iconSize) {
    auto* icons = new QListView;
    icons->setObjectName(QStringLiteral("ListView1Icons"));
    icons->setModel(model);
    icons->setViewMode(QListView::IconMode);
    icons->setIconSize(iconSize);
    icons->setMovement(QListView::Static);
    icons->setResizeMode(QListView::Adjust);
    icons->setWrapping(true);
    icons->setWordWrap(true);
    icons->setSpacing(4);
    // Room for the picture and two lines of caption below it.
    const int textHeight = 2 * icons->fontMetrics().lineSpacing();
    icons->setGridSize(QSize(iconSize.width() + 24, iconSize.height() + textHeight + 12));
    return icons;
}

} // namespace

// --- TImageList ------------------------------------------------------------

int TImageList::Add(const QImage& picture) {
    QImage cell = picture;
    if (cell.size() != QSize(width_, height_))
        cell = picture.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    pictures_.push_back(QPixmap::fromImage(cell));
    return Count() - 1;
}

// --- TTerrainListModel -----------------------------------------------------

TTerrainListModel::TTerrainListModel(const TImageList& images, QObject* parent)
    : QAbstractTableModel(parent), images_(images) {}

int TTerrainListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int TTerrainListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TTerrainListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count())
        return {};
    const TTerrainRow& row = Row(index.row());
    if (role == Qt::DisplayRole)
        return Shown(index.column() == 0 ? row.Caption : row.SubItems[index.column() - 1]);
    if (role == Qt::DecorationRole && index.column() == 0)
        return HasPicture(row) ? images_.Picture(row.ImageIndex) : Blank();
    return {};
}

QVariant TTerrainListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return QString::fromLatin1(ColumnTitles[section]);
    return {};
}

bool TTerrainListModel::HasPicture(const TTerrainRow& row) const {
    return row.ImageIndex >= 0 && row.ImageIndex < images_.Count();
}

// A row waiting for its picture, or without one, keeps its caption where the
// picture's would be.
const QPixmap& TTerrainListModel::Blank() const {
    if (blank_.size() != QSize(images_.Width(), images_.Height())) {
        blank_ = QPixmap(images_.Width(), images_.Height());
        blank_.fill(Qt::transparent);
    }
    return blank_;
}

void TTerrainListModel::Clear() {
    if (rows_.empty())
        return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void TTerrainListModel::Add(TTerrainRow row) {
    beginInsertRows(QModelIndex(), Count(), Count());
    rows_.push_back(std::move(row));
    endInsertRows();
}

void TTerrainListModel::RemoveFrom(int first) {
    if (first >= Count())
        return;
    beginRemoveRows(QModelIndex(), first, Count() - 1);
    rows_.resize(static_cast<size_t>(first));
    endRemoveRows();
}

void TTerrainListModel::SetImageIndex(int row, int imageIndex) {
    rows_.at(static_cast<size_t>(row)).ImageIndex = imageIndex;
    const QModelIndex cell = index(row, 0);
    emit dataChanged(cell, cell, {Qt::DecorationRole});
}

// --- TListView -------------------------------------------------------------

TListView::TListView(QAbstractItemModel* model, QSize iconSize, QWidget* parent)
    : QStackedWidget(parent), Report(MakeReport(model)), Icons(MakeIcons(model, iconSize)) {
    Report->setSelectionMode(QAbstractItemView::SingleSelection);
    Report->setSelectionBehavior(QAbstractItemView::SelectRows);
    Icons->setSelectionMode(QAbstractItemView::SingleSelection);
    QItemSelectionModel* unused = Icons->selectionModel();
    Icons->setSelectionModel(Report->selectionModel());
    delete unused;
    addWidget(Report);
    addWidget(Icons);
    SetViewStyle(vsReport);
}

void TListView::SetViewStyle(TViewStyle style) {
    const bool hadFocus = currentWidget() && currentWidget()->hasFocus();
    setCurrentWidget(style == vsIcon ? static_cast<QWidget*>(Icons) : Report);
    // A hidden view followed the shared current row without a layout of its
    // own; lay it out now and bring the current row into sight.
    QAbstractItemView* view = View();
    view->doItemsLayout();
    view->scrollToTop();
    if (view->currentIndex().isValid())
        view->scrollTo(view->currentIndex());
    if (hadFocus)
        view->setFocus();
}

TListView::TViewStyle TListView::ViewStyle() const {
    return currentWidget() == Icons ? vsIcon : vsReport;
}

QAbstractItemView* TListView::View() const {
    return ViewStyle() == vsIcon ? static_cast<QAbstractItemView*>(Icons) : Report;
}

int TListView::FirstSelectedRow() const {
    int first = -1;
    for (const QModelIndex& index : Report->selectionModel()->selectedIndexes())
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

} // namespace shx
