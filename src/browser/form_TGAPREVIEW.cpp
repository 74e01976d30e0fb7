/*
 * Builds the TGA preview dialog; its constructor only sets the window title.
 */
#include "browser/form_TGAPREVIEW.h"

namespace shx {

Tfrm_TGAPREVIEW::Tfrm_TGAPREVIEW(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Tfrm_TGAPREVIEW"));
}

} // namespace shx
