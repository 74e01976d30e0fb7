// The folder dialog that asks where extracted entries go: a path field, a
// folder list, a drive selector, Ok, Cancel and "New folder". Ok hands back
// the list's current folder (the one last opened, not one that is only
// highlighted) in XtractDir; the path field always shows that folder, and a
// path typed into it opens with Return (or with Ok). Hidden between uses, it
// keeps its place for the next one.
#pragma once

#include "widgets/folder_widgets.h"

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

namespace shx {

// Its controls (PathEdit1, DirectoryListBox1, Button1...) are the folder
// picker's, with NewFolder1 and Label1 of its own.
class Tfrm_selectXtractdir : public QDialog, public TFolderPickerControls {
    Q_OBJECT
public:
    explicit Tfrm_selectXtractdir(QWidget* parent = nullptr);

    // The folder chosen with the last Ok (UTF-8 path, no separator at its
    // end unless it is the root); kept until the next Ok.
    std::string XtractDir;

    QPushButton* NewFolder1;
    QLabel* Label1;

    void DriveComboBox1Change();
    void Button1Click();
    // Asks for a name, makes that folder in the current one and opens it.
    void NewFolder1Click();

protected:
    // Each use lists the folder's subfolders as they are now.
    void showEvent(QShowEvent* event) override;
};

// Makes the folder name inside parent; "" when it was made, else why not.
QString MakeFolder(const QString& parent, const QString& name);

} // namespace shx
