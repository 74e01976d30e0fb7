#include "browser/form_pffbrowser.h"

namespace shx {

Tfrm_pffbrowser::Tfrm_pffbrowser(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Tfrm_pffbrowser"));
}

} // namespace shx
