// The TGA picture preview: shows a TGA picture of an entry, scaled from 10 % to
// 400 %. Created at start, it lives for the whole run; more windows of its
// class show more pictures at once, each for as long as it is open.
#pragma once

#include "widgets/picture_preview.h"

namespace shx {

class Tfrm_TGAPREVIEW : public PicturePreviewWindow {
    Q_OBJECT
public:
    explicit Tfrm_TGAPREVIEW(QWidget* parent = nullptr);
    std::unique_ptr<PicturePreviewWindow> NewWindow() const override;
};

} // namespace shx
