/*
 * A top-level window (the Qt::Window flag, even with a parent) showing one group box that sits
 * eight pixels in from each edge.
 */
#include "missions/form_shxgamebinedit.h"

#include <QGroupBox>

namespace shx {

Tfrm_shxgamebinedit::Tfrm_shxgamebinedit(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("frm_shxgamebinedit"));
    resize(400, 300);
    GroupBox1 = new QGroupBox(QStringLiteral("GroupBox1"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 384, 284);
}

} // namespace shx
