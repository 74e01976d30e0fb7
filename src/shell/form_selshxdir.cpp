#include "shell/form_selshxdir.h"

#include <QPushButton>

namespace shx {

TfrmSelectshxdir::TfrmSelectshxdir(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("Locate the SHX directory"));
    setFixedSize(269, 279);

    DirectoryListBox1 = new TDirectoryListBox(this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setGeometry(0, 0, 145, 249);
    DirectoryListBox1->SetItemHeight(16);

    DriveComboBox1 = new TDriveComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setGeometry(0, 256, 145, 19);
    connect(DriveComboBox1, &TDriveComboBox::DriveChanged, this,
            &TfrmSelectshxdir::DriveComboBox1Change);

    Button1 = new QPushButton(QStringLiteral("&Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(152, 8, 113, 25);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(152, 40, 113, 25);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSelectshxdir::DriveComboBox1Change() {
    DirectoryListBox1->SetDrive(DriveComboBox1->Drive());
}

} // namespace shx
