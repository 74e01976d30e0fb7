// The sound collection viewer: the sounds of one PWF collection inside an
// archive, one row each; plays the chosen sound in the background and exports
// sounds as WAVE files.
//
// The opener sets Archive, PWFIndex and PWFName, then shows the window modally
// (exec). Each showing reads the collection anew; hiding the window releases it.
#pragma once

#include "core/sound_export.h"

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTreeView;

namespace shx {

class tFilePartStream;
class tPFFFile;
class tPWFFile;
class Tfrm_selectXtractdir;
class PWFListModel;

class Tfrm_pwfedit : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_pwfedit(QWidget* parent = nullptr);
    ~Tfrm_pwfedit() override;

    // Set by the opener; borrowed.
    tPFFFile* Archive = nullptr;
    // The collection entry's table index in Archive: the entry this window
    // opens. 0 means none was given; then the first entry named PWFName opens.
    uint32_t PWFIndex = 0;
    // The collection entry's name in Archive (ANSI bytes), shown as the caption.
    std::string PWFName;
    // Where the export commands ask for a folder; borrowed.
    Tfrm_selectXtractdir* frm_selectXtractdir = nullptr;

    // While shown: the stream over the collection and its reader. The reader
    // stays absent when the entry is not a readable sound collection.
    std::unique_ptr<tFilePartStream> PWFStream;
    std::unique_ptr<tPWFFile> PWFFile;

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLabel* Label3;
    QTreeView* ListView1;
    QPushButton* PlayButton1; // plays the selected sound, as "&Play" does
    QPushButton* StopButton1; // stops what plays
    QLabel* StatusLabel1;     // what the last export wrote
    QMenu* PopupMenu1;
    QAction* Play1;
    QAction* Exportthis1;
    QAction* Exportselectedtotobweselecteddir1;

    void FormShow();
    void FormHide();
    void FillList();
    void Play1Click();
    void ListView1DblClick();
    // Stops the sound that plays (whoever started it); harmless when none does.
    void StopButton1Click();
    void Exportthis1Click();
    void Exportselectedtotobweselecteddir1Click();
    // The main window opened or closed the archives: a shown viewer lets go
    // of its collection and empties its list.
    void FollowArchives();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape stops a playing sound first; with none playing it closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildLayout();
    void BuildMenu();
    void WidenToColumns();
    // Selected rows in list order.
    std::vector<int> SelectedRows() const;
    // Exports the sounds of rows into a folder the user picks; a file already
    // there is asked about (replace, skip, either for all, or write under a
    // free name), and a file that cannot be written is named with its cause
    // and the user skips it, skips all such files, or stops. The status line
    // says what was written where, how many under new names and how many
    // skipped; a warning lists the sounds not written and why.
    void ExportRows(const std::vector<int>& rows);
    // The file names that the sounds are exported under.
    std::unordered_set<std::string> FileNamesOf(const std::vector<uint32_t>& sounds) const;
    QString SoundCaption(const SoundExportRefusal& sound) const;
    void ReportExport(const SoundExportResult& result, const std::string& folder);
    void PopupAtCurrentRow();
    PWFListModel* model_;
};

} // namespace shx
