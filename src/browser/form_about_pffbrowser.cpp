#include "browser/form_about_pffbrowser.h"

namespace shx {

Tfrm_about_pffbrowser::Tfrm_about_pffbrowser(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Tfrm_about_pffbrowser"));
}

} // namespace shx
