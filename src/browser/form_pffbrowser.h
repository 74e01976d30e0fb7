// The content browser: every entry of both archives in one list.
// For now an empty window; it lives for the whole run like every window.
#pragma once

#include "archive/unit_tPFFFile.h"

#include <QMainWindow>

namespace shx {

class Tfrm_pffbrowser : public QMainWindow {
    Q_OBJECT
public:
    explicit Tfrm_pffbrowser(QWidget* parent = nullptr);

    // Borrowed from the main window, which sets them before each showing.
    tPFFFile* MainArchive = nullptr;
    tPFFFile* TerrainArchive = nullptr;
};

} // namespace shx
