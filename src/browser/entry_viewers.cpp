#include "browser/entry_viewers.h"

#include "archive/unit_tPFFFile.h"
#include "platform/ansi_text.h"
#include "sound/form_PWFedit.h"
#include "sound/unit_soundthread.h"
#include "widgets/picture_preview.h"

#include <memory>

namespace shx {

TEntryViewer SoundPlayer() {
    return [](const TViewedEntry& entry) {
        if (!StartPlayback(tFilePartStream::CreateForIndex(entry.Archive, entry.Index, 0)) &&
            entry.CannotOpen)
            entry.CannotOpen("Cannot play " + AnsiToUtf8(entry.Name) +
                             ": it is not a complete WAVE sound (its header or chunks are damaged, "
                             "or it is cut short)");
    };
}

TEntryViewer PictureViewer(TPicturePreview& window) {
    return [&window](const TViewedEntry& entry) {
        // The stream is released when the window closes or the picture fails.
        const std::unique_ptr<tFilePartStream> stream =
            tFilePartStream::CreateForIndex(entry.Archive, entry.Index, 0);
        if (stream)
            window.ShowPicture(*stream, entry.Name);
    };
}

TEntryViewer SoundCollectionViewer(Tfrm_pwfedit& window) {
    return [&window](const TViewedEntry& entry) {
        window.Archive = entry.Archive;
        window.PWFName = entry.Name;
        window.PWFIndex = entry.Index;
        window.exec();
    };
}

} // namespace shx
