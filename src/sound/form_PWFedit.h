// The sound collection viewer.
// For now an empty window; it lives for the whole run like every window.
#pragma once

#include <QDialog>

namespace shx {

class Tfrm_pwfedit : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_pwfedit(QWidget* parent = nullptr);
};

} // namespace shx
