// The program body: every window of the run, created once at start in a fixed
// order, the main window first, and destroyed in the reverse order, so the main
// window (which owns the archive readers the others borrow) goes last.
#pragma once

#include "browser/entry_viewers.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shx {

class ArchiveWindowSet;
class TForm1;
class PictureWindows;
class Tfrm_pwfedit;

class WindowSet {
public:
    WindowSet();
    ~WindowSet();
    WindowSet(const WindowSet&) = delete;
    WindowSet& operator=(const WindowSet&) = delete;

    TForm1* MainForm() const { return mainForm_; }
    // In the order of creation.
    std::vector<QWidget*> Windows() const;
    // The windows whose places and sizes are remembered between runs
    // (restored when the set is made, kept when it goes).
    std::vector<QWidget*> PlacedWindows() const;
    // The picture viewers that the browser opens, the three above among them.
    PictureWindows& Pictures() const { return *pictures_; }
    // The browsers of one archive each, opened beside the game's.
    ArchiveWindowSet& Archives() const { return *archives_; }

private:
    template <typename Window> Window* Create(const char* name);
    std::vector<std::unique_ptr<QWidget>> windows_;
    std::unique_ptr<PictureWindows> pictures_;
    std::unique_ptr<ArchiveWindowSet> archives_;
    TForm1* mainForm_ = nullptr;
};

// Makes the tool windows that mainForm reaches, and the sound collection
// viewer (if any), follow its archives: each one that is shown lists them
// anew when they open or close.
void FollowTheArchives(TForm1& mainForm, Tfrm_pwfedit* collectionViewer);

// Lists a browser row's sound collection in window, modal: the sound window
// is the browser's sibling, so the program body, which makes both, joins them.
ViewerOpener SoundCollectionViewer(Tfrm_pwfedit& window);

// The game folder that a path given on the command line stands for: a folder
// itself, or the folder of a file (a PFF archive opened from a file manager).
std::string GameFolderFromArgument(const std::string& path);

// What "shxtools --help" or "shxtools --version" prints before it ends, without
// opening any window (and without needing a display): nullopt for any other
// command line, which opens the windows.
std::optional<std::string> InformationRequested(const std::vector<std::string>& arguments);

// What "shxtools PATH..." opens: a name ending in ".pff", or a file that is
// there (a file manager hands over an archive it knows by its header), opens
// in a window of its own, unless it is one of the game's archives; the first
// other path (a folder, one of the game's archives) is the game folder the
// main window starts on.
struct StartFiles {
    std::string GameFolder;
    std::vector<std::string> Archives;
};
StartFiles StartPaths(const std::vector<std::string>& arguments);

// Shows the main window on the game folder of the arguments (else where it
// looks by itself), then each archive they name in its own window.
void StartWith(WindowSet& windows, const std::vector<std::string>& arguments);

// Creates the windows, shows them as StartWith does and runs the event loop
// until the main window closes; then destroys the windows. The result is the
// loop's.
int RunProgram(const std::vector<std::string>& arguments = {});

} // namespace shx
