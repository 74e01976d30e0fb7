// The content browser: every entry of both archives in one list, sortable by
// its columns, shown in report, list or icon style, with selection commands,
// a name filter and extraction of the selected entries to a folder; files
// are added as entries (also by dropping them on the list), an entry's bytes
// replaced, an entry renamed or entries deleted, each as one change of its
// archive; an archive is compacted, and its unused bytes offered back once
// they pass a tenth of its file.
//
// The list is rebuilt each time the window goes from hidden to shown, when the
// main window opens or closes the archives meanwhile, and by "Refresh".
#pragma once

#include "archive/unit_tPFFFile.h"
#include "browser/entry_viewers.h"
#include "browser/report_view.h"
#include "core/archive_edit.h"
#include "core/entry_kinds.h"
#include "core/entry_listing.h"
#include "core/extraction.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractItemView;
class QAction;
class QDropEvent;
class QKeySequence;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QMimeData;
class QPushButton;
class QModelIndex;
class QStackedWidget;
class QStatusBar;
class QTemporaryDir;
class QWidget;

namespace shx {

class EntryListModel;
class EntryThumbnails;
class Tfrm_about_pffbrowser;
class Tfrm_selectXtractdir;
class ExistingFileQuestion;

class Tfrm_pffbrowser : public QMainWindow {
    Q_OBJECT
public:
    explicit Tfrm_pffbrowser(QWidget* parent = nullptr);
    ~Tfrm_pffbrowser() override;

    // Borrowed from the main window, which sets them before each showing;
    // in a window of one archive, its own reader and null.
    tPFFFile* MainArchive = nullptr;
    tPFFFile* TerrainArchive = nullptr;
    // The label the main archive's rows carry (Windows ANSI): "SHVG" in the
    // game's browser, the archive's file name in a window of its own.
    std::string MainLabel = MainSourceLabel;
    // Makes this a window of one archive, opened already: it holds the
    // reader as its main archive, lists it under label, and closes it as
    // the window closes.
    void HoldArchive(std::unique_ptr<tPFFFile> archive, const std::string& label);
    bool HoldsArchive() const { return held_ != nullptr; }
    // The extraction folder dialog; set by the program body.
    Tfrm_selectXtractdir* frm_selectXtractdir = nullptr;
    // The about box; set by the program body.
    Tfrm_about_pffbrowser* frm_about_pffbrowser = nullptr;
    // The viewer that opens the rows of the kinds with this viewer key, in
    // place of any before it; registered by the program body where it makes
    // the viewer's window. A row whose kind's viewer is not registered has
    // no viewer here: Open hands it to the desktop, if anything.
    void RegisterViewer(EntryViewer key, ViewerOpener open);

    // "None" after each listing, else the key word of the last key command.
    std::string SortKey = "None";
    // The record of a list row (0-based, in the current order, shown rows only).
    TviewableRec Record(int row) const;

    // The texts of a list row, as the viewers read them back.
    struct RowTexts {
        std::string Name; // the row caption: the stored name, Windows ANSI
        std::string TypeName;
        std::string SourcePFF;
    };
    // The first selected row in the list's current order, if any.
    std::optional<RowTexts> FirstSelectedRow() const;
    // Rows of the list in the current order (shown rows only), with their texts.
    int RowCount() const;
    std::string RowText(int row, int column) const;
    // The shown rows that are selected, in the list's current order.
    std::vector<int> SelectedRows() const;
    // The same as runs of adjacent rows, first and last row of each.
    struct RowRun {
        int First;
        int Last;
    };
    std::vector<RowRun> SelectedRuns() const;
    // Sorted, with overlapping and adjacent runs joined.
    static std::vector<RowRun> JoinedRuns(std::vector<RowRun> runs);
    bool SortsByData() const { return sortByData_; }
    // How long an extraction runs before it shows its progress, and how often
    // the progress is shown again (and a Cancel heard) from then on.
    int ProgressDelayMs = 500;
    int ProgressIntervalMs = 33;

    void FormShow();
    void FillList();

