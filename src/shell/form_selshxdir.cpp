/*
 * A dialog for picking the game folder: the constructor builds the shared folder-picker controls
 * into this window and lays them out beside Ok and Cancel. Choosing a drive moves the folder list
 * to it, and each non-spontaneous show lists the folder list's current folder afresh. Ok first
 * opens any path that was typed but not yet opened, and accepts only once that succeeds.
 */
#include "shell/form_selshxdir.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace shx {

TfrmSelectshxdir::TfrmSelectshxdir(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Locate the SHX directory"));
    setSizeGripEnabled(true);
    resize(400, 340);

    // Only the FolderPickerControls base of this dialog is assigned, so the pointers declared
    // there (PathEdit1, Button1 and the rest) exist before the connections and layout below use
    // them.
    static_cast<FolderPickerControls&>(*this) = MakeFolderPickerControls(
        *this, 145,
        QStringLiteral("The game folder that Ok opens. Type or paste a path and press Return "
                       "to go there."));
    connect(DriveComboBox1, &TDriveComboBox::DriveChanged, this,
            &TfrmSelectshxdir::DriveComboBox1Change);
    connect(Button1, &QPushButton::clicked, this, &TfrmSelectshxdir::Button1Click);
    for (QPushButton* button : {Button1, Button2})
        button->setMinimumWidth(113);

    auto* side = new QVBoxLayout;
    side->addWidget(Button1);
    side->addWidget(Button2);
    side->addStretch(1);

    LayOutFolderPicker(*this, PathLabel1, PathEdit1, DirectoryListBox1, DriveComboBox1, side);
    setTabOrder(DriveComboBox1, Button1);
    setTabOrder(Button1, Button2);
}

void TfrmSelectshxdir::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window restored by the desktop is not a new use, so the folder list is not refreshed then.
    if (event->spontaneous())
        return;
    ShowCurrentFolder(DirectoryListBox1, PathEdit1);
}

void TfrmSelectshxdir::DriveComboBox1Change() {
    DirectoryListBox1->SetDrive(DriveComboBox1->Drive());
}

void TfrmSelectshxdir::Button1Click() {
    // If Open fails, the dialog stays open and Ok does nothing.
    if (PathEdit1->Edited() && !PathEdit1->Open())
        return;
    accept();
}

} // namespace shx
