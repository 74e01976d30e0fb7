// The TGA picture preview.
// For now an empty window; it lives for the whole run like every window.
#pragma once

#include <QDialog>

namespace shx {

class Tfrm_TGAPREVIEW : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_TGAPREVIEW(QWidget* parent = nullptr);
};

} // namespace shx
