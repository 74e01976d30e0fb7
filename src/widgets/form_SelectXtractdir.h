// The folder dialog that asks where extracted entries go: a path field, a
// folder list, a drive selector, Ok, Cancel and "New folder". The folder in
// the path field is the answer, always: it shows the list's current folder
// (the one last opened, not one that is only highlighted) until a path is
// typed there, and Ok, which names that folder ("Extract to out"), or
// Return in the field opens it and hands it back in XtractDir. Each use
// starts with the keyboard in the path field, and what is typed in the list
// goes there too. Hidden between uses, it keeps its place for the next one.
#pragma once

#include "widgets/folder_widgets.h"

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

namespace shx {

// Its controls (PathEdit1, DirectoryListBox1, Button1...) are the folder
// picker's, with NewFolder1 and Label1 of its own.
class Tfrm_selectXtractdir : public QDialog, public FolderPickerControls {
    Q_OBJECT
public:
    explicit Tfrm_selectXtractdir(QWidget* parent = nullptr);

    // The folder chosen with the last Ok (UTF-8 path, no separator at its
    // end unless it is the root); kept until the next Ok.
    std::string XtractDir;
    // What Ok does, as its caption names it before the folder: "Extract"
    // (the browser's) or "Export" (the sound viewer's). Set by the opener
    // before a use.
    QString OkAction = QStringLiteral("Extract");

    QPushButton* NewFolder1;
    QLabel* Label1;

    void DriveComboBox1Change();
    void Button1Click();
    // Asks for a name, makes that folder in the current one and opens it.
    void NewFolder1Click();

protected:
    // Each use lists the folder's subfolders as they are now.
    void showEvent(QShowEvent* event) override;

private:
    // Ok's caption and tip name the folder that the path field names.
    void ShowTarget();
};

// Makes the folder name inside parent; "" when it was made, else why not.
QString MakeFolder(const QString& parent, const QString& name);

} // namespace shx
