#include "terrain/terrain_list.h"

#include <QHeaderView>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>

namespace shx {

namespace {

constexpr int ColumnWidth = 150;

// The report style shows no pictures, though the model has them for the icons.
class TextOnlyDelegate : public QStyledItemDelegate {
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
    report->setItemDelegate(new TextOnlyDelegate(report));
    report->setRootIsDecorated(false);
    report->setItemsExpandable(false);
    report->setUniformRowHeights(true);
    report->setAllColumnsShowFocus(true);
    report->setSortingEnabled(false);
    report->header()->setSectionsClickable(false);
    report->header()->setSectionsMovable(false);
    report->header()->setStretchLastSection(false);
    for (int column = 0; column < model->columnCount(); ++column)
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
    // Room for the picture and two lines of caption below it, as wide as the
    // widest name a terrain file has (eight and three letters) in the font
    // of the day.
    const QFontMetrics metrics = icons->fontMetrics();
    const int textHeight = 2 * metrics.lineSpacing();
    const int nameWidth = metrics.horizontalAdvance(QStringLiteral("MMMMMMMM.MMM")) + 8;
    icons->setGridSize(
        QSize(std::max(iconSize.width() + 24, nameWidth), iconSize.height() + textHeight + 12));
    return icons;
}

} // namespace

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