    void ListView1ColumnClick(int column);
    int ListView1Compare(int row1, int row2) const;
    // A double click on a row, or Enter: opens the viewer of the first
    // selected row's kind on its entry; with no row selected, of the current
    // row's. A row without a viewer here says so in the status bar, and
    // whether Open with... may hand it to the desktop.
    void ListView1DblClick();
    void Aboutcontentbrowser1Click();

    void byName1Click();
    void bySize1Click();
    void bytype1Click();
    void byAttr1Click();
    void byPFF1Click();
    void SortByOffset();
    void unsorted1Click();

    void Detailview1Click();
    void Smallicons1Click();
    void Largeicons1Click();
    void Listview2Click();
    void Selectall1Click();
    void Invertselection1Click();

    // Extracts the selected rows into a folder the user picks. A file already
    // there is asked about (replace, skip, either for all, or write under a
    // free name), as is the second of two rows of one name; a file that
    // cannot be written is named with its cause, and the user skips it,
    // skips every such file, or stops. The status line then says how many
    // files (and bytes) were written where, how many under new names and
    // how many skipped, and a warning lists the rows not written and why.
    void Extract1Click();
    // The first selected row (else the current one): its viewer, else a
    // copy of it opened by the desktop as "Open with..." does.
    void Open1Click();
    // Hands a read-only copy of the first selected row's entry, in a folder
    // of its own inside a private folder that goes at the program's end, to
    // the desktop's program for its type. Only data types are handed over
    // (pictures, sounds, text, the game's data files), never anything the
    // desktop could run.
    void OpenWith1Click();
    // Puts the selected rows' names on the clipboard, one per line.
    void CopyName1Click();
    // What a drag of the selected rows carries: their entries written, with
    // extraction's name rules, into a private folder of their own, as file
    // URLs; null when nothing was written (or the writing was cancelled).
    std::unique_ptr<QMimeData> DragData();
    void Findentries1Click();
    void Filetypes1Click();
    // Lists the archives again, keeping the sort and the filter.
    void Refresh1Click();
    // The main window opened or closed the archives: a shown browser lists
    // them anew (empty when they are closed).
    void FollowArchives();

    // Changing the archives. Each command is one change of one archive,
    // made on the record of the row it names (its table index); afterwards
    // the list shows the new table (keeping its sort and filter), the changed
    // rows selected, and ArchivesEdited tells the other windows. A change the
    // archive refuses, or cannot take, is told in a message box and leaves
    // the archive as it was.
    //
    // Adds files the user picks as new entries named after them: to the
    // archive of the current row (the first selected one), else the main
    // archive.
    void AddFiles1Click();
    // Adds files (as the file system names them) to an archive, one change.
    void AddFiles(tPFFFile* archive, const QStringList& files);
    // The selected row's entry takes the bytes of a file the user picks.
    void ReplaceWith1Click();
    // The selected row's entry takes a name the user types; a name that
    // cannot name an entry is told in words as it is typed.
    void Rename1Click();
    // The selected entries become empty space, after a question that names
    // them (the first NamedInQuestion of them, then how many more).
    void Delete1Click();
    static constexpr int NamedInQuestion = 10;
    // Writes an archive anew without its unused bytes (the core keeps the
    // old file as the backup, when none is there yet): the archive of the
    // selected rows, asking which when they are of both; with no row
    // selected, the main archive. The progress shows after ProgressDelayMs,
    // with a Cancel that leaves the archive as it was; the status line then
    // says how large the file was and is.
    void Compact1Click();
    // Compacts that archive; false when it was refused, failed or cancelled.
    bool Compact(tPFFFile& archive);
    // The unused bytes of an archive are offered back once they pass this
    // part of its file.
    static constexpr uint64_t UnusedShare = 10; // a tenth

    ReportView* ListView1;
    QListView* ListView1Icons; // the same list in list and icon styles
    QWidget* FindPanel1;
    QLineEdit* FindEdit1;
    QStatusBar* StatusBar1;

