/*
 * Builds the JPG preview dialog; its constructor only sets the window title.
 */
#include "browser/form_jpgpreview.h"

namespace shx {

Tfrm_JPGPREVIEW::Tfrm_JPGPREVIEW(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Tfrm_JPGPREVIEW"));
}

} // namespace shx
