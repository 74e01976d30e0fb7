// The folder dialog that asks where extracted entries go.
// For now an empty window; it lives for the whole run like every window.
#pragma once

#include <QDialog>

namespace shx {

class Tfrm_selectXtractdir : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_selectXtractdir(QWidget* parent = nullptr);
};

} // namespace shx
