/*
 * Builds the PCX preview dialog; its constructor only sets the window title.
 */
#include "browser/form_PCXPREVIEW.h"

namespace shx {

Tfrm_PCXPREVIEW::Tfrm_PCXPREVIEW(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Tfrm_PCXPREVIEW"));
}

} // namespace shx
