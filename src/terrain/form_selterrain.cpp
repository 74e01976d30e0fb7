#include "terrain/form_selterrain.h"

namespace shx {

Tfrm_chooseterrain::Tfrm_chooseterrain(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Tfrm_chooseterrain"));
}

} // namespace shx
