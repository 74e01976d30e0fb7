// Windows of one archive each: any PFF file opened (from the browser's File
// menu, the command line or a drop on the main window) or made anew shows in
// a content browser of its own, which holds its reader, lists its rows under
// the file's name and closes the file as it closes. The game's own browser
// stays the main window's.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace shx {

class Tfrm_pffbrowser;

class ArchiveWindowSet {
public:
    // equip gives each new window what the game's browser has: its viewers,
    // its about box and its extraction folder dialog.
    explicit ArchiveWindowSet(std::function<void(Tfrm_pffbrowser&)> equip);
    // Closes the windows that are still open.
    ~ArchiveWindowSet();
    ArchiveWindowSet(const ArchiveWindowSet&) = delete;
    ArchiveWindowSet& operator=(const ArchiveWindowSet&) = delete;

    // Opens the archive at path (native bytes) in a window of its own and
    // shows it; an archive that cannot be opened (missing, in use, not an
    // archive) is told in a message box (objectName "ArchiveNotOpened1")
    // over parent, and no window opens.
    Tfrm_pffbrowser* Open(const std::string& path, QWidget* parent = nullptr);
    // Asks for an archive (objectName "OpenArchiveDialog1") and opens it.
    void AskAndOpen(QWidget* parent);
    // Asks for a new archive's file name (objectName "NewArchiveDialog1",
    // ".pff" added to a name without an extension); a file already there is
    // asked about as extraction asks. Makes an empty archive there and opens
    // it; a file that cannot be written is told in a message box (objectName
    // "ArchiveNotCreated1").
    void AskAndCreate(QWidget* parent);
    // A browser's Open archive... and New archive... go here.
    void Serve(Tfrm_pffbrowser& browser);

    // The windows open now, in the order they opened.
    std::vector<Tfrm_pffbrowser*> Windows() const;

private:
    std::function<void(Tfrm_pffbrowser&)> equip_;
    std::vector<QPointer<Tfrm_pffbrowser>> windows_;
    QString lastFolder_;
};

// Whether a path names one of the game's two archives (ASCII case ignored),
// which stand for their game folder.
bool IsGameArchiveName(const std::string& path);
// Whether a path dropped on the main window or given to the program stands
// for an archive to open in a window of its own: a name ending in ".pff"
// (ASCII case ignored) that is not one of the game's archive names.
bool OpensInItsOwnWindow(const std::string& path);

} // namespace shx
