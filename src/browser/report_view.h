// The browser's report style: one row per entry in columns under a clickable
// header, as a details list looks. It is a table view, not a tree view: a
// tree view lays out an item for every row (about 45 bytes each, and the time
// to make them) before it paints, where a table with rows of one height
// keeps only its header's sections. The keys behave as in a list: Left and
// Right scroll, Home and End go to the first and last rows, Tab leaves the
// list, and the current cell stays in the name column, so the focus frame and
// the icon styles (which show that column) agree on the current row.
#pragma once

#include <QTableView>

namespace shx {

class ReportView : public QTableView {
public:
    explicit ReportView(QWidget* parent = nullptr);

    // The column header, as a tree view names it.
    QHeaderView* header() const { return horizontalHeader(); }

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void FitRowHeight();
    void UpdateRow(const QModelIndex& index);
};

} // namespace shx
