// The content browser's about box.
// For now an empty window; it lives for the whole run like every window.
#pragma once

#include <QDialog>

namespace shx {

class Tfrm_about_pffbrowser : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_about_pffbrowser(QWidget* parent = nullptr);
};

} // namespace shx
