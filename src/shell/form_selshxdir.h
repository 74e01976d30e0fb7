// The game folder picker: a path field, a folder list, a drive selector, Ok
// and Cancel. It never looks at what the folder holds; the main window reads
// the folder list's current folder after Ok, the folder that the path field
// shows. Hidden between uses, it keeps its place.
#pragma once

#include "widgets/folder_widgets.h"

#include <QDialog>

namespace shx {

// Its controls (PathEdit1, DirectoryListBox1, Button1...) are the folder
// picker's.
class TfrmSelectshxdir : public QDialog, public FolderPickerControls {
    Q_OBJECT
public:
    explicit TfrmSelectshxdir(QWidget* parent = nullptr);

    void DriveComboBox1Change();
    // Opens a path typed but not yet opened, then closes with Ok.
    void Button1Click();

protected:
    // Each use lists the folder's subfolders as they are now.
    void showEvent(QShowEvent* event) override;
};

} // namespace shx
