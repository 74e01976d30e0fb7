// The game-binary editor: an empty window with one group box. Nothing opens it.
#pragma once

#include <QWidget>

class QGroupBox;

namespace shx {

class Tfrm_shxgamebinedit : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_shxgamebinedit(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
};

} // namespace shx
