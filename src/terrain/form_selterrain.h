// The terrain chooser.
// For now an empty window; it lives for the whole run like every window.
#pragma once

#include "archive/unit_tPFFFile.h"

#include <QDialog>

namespace shx {

class Tfrm_chooseterrain : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_chooseterrain(QWidget* parent = nullptr);

    // Borrowed from the main window, which sets them before each showing.
    tPFFFile* MainArchive = nullptr;
    tPFFFile* TerrainArchive = nullptr;
};

} // namespace shx
