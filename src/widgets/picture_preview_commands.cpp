// The picture's context menu: the picture as decoded (at its own size,
// whatever the scale shown) to the clipboard or to a PNG file.
#include "core/write_failure.h"
#include "platform/file_output.h"
#include "platform/qt_text.h"
#include "widgets/existing_file_question.h"
#include "widgets/picture_preview.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace shx {

namespace {

const QString SaveTitle = QStringLiteral("Save as PNG");

QByteArray PngBytes(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

void PicturePreviewWindow::CopyPicture() {
    if (!Image->Picture().isNull())
        QApplication::clipboard()->setImage(Image->Picture());
}

// The entry's name with ".png" in place of its extension; a name that holds
// a folder's separator is cut to what follows the last one.
QString PicturePreviewWindow::SuggestedPngName() const {
    QString name = entryName_.isEmpty() ? baseCaption_ : entryName_;
    name = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    if (name.isEmpty())
        name = QStringLiteral("picture");
    return name + QStringLiteral(".png");
}

void PicturePreviewWindow::SavePng() {
    if (Image->Picture().isNull())
        return;
    const QString folder = lastSaveFolder_.isEmpty() ? QDir::homePath() : lastSaveFolder_;
    QFileDialog dialog(this, SaveTitle, folder + QLatin1Char('/') + SuggestedPngName(),
                       QStringLiteral("PNG pictures (*.png)"));
    dialog.setObjectName(QStringLiteral("SavePngDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    // A file that is there is asked about as every window of the program asks.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QFileInfo chosen(dialog.selectedFiles().front());
    lastSaveFolder_ = chosen.absolutePath();
    std::string path = chosen.absoluteFilePath().toStdString();
    if (chosen.exists() && !chosen.isDir()) {
        ExistingFileQuestion existing(this, SaveTitle, lastSaveFolder_.toStdString());
        if (existing.Ask(path) == ExistingFileAnswer::Keep)
            return;
    }
    const QByteArray bytes = PngBytes(Image->Picture());
    try {
        WriteFileWhole(path, [&](TStream& target) {
            target.WriteBuffer(bytes.constData(), static_cast<int32_t>(bytes.size()));
        });
    } catch (const Exception& error) {
        QMessageBox::warning(
            this, SaveTitle,
            QStringLiteral("Cannot save %1: %2")
                .arg(QDir::toNativeSeparators(QString::fromStdString(path)),
                     QString::fromStdString(WriteFailureReason(path, error, WrittenFrom{}))));
    }
}

} // namespace shx
