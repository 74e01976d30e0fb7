// The mission viewer: its layout only (a grid panel, a tool bar, a scroll area
// and a menu of mission-editing commands). None of the commands does anything
// and nothing opens the window.
#pragma once

#include <QMainWindow>

class QAction;
class QScrollArea;
class QToolBar;

namespace shx {

class TForm2 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    QWidget* GridPanel1;
    QToolBar* ToolBar1;
    QScrollArea* ScrollBox1;
};

} // namespace shx