    QMenu* File1;
    QMenu* Edit1;
    QMenu* View1;
    QMenu* Arrangeicons1;
    QMenu* Tools1;
    QMenu* Help1;
    QMenu* ListMenu1; // the rows' context menu
    QAction* Open1;
    QAction* OpenWith1;
    QAction* Close1;
    QAction* OpenArchive1;
    QAction* NewArchive1;
    QAction* Extract1;
    QAction* CopyName1;
    QAction* Selectall1;
    QAction* Invertselection1;
    QAction* Largeicons1;
    QAction* Smallicons1;
    QAction* Listview2;
    QAction* Detailview1;
    QAction* byName1;
    QAction* bySize1;
    QAction* bytype1;
    QAction* byAttr1;
    QAction* byPFF1;
    QAction* unsorted1;
    QAction* Refresh1;
    QAction* Findentries1;
    QAction* Aboutcontentbrowser1;
    QAction* Filetypes1;
    QAction* AddFiles1;
    QAction* ReplaceWith1;
    QAction* Rename1;
    QAction* Delete1;
    QAction* Compact1;
    // Names an archive that the window holds read-only.
    QLabel* ReadOnlyNote1;
    // The status bar's count of rows and of selected rows with their size,
    // and the filter in force.
    QLabel* ListSummary1;
    // Says how many bytes of an archive are unused, once they pass a tenth
    // of its file; a click compacts it.
    QPushButton* UnusedNote1;
    QAction* StopSound1; // stops the sound that plays (Esc in the list)

signals:
    // The browser changed an archive's table: every window that shows the
    // archives' contents lists them anew.
    void ArchivesEdited();
    // File > Open archive... and New archive...: the program body asks for
    // the file and opens it in a window of its own.
    void OpenArchiveAsked();
    void NewArchiveAsked();

protected:
    void showEvent(QShowEvent* event) override;
    // Hidden or closed by any means: no thumbnail is decoded for it any more;
    // hidden by the program, it remembers the view style, column widths and sort.
    void hideEvent(QHideEvent* event) override;
    // A window of one archive closes its reader as it closes.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildViews();
    void BuildFindPanel();
    void BuildMenu();
    void SetSortMode(bool byData);
    void SortNow();
    void ShowSortIndicator(bool shown);
    void FitColumns();
    void ApplyFilterText(const QString& text);
    void CloseFindPanel();
    void ShowIconStyle(bool icons, bool large);
    // The view style, column widths (as the starting widths) and sort that
    // the program remembers from the last time the browser was left.
    void RestoreView();
    int BaseColumnWidth(int column) const;
    static constexpr int MaxRememberedColumnWidth = 2000;
    // The first selected row in the list's current order, or -1.
    int FirstSelected() const;
    // The row a double click or Enter opens: the first selected one, else
    // the current one; -1 for none.
    int RowToOpen() const;
    // The reader of a list row's archive; null when the window has none.
    tPFFFile* ArchiveOfRow(int row) const;
    // The registered viewer of a list row's kind; null for none (and for
    // empty space).
    const ViewerOpener* ViewerOfRow(int row) const;
    std::map<EntryViewer, ViewerOpener> viewers_;
    // A double click or Enter on a row without a viewer says so.
    void SayThereIsNoViewer(int row);
    // Whether a row is a picture entry that a registered viewer shows.
    bool IsPictureRow(int row) const;
    // What the picture windows the browser opens step through: its rows.
    PictureStepper PictureSteps();
    std::function<void(const std::string&)> TellWhyNotOpened();
    bool ShowNeighbourPicture(PicturePreviewWindow& window, int step);
    // The list row of the entry window shows; -1 when not listed.
    int RowShowing(const PicturePreviewWindow& window) const;
    void MakeCurrentRow(int row);
    std::vector<EntryRef> SelectedEntryRefs() const;
    // Writes entries into folder; progress shows after a while, and a file
    // that cannot be written is asked about, with its reason. With existing,
    // a file already there is asked about too, and entries that name one
    // file are written one after another, so that the later ones find the
    // earlier one's file and are asked about it; without it (a new private
    // folder) the later of two such entries wins.
    ExtractionReport ExtractShowingProgress(const std::vector<EntryRef>& entries,
                                            const std::string& folder,
                                            ExistingFileQuestion* existing = nullptr);
    // A command on the selected rows, its keys heard where the rows are.
    QAction* RowsCommand(const char* name, const QString& caption, const QKeySequence& shortcut);
    void BuildOpenActions();
    void BuildListMenu();
    void UpdateOpenActions();
    // Why a row cannot be handed to the desktop, or "" when it can.
    QString WhyNotOnDesktop(int row) const;
    // A new folder for private copies; "" when none can be made.
    QString NewPrivateFolder();
    void DragSelectedRows(QAbstractItemView* view);
    bool DraggedFromHere(const QDropEvent* event) const;
    void ReportExtraction(const ExtractionReport& report, const std::string& folder);

