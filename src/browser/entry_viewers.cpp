/*
 * Builds the openers that show a listed entry: each returns a function of a ViewedEntry. The sound
 * opener plays the entry's stream and reports a failure through CannotOpen when that is set. The
 * picture opener brings forward a window already showing the same archive entry, or decodes the
 * entry into the given window or a new one.
 */
#include "browser/entry_viewers.h"

#include "archive/unit_tPFFFile.h"
#include "media/unit_soundthread.h"
#include "platform/ansi_text.h"
#include "widgets/picture_preview.h"
#include "widgets/picture_windows.h"

#include <memory>

namespace shx {

ViewerOpener SoundPlayer() {
    return [](const ViewedEntry& entry) {
        // A false return from StartPlayback gives a message only when the caller supplied
        // CannotOpen; otherwise the failure is silent.
        if (!StartPlayback(tFilePartStream::CreateForIndex(entry.Archive, entry.Index, 0)) &&
            entry.CannotOpen)
            entry.CannotOpen("Cannot play " + AnsiToUtf8(entry.Name) +
                             ": it is not a complete WAVE sound (its header or chunks are damaged, "
                             "or it is cut short)");
    };
}

ViewerOpener PictureViewer(PictureWindows& windows, PictureFormat format) {
    return [&windows, format](const ViewedEntry& entry) {
        const PictureKey key{entry.Archive, entry.Index};
        // Only without a target window is an entry already on show brought forward instead of read
        // again.
        if (!entry.Into) {
            if (PicturePreviewWindow* shown = windows.Showing(key)) {
                shown->ShowInFront();
                return;
            }
        }
        // The window keeps the decoded picture; the stream goes once it is read.
        const std::unique_ptr<tFilePartStream> stream =
            tFilePartStream::CreateForIndex(entry.Archive, entry.Index, 0);
        // No stream means nothing is shown and no message is given.
        if (!stream)
            return;
        const auto load = [&](PicturePreviewWindow& window) {
            window.LoadPicture(*stream, entry.Name, format);
            window.SetStepper(entry.Steps);
        };
        if (entry.Into) {
            load(*entry.Into);
            // The reused window is told its new key, so a later lookup finds this entry there.
            entry.Into->SetShownEntry(key);
        } else {
            windows.Show(format, key, load);
        }
    };
}

} // namespace shx
