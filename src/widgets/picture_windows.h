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

class TPictureWindows {
public:
    TPictureWindows() = default;
    TPictureWindows(const TPictureWindows&) = delete;
    TPictureWindows& operator=(const TPictureWindows&) = delete;
    // Closes the windows made here that are still open.
    ~TPictureWindows();

    // The window of its format that is used first; it stays its owner's.
    void AddBase(TPicturePreview& base);
    // The open window that shows entry; null for none.
    TPicturePreview* Showing(const TPictureKey& entry) const;
    // Shows the picture of entry: load puts it into the base window of
    // format while that is hidden, else into a new window of its class; the
    // window then shows in front, not blocking its opener. A new window that
    // load fails for goes again, and the error passes on.
    TPicturePreview& Show(TPictureFormat format, const TPictureKey& entry,
                          const std::function<void(TPicturePreview&)>& load);
    // The open windows, the base ones among them.
    std::vector<TPicturePreview*> OpenWindows() const;
    // How many windows made here beside the base ones are still there.
    int ExtraWindows() const;
    // The archives changed: no window shows an entry that can be opened again.
    void ForgetEntries();

private:
    TPicturePreview& FreeWindow(TPictureFormat format, bool& made);
    std::map<TPictureFormat, TPicturePreview*> bases_;
    std::vector<QPointer<TPicturePreview>> extras_;
};

} // namespace shx
