// The picture viewer windows that a list opens without blocking itself: for
// each format the program's own window of it, and, while that one shows a
// picture, more windows of its class, each of which goes when it closes.
// An entry that a window shows already is not opened twice: that window
// comes to the front.
#pragma once

#include "widgets/picture_preview.h"

#include <QPointer>

#include <functional>
#include <map>
#include <vector>

namespace shx {

class PictureWindows {
public:
    PictureWindows() = default;
    PictureWindows(const PictureWindows&) = delete;
    PictureWindows& operator=(const PictureWindows&) = delete;
    // Closes the windows made here that are still open.
    ~PictureWindows();

    // The window of its format that is used first; it stays its owner's.
    void AddBase(PicturePreviewWindow& base);
    // The open window that shows entry; null for none.
    PicturePreviewWindow* Showing(const PictureKey& entry) const;
    // Shows the picture of entry: load puts it into the base window of
    // format while that is hidden, else into a new window of its class; the
    // window then shows in front, not blocking its opener. A new window that
    // load fails for goes again, and the error passes on.
    PicturePreviewWindow& Show(PictureFormat format, const PictureKey& entry,
                               const std::function<void(PicturePreviewWindow&)>& load);
    // The open windows, the base ones among them.
    std::vector<PicturePreviewWindow*> OpenWindows() const;
    // How many windows made here beside the base ones are still there.
    int ExtraWindows() const;
    // The archives changed: no window shows an entry that can be opened again.
    void ForgetEntries();

private:
    PicturePreviewWindow& FreeWindow(PictureFormat format, bool& made);
    std::map<PictureFormat, PicturePreviewWindow*> bases_;
    std::vector<QPointer<PicturePreviewWindow>> extras_;
};

} // namespace shx
