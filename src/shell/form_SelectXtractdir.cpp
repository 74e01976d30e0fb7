/*
 * Extraction folder dialog; so far it only has a title.
 */
#include "shell/form_SelectXtractdir.h"

namespace shx {

Tfrm_selectXtractdir::Tfrm_selectXtractdir(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Tfrm_selectXtractdir"));
}

} // namespace shx
