// The JPG picture preview.
// For now an empty window; it lives for the whole run like every window.
#pragma once

#include <QDialog>

namespace shx {

class Tfrm_JPGPREVIEW : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_JPGPREVIEW(QWidget* parent = nullptr);
};

} // namespace shx
