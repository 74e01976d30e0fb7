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

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace shx {

namespace {
constexpr int ButtonWidth = 89;
// Ok's caption stays this narrow, a long folder name shortened in its
// middle: the folder list keeps the room the window gives.
constexpr int OkCaptionWidth = 200;
const QString NewFolderCaption = QStringLiteral("New folder");

// The last part of folder, or all of it for the root.
QString FolderName(const QString& folder) {
    const QString name = QFileInfo(folder).fileName();
    return name.isEmpty() ? QDir::toNativeSeparators(folder) : name;
}

QString EscapedMnemonics(QString caption) {
    return caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// "&Extract to out": what Ok does and the folder's name, at most
// OkCaptionWidth wide in metrics.
QString OkCaption(const QFontMetrics& metrics, const QString& okAction, const QString& folder) {
    const QString action = QStringLiteral("%1 to ").arg(okAction);
    const int nameWidth = std::max(OkCaptionWidth - metrics.horizontalAdvance(action), 40);
    const QString name = metrics.elidedText(FolderName(folder), Qt::ElideMiddle, nameWidth);
    return QLatin1Char('&') + action + EscapedMnemonics(name);
}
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
    resize(560, 360);

    static_cast<FolderPickerControls&>(*this) = MakeFolderPickerControls(
        *this, 193,
        QStringLiteral("The folder that Ok extracts to. Type or paste a path and press Return "
                       "to open it."));
    connect(DriveComboBox1, &TDriveComboBox::DriveChanged, this,
            &Tfrm_selectXtractdir::DriveComboBox1Change);
    connect(Button1, &QPushButton::clicked, this, &Tfrm_selectXtractdir::Button1Click);
    connect(PathEdit1, &FolderPathEdit::Entered, this, &Tfrm_selectXtractdir::Button1Click);
    connect(PathEdit1, &QLineEdit::textChanged, this, &Tfrm_selectXtractdir::ShowTarget);

    // Where the old label promised a way to make a folder.
    NewFolder1 = new QPushButton(QStringLiteral("&New folder..."), this);
    NewFolder1->setObjectName(QStringLiteral("NewFolder1"));
    NewFolder1->setAutoDefault(false);
    NewFolder1->setToolTip(QStringLiteral("Make a folder in the one shown above and open it"));
    connect(NewFolder1, &QPushButton::clicked, this, &Tfrm_selectXtractdir::NewFolder1Click);

    Label1 = new QLabel(QStringLiteral("Double-click a folder to open it. The files go to the "
                                       "folder that the path field shows."),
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
    ShowTarget();
}

// The keyboard starts in the path field whatever had it last time, so that
// what is typed is a path, and the path is the answer.
void Tfrm_selectXtractdir::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    ShowCurrentFolder(DirectoryListBox1, PathEdit1);
    ShowTarget();
    PathEdit1->setFocus(Qt::OtherFocusReason);
    PathEdit1->selectAll();
}

void Tfrm_selectXtractdir::ShowTarget() {
    const QString folder = PathEdit1->Folder();
    if (folder.isEmpty()) {
        Button1->setText(QLatin1Char('&') + OkAction);
        Button1->setToolTip({});
        return;
    }
    // Measured in the font the button shows, which it has once polished.
    Button1->ensurePolished();
    const QFontMetrics metrics = Button1->fontMetrics();
    Button1->setText(OkCaption(metrics, OkAction, folder));
    // As wide as the longest caption, so that the list does not move as a
    // path is typed; a shortened name may come out a pixel wider than that.
    const int captionWidth = metrics.size(Qt::TextShowMnemonic, Button1->text()).width();
    const int hint = Button1->sizeHint().width();
    Button1->setMinimumWidth(std::max(hint, hint - captionWidth + OkCaptionWidth));
    Button1->setToolTip(QStringLiteral("%1 to %2").arg(OkAction, QDir::toNativeSeparators(folder)));
}

void Tfrm_selectXtractdir::DriveComboBox1Change() {
    DirectoryListBox1->SetDrive(DriveComboBox1->Drive());
}

// A path typed but not yet opened is opened first, so Ok (or Return in the
// path field) always takes the folder that the path field shows.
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
