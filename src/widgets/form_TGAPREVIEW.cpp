#include "widgets/form_TGAPREVIEW.h"

namespace shx {

Tfrm_TGAPREVIEW::Tfrm_TGAPREVIEW(QWidget* parent)
    : TPicturePreview(TPictureFormat::Targa, QStringLiteral("frm_TGAPREVIEW"), parent) {}

std::unique_ptr<TPicturePreview> Tfrm_TGAPREVIEW::NewWindow() const {
    return std::make_unique<Tfrm_TGAPREVIEW>();
}

} // namespace shx
