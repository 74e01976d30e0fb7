#include "widgets/picture_windows.h"

#include <algorithm>
#include <memory>

namespace shx {

TPictureWindows::~TPictureWindows() {
    for (const QPointer<TPicturePreview>& window : extras_)
        delete window.data();
}

void TPictureWindows::AddBase(TPicturePreview& base) {
    bases_[base.Format()] = &base;
}

std::vector<TPicturePreview*> TPictureWindows::OpenWindows() const {
    std::vector<TPicturePreview*> open;
    for (const auto& [format, base] : bases_)
        if (base->isVisible())
            open.push_back(base);
    for (const QPointer<TPicturePreview>& window : extras_)
        if (window && window->isVisible())
            open.push_back(window.data());
    return open;
}

int TPictureWindows::ExtraWindows() const {
    return static_cast<int>(std::count_if(extras_.begin(), extras_.end(),
                                          [](const auto& window) { return !window.isNull(); }));
}

TPicturePreview* TPictureWindows::Showing(const TPictureKey& entry) const {
    for (TPicturePreview* window : OpenWindows())
        if (window->ShownEntry() == entry)
            return window;
    return nullptr;
}

void TPictureWindows::ForgetEntries() {
    for (const auto& [format, base] : bases_)
        base->SetShownEntry(std::nullopt);
    for (const QPointer<TPicturePreview>& window : extras_)
        if (window)
            window->SetShownEntry(std::nullopt);
}

TPicturePreview& TPictureWindows::FreeWindow(TPictureFormat format, bool& made) {
    made = false;
    TPicturePreview* base = bases_.at(format);
    if (!base->isVisible())
        return *base;
    std::erase_if(extras_, [](const auto& window) { return window.isNull(); });
    TPicturePreview* window = base->NewWindow().release();
    window->setObjectName(base->objectName());
    // Closed by any means (Return, Escape, its frame), it goes.
    QObject::connect(window, &QDialog::finished, window, &QObject::deleteLater);
    extras_.emplace_back(window);
    made = true;
    return *window;
}

TPicturePreview& TPictureWindows::Show(TPictureFormat format, const TPictureKey& entry,
                                       const std::function<void(TPicturePreview&)>& load) {
    bool made = false;
    TPicturePreview& window = FreeWindow(format, made);
    try {
        load(window);
    } catch (...) {
        if (made)
            delete &window;
        throw;
    }
    window.SetShownEntry(entry);
    window.ShowInFront();
    return window;
}

} // namespace shx
