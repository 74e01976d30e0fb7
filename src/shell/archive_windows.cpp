/*
 * Opens PFF archives, whether picked in a file dialog, newly created or given as a path, each in a
 * browser window of its own, and shows a warning box when one cannot be opened or made.
 * ArchiveWindowSet keeps a guarded pointer to every window it opens. It runs the equip callback on
 * each new window, and Serve then routes that window's open and new requests back to AskAndOpen
 * and AskAndCreate. Both dialogs share the last folder chosen. AskAndCreate writes the file first
 * and then hands its path to Open, so a new archive shows the same way as an existing one.
 */
#include "shell/archive_windows.h"

#include "archive/unit_tPFFFile.h"
#include "browser/form_pffbrowser.h"
#include "core/archive_edit.h"
#include "core/game.h"
#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/qt_text.h"
#include "widgets/existing_file_question.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <memory>
#include <utility>

namespace shx {

namespace {

const QString OpenArchiveTitle = QStringLiteral("Open archive");
const QString NewArchiveTitle = QStringLiteral("New archive");
const QString ArchiveFileFilter = QStringLiteral("PFF archives (*.pff *.PFF);;All files (*)");

// Paths travel as native bytes and are decoded, with native separators, only for text the user
// reads.
QString ShownArchivePath(const std::string& path) {
    return QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path)));
}

std::string EncodedPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The box is modal over parent and carries an object name so it can be found by name; exec returns
// once the user closes it.
void TellArchiveRefused(QWidget* parent, const QString& title, const char* name,
                        const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setObjectName(QString::fromLatin1(name));
    box.exec();
}

} // namespace

namespace {

// Keeps what follows the last '/', so "a/B.Pff" gives "b.pff"; a path without '/' is folded whole,
// and a backslash stays part of the name.
std::string FoldedFileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return LowerAscii(slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace

bool IsGameArchiveName(const std::string& path) {
    const std::string name = FoldedFileName(path);
    return name == LowerAscii(MainArchiveFileName) || name == LowerAscii(TerrainArchiveFileName);
}

// The name must be longer than ".pff", so a bare ".pff" does not qualify; "x.PFF" folds to "x.pff"
// and qualifies unless it is one of the game's archive names.
bool OpensInItsOwnWindow(const std::string& path) {
    const std::string name = FoldedFileName(path);
    const std::string extension = ".pff";
    return name.size() > extension.size() &&
           name.compare(name.size() - extension.size(), extension.size(), extension) == 0 &&
           !IsGameArchiveName(path);
}

ArchiveWindowSet::ArchiveWindowSet(std::function<void(Tfrm_pffbrowser&)> equip)
    : equip_(std::move(equip)) {}

// Windows the user already closed were deleted on close, so their QPointer reads null and they are
// skipped.
ArchiveWindowSet::~ArchiveWindowSet() {
    for (const QPointer<Tfrm_pffbrowser>& window : windows_)
        if (window) {
            window->close();
            delete window.data();
        }
}

std::vector<Tfrm_pffbrowser*> ArchiveWindowSet::Windows() const {
    std::vector<Tfrm_pffbrowser*> open;
    for (const QPointer<Tfrm_pffbrowser>& window : windows_)
        if (window)
            open.push_back(window);
    return open;
}

// The browser is the connections' context, so they end with it; the set must outlive it, which
// holds for windows it opened.
void ArchiveWindowSet::Serve(Tfrm_pffbrowser& browser) {
    QObject::connect(&browser, &Tfrm_pffbrowser::OpenArchiveAsked, &browser,
                     [this, window = &browser] { AskAndOpen(window); });
    QObject::connect(&browser, &Tfrm_pffbrowser::NewArchiveAsked, &browser,
                     [this, window = &browser] { AskAndCreate(window); });
}

// The reader opens before any window exists, so a refusal leaves nothing to undo; only Opened and
// OpenedReadOnly count as success.
Tfrm_pffbrowser* ArchiveWindowSet::Open(const std::string& path, QWidget* parent) {
    auto reader = std::make_unique<tPFFFile>();
    const PFFOpenStatus status = OpenGameArchive(*reader, path);
    if (status != PFFOpenStatus::Opened && status != PFFOpenStatus::OpenedReadOnly) {
        TellArchiveRefused(
            parent, OpenArchiveTitle, "ArchiveNotOpened1",
            QStringLiteral("Cannot open %1: %2.")
                .arg(ShownArchivePath(path), QString::fromStdString(OpenStatusText(status))));
        return nullptr;
    }
    const QString fileName =
        QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
    auto* window = new Tfrm_pffbrowser;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Closed windows stay in windows_ as null pointers, so names run ArchiveBrowser1,
    // ArchiveBrowser2, … by windows ever opened and never repeat.
    window->setObjectName(QStringLiteral("ArchiveBrowser%1").arg(windows_.size() + 1));
    if (equip_)
        equip_(*window);
    Serve(*window);
    // The window takes the reader over and is titled with the file name, without its folder.
    window->HoldArchive(std::move(reader), QStringToAnsi(fileName));
    windows_.emplace_back(window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void ArchiveWindowSet::AskAndOpen(QWidget* parent) {
    QFileDialog dialog(parent, OpenArchiveTitle, lastFolder_, ArchiveFileFilter);
    dialog.setObjectName(QStringLiteral("OpenArchiveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Remembered so that the next open or new dialog starts in this folder.
    lastFolder_ = dialog.directory().absolutePath();
    Open(EncodedPath(dialog.selectedFiles().front()), parent);
}

void ArchiveWindowSet::AskAndCreate(QWidget* parent) {
    QFileDialog dialog(parent, NewArchiveTitle, lastFolder_, ArchiveFileFilter);
    dialog.setObjectName(QStringLiteral("NewArchiveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("pff"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Create"));
    // A file that is there is asked about as every window of the program asks.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QFileInfo chosen(dialog.selectedFiles().front());
    lastFolder_ = chosen.absolutePath();
    std::string path = EncodedPath(chosen.absoluteFilePath());
    // Only an existing plain file is asked about; Keep means the user declined to replace it, so
    // nothing is written.
    if (chosen.exists() && !chosen.isDir()) {
        ExistingFileQuestion existing(parent, NewArchiveTitle, EncodedPath(lastFolder_));
        if (existing.Ask(path) == ExistingFileAnswer::Keep)
            return;
    }
    try {
        // Failures come back as EArchiveEdit and are shown to the user rather than passed on.
        CreateArchive(path, {}, true);
    } catch (const EArchiveEdit& error) {
        TellArchiveRefused(
            parent, NewArchiveTitle, "ArchiveNotCreated1",
            QStringLiteral("Cannot create %1: %2.")
                .arg(ShownArchivePath(path), QString::fromStdString(error.Message())));
        return;
    }
    // The new file opens through the same path as any other, so a failure there shows its own
    // message.
    Open(path, parent);
}

} // namespace shx
