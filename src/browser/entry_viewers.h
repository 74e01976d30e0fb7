// The viewers a browser row opens: each takes the row's own entry, by its
// table index in its archive (so two rows of one name show two entries),
// and shows, plays or lists it. The program body registers one for each
// viewer key of the kinds table (core/entry_kinds.h) where it makes the
// viewer's window.
#pragma once

#include "widgets/picture_preview.h"

#include <cstdint>
#include <functional>
#include <string>

namespace shx {

class PictureWindows;
class tPFFFile;

// The entry a viewer opens: the reader of its archive, its table index there
// and its stored name. A picture viewer also takes where its window's Page
// Down and Page Up go, and, for such a step, the window to show it in.
struct ViewedEntry {
    tPFFFile* Archive;
    uint32_t Index;
    std::string Name;
    // Tells the user why the entry could not be shown or played (UTF-8);
    // may be empty.
    std::function<void(const std::string& why)> CannotOpen = {};
    PictureStepper Steps = {};
    PicturePreviewWindow* Into = nullptr;
};

using ViewerOpener = std::function<void(const ViewedEntry&)>;

// Plays a WAVE entry through the program's sound output; one that is no
// playable WAVE image is told of through CannotOpen.
ViewerOpener SoundPlayer();
// Shows a picture entry of format in one of windows, without blocking the
// list; an entry that a window shows already brings that window to the front.
ViewerOpener PictureViewer(PictureWindows& windows, PictureFormat format);

} // namespace shx
