#include "sound/form_PWFedit.h"

namespace shx {

Tfrm_pwfedit::Tfrm_pwfedit(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Tfrm_pwfedit"));
}

} // namespace shx
