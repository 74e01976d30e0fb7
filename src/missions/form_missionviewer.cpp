/*
 * Builds the mission viewer's main window: a menu bar with File and Mission menus, a fixed tool
 * bar with Open and Save actions, and a splitter with a two-by-two grid panel on the left and a
 * scroll area on the right. Every command and tool button is an action with an object name but no
 * connected handler, so triggering one changes nothing. All the work happens in the constructor,
 * and the window keeps no state beyond its three widget pointers.
 */
#include "missions/form_missionviewer.h"

#include <QFrame>
#include <QGridLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>

namespace shx {

namespace {

// Adds a command that does nothing, named like its designer component.
void AddCommand(QMenu* menu, const char* component, const QString& caption) {
    // The menu owns the new action and the returned pointer is dropped, so the object name is the
    // only handle left to find the command by.
    menu->addAction(caption)->setObjectName(QString::fromLatin1(component));
}

// A styled frame holding two rows by two columns of empty boxed frames; the splitter passed as
// parent owns the panel and all four cells.
QWidget* MakeGridPanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("GridPanel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    // Passing panel to the layout's constructor installs the layout on it, so the cells added
    // below are laid out inside the panel.
    auto* grid = new QGridLayout(panel);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            auto* cell = new QFrame(panel);
            cell->setFrameShape(QFrame::Box);
            grid->addWidget(cell, row, column);
        }
    return panel;
}

} // namespace

TForm2::TForm2(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Mission Viewer (edittor soon)"));
    resize(640, 480);

    QMenuBar* mainMenu = menuBar();
    mainMenu->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* file = mainMenu->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    AddCommand(file, "Openmission1", QStringLiteral("&Open mission..."));
    AddCommand(file, "Savemission1", QStringLiteral("&Save mission"));
    file->addSeparator();
    AddCommand(file, "Close1", QStringLiteral("&Close"));
    QMenu* edit = mainMenu->addMenu(QStringLiteral("&Mission"));
    edit->setObjectName(QStringLiteral("Mission1"));
    AddCommand(edit, "Addobject1", QStringLiteral("&Add object"));
    AddCommand(edit, "Deleteobject1", QStringLiteral("&Delete object"));
    AddCommand(edit, "Properties1", QStringLiteral("&Properties..."));

    // addToolBar creates the bar and docks it, and setMovable(false) keeps the user from dragging
    // it elsewhere.
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->addAction(QStringLiteral("Open"))->setObjectName(QStringLiteral("ToolButton1"));
    ToolBar1->addAction(QStringLiteral("Save"))->setObjectName(QStringLiteral("ToolButton2"));

    // Widgets created with the splitter as parent become its panes in creation order: pane 0 is
    // the grid panel and pane 1 is the scroll area.
    auto* splitter = new QSplitter(this);
    GridPanel1 = MakeGridPanel(splitter);
    ScrollBox1 = new QScrollArea(splitter);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // Only the scroll area (pane 1) grows when the window widens, and the 640-pixel initial width
    // starts split as 200 pixels for the grid and 440 for the scroll area.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 440});
    setCentralWidget(splitter);
}

} // namespace shx
