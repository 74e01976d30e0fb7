// The main window: owns the two archive readers for the whole run, finds the
// game folder and opens both archives when first shown, shows whether each is
// open, and lends the readers to the tool windows its menu opens.
#pragma once

#include "archive/unit_tPFFFile.h"

#include <QList>
#include <QMainWindow>

#include <memory>
#include <string>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;

namespace shx {

class TfrmSelectshxdir;
class Tfrm_pffbrowser;
class Tfrm_chooseterrain;
class Tfrm_missionmanager;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The game folder found at start or picked by the user (native path
    // bytes); empty when the archives came from the current folder.
    std::string GameFolder;
    // A game folder given on the command line; when set, the first showing
    // opens the archives there instead of looking for them.
    std::string StartFolder;
    std::unique_ptr<tPFFFile> MainArchive;
    std::unique_ptr<tPFFFile> TerrainArchive;

    // The windows the menu reaches; set by the program body once they exist.
    TfrmSelectshxdir* frmSelectshxdir = nullptr;
    Tfrm_pffbrowser* frm_pffbrowser = nullptr;
    Tfrm_chooseterrain* frm_chooseterrain = nullptr;
    Tfrm_missionmanager* frm_missionmanager = nullptr;

    QFrame* Panel1;
    QFrame* Panel2;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4; // main archive status
    QLabel* Label5; // terrain archive status
    QLabel* Label6; // game folder
    // Beside each status, why it reads as it does ("— not found"); empty
    // for an archive that is open for writing. The status's tooltip says the same.
    QLabel* MainReason1;
    QLabel* TerrainReason1;
    QPlainTextEdit* Memo1;

    QMenu* File1;
    QMenu* Edit1;
    QMenu* Mission1;
    QMenu* Information1;
    QAction* FindSHXDirectory1;
    // Any PFF archive, or a new one, in a content browser window of its own.
    QAction* OpenArchive1;
    QAction* NewArchive1;
    // The recent game folders, most recent first ("RecentFolder1" ...); the
    // unused ones hidden, a folder that is gone shown disabled.
    QList<QAction*> RecentFolders1;
    QAction* Closeallfiles1;
    QAction* Closefiles1;
    QAction* Editwebnames1;
    QAction* MissionBrowser1;
    QAction* DeActivatemissions1;
    QAction* Browselandscapes1;
    QAction* BrowsePFFcontents1;

    void FormCreate();
    void FormDestroy();
    void FormShow();
    void FindSHXDirectory1Click();
    void Closefiles1Click();
    void Closeallfiles1Click();
    void BrowsePFFcontents1Click();
    void Browselandscapes1Click();
    void DeActivatemissions1Click();

    // Opens the archives of another game folder, closing those that are open
    // first; the folder joins the recent ones when an archive opens. As "Find
    // SHVG Directory" does after its picker, a recent folder's item, and a
    // folder (or an archive in it) dropped on the window.
    void OpenGameFolder(const std::string& folder);

    // Whether either archive is open (holds entries).
    bool ArchivesOpen() const;

signals:
    // The window was closed: the run ends.
    void Closed();
    // The archives were opened or closed: every tool window that shows their
    // contents lists them again (or empties itself).
    void ArchivesChanged();
    // A PFF file other than the game's archives was dropped on the window:
    // it opens in a window of its own.
    void ArchiveDropped(const QString& path);
    // General > Open archive... and New archive...: the program body asks for
    // the file and opens it in a window of its own.
    void OpenArchiveAsked();
    void NewArchiveAsked();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildPanels();
    void BuildMenu();
    void FitAboutText();
    void OpenArchives(const std::string& mainPath, const std::string& terrainPath);
    void OpenArchive(tPFFFile& archive, const std::string& path, QLabel* status);
    // Shows why a status reads as it does, beside it and as its tooltip.
    void ShowReason(QLabel* status, const QString& why);
    void ReleaseArchivesWithoutEntries();
    void ShowFindState();
    void ArchivesOpenedOrClosed();
    void BuildRecentFolders();
    void ShowRecentFolders();
    void NoteRecentFolder();
};

} // namespace shx
