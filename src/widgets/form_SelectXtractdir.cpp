#include "widgets/form_SelectXtractdir.h"

#include "platform/remembered_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace shx {

namespace {
constexpr int ButtonWidth = 89;
const QString NewFolderCaption = QStringLiteral("New folder");
} // namespace

QString MakeFolder(const QString& parent, const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String("..") ||
        trimmed.contains(QLatin1Char('/')) || trimmed.contains(QDir::separator()))
        return QStringLiteral("\"%1\" is not a folder name.").arg(name);
    const QString path = QDir(parent).filePath(trimmed);
    std::error_code error;
    const std::filesystem::path target(QFile::encodeName(path).toStdString());
    if (std::filesystem::exists(std::filesystem::symlink_status(target, error)))
        return QStringLiteral("\"%1\" already exists in %2.")
            .arg(trimmed, QDir::toNativeSeparators(parent));
    if (!std::filesystem::create_directory(target, error) || error)
        return QStringLiteral("Could not make the folder \"%1\" in %2: %3.")
            .arg(trimmed, QDir::toNativeSeparators(parent),
                 QString::fromLocal8Bit(error.message()));
    return {};
}

Tfrm_selectXtractdir::Tfrm_selectXtractdir(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select dir"));
    setWindowIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    setSizeGripEnabled(true);
    resize(420, 360);

    static_cast<TFolderPickerControls&>(*this) = MakeFolderPickerControls(
        *this, 193,
        QStringLiteral("The folder that Ok extracts to. Type or paste a path and press Return "
                       "to open it."));
    connect(DriveComboBox1, &TDriveComboBox::DriveChanged, this,
            &Tfrm_selectXtractdir::DriveComboBox1Change);
    connect(Button1, &QPushButton::clicked, this, &Tfrm_selectXtractdir::Button1Click);

    // Where the old label promised a way to make a folder.
    NewFolder1 = new QPushButton(QStringLiteral("&New folder..."), this);
    NewFolder1->setObjectName(QStringLiteral("NewFolder1"));
    NewFolder1->setAutoDefault(false);
    NewFolder1->setToolTip(QStringLiteral("Make a folder in the one shown above and open it"));
    connect(NewFolder1, &QPushButton::clicked, this, &Tfrm_selectXtractdir::NewFolder1Click);

    Label1 = new QLabel(QStringLiteral("Double-click a folder to open it. Ok takes the folder "
                                       "shown above."),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    for (QWidget* sideWidget : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2),
                                static_cast<QWidget*>(NewFolder1), static_cast<QWidget*>(Label1)})
        sideWidget->setMinimumWidth(ButtonWidth);

    // The folder list takes whatever room the window gets; the buttons keep theirs.
    auto* side = new QVBoxLayout;
    side->addWidget(Button1);
    side->addWidget(Button2);
    side->addSpacing(8);
    side->addWidget(NewFolder1);
    side->addSpacing(8);
    side->addWidget(Label1);
    side->addStretch(1);

    LayOutFolderPicker(*this, PathLabel1, PathEdit1, DirectoryListBox1, DriveComboBox1, side);
    setTabOrder(DriveComboBox1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, NewFolder1);
    // The folder Ok took last time, while it is there.
    const QString last = Remembered(QStringLiteral("extraction/folder")).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        DirectoryListBox1->SetDirectory(last);
}

void Tfrm_selectXtractdir::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    ShowCurrentFolder(DirectoryListBox1, PathEdit1);
}

void Tfrm_selectXtractdir::DriveComboBox1Change() {
    DirectoryListBox1->SetDrive(DriveComboBox1->Drive());
}

// A path typed but not yet opened is opened first, so Ok always takes the
// folder that the path field shows.
void Tfrm_selectXtractdir::Button1Click() {
    if (PathEdit1->Edited() && !PathEdit1->Open())
        return;
    XtractDir = DirectoryListBox1->Directory().toStdString();
    Remember(QStringLiteral("extraction/folder"), DirectoryListBox1->Directory());
    accept();
}

void Tfrm_selectXtractdir::NewFolder1Click() {
    const QString parent = DirectoryListBox1->Directory();
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("NewFolderName1"));
    ask.setWindowTitle(NewFolderCaption);
    ask.setLabelText(QStringLiteral("Name of the new folder in %1:").arg(parent));
    ask.setTextValue(NewFolderCaption);
    if (ask.exec() != QDialog::Accepted)
        return;
    const QString name = ask.textValue().trimmed();
    const QString refusal = MakeFolder(parent, name);
    if (!refusal.isEmpty()) {
        QMessageBox::warning(this, NewFolderCaption, refusal);
        return;
    }
    DirectoryListBox1->SetDirectory(QDir(parent).filePath(name));
}

} // namespace shx