    void BuildEditActions();
    // Enables the change commands for the selection and says why one is off.
    void UpdateEditActions();
    // Tells the windows (the browser first) of a change this browser made.
    void AnnounceOwnChange();
    // Why archive cannot be changed, or "" when it can.
    QString WhyNotChangeable(const tPFFFile* archive) const;
    void BuildCompactAction();
    // The archives Compact may act on: the selected rows' (the main archive
    // when none is selected).
    std::vector<tPFFFile*> CompactCandidates() const;
    // One of them: the only one, or the one the user picks; null for none.
    tPFFFile* ChooseArchive(const std::vector<tPFFFile*>& candidates, const QString& title);
    // The archives the unused bytes note names.
    std::vector<tPFFFile*> unusedNamed_;
    // The archives whose unused bytes pass a tenth of their file, in the
    // status bar's note.
    void ShowUnusedBytes();
    // The archive that Add files and a drop below the rows add to; null for none.
    tPFFFile* AddTarget() const;
    std::optional<QStringList> AskAboutPresentNames(const tPFFFile& archive,
                                                    const QStringList& files);
    bool addingReplaces_ = false; // the last answer of AskAboutPresentNames
    QString AddedText(size_t added, size_t replaced, uint64_t bytes, const tPFFFile* archive) const;
    QString StartFolder(const tPFFFile* archive) const;
    // The one selected row that Replace and Rename act on, or why there is none.
    int SingleEntryRow(QString& whyNot) const;
    // The one selected entry that Replace with... and Rename act on: its
    // archive, its table index and its shown name; none when they are off.
    struct SelectedEntry {
        tPFFFile* Archive;
        uint32_t Index;
        QString Name;
    };
    std::optional<SelectedEntry> ChosenEntry() const;
    // The entries of the selected rows that Delete removes, per archive.
    struct EntriesOf {
        tPFFFile* Archive;
        std::vector<uint32_t> Indexes;
        std::vector<std::string> Names;
    };
    // withNames: also the rows' names, for the question (the commands'
    // state needs only the indexes).
    std::vector<EntriesOf> SelectedEntries(bool withNames) const;
    // Makes the change; on success lists the archives anew with the records
    // made or changed selected and returns the report.
    std::optional<EditReport>
    MakeChange(tPFFFile& archive, const std::vector<EditOperation>& change, const QString& title);
    void ShowChangedRecords(const tPFFFile* archive, const std::vector<uint32_t>& indexes);
    QString ArchiveName(const tPFFFile* archive) const;
    // A drag of files over a list view's viewport, and their drop.
    bool DragEvent(QWidget* viewport, QEvent* event);

    EntryListModel* model_;
    // The large icons style's thumbnails; reset with each listing and before
    // each change of an archive.
    EntryThumbnails* thumbnails_;
    // Whether a row of the icon styles is in view.
    bool InIconView(uint32_t record) const;
    QStackedWidget* views_;
    QLabel* findCount_ = nullptr;
    void ShowListSummary();
    void StopSound1Click();
    bool sortByData_ = false;
    QString viewStyle_ = QStringLiteral("report"); // "report", "list", "small" or "large"
    bool sizedToColumns_ = false;
    // Set while the browser tells of its own change, whose listing it made.
    bool announcingChange_ = false;
    QString lastFolder_;
    std::unique_ptr<QTemporaryDir> privateCopies_;
    std::unique_ptr<tPFFFile> held_;
    int privateFolders_ = 0;
};

} // namespace shx
