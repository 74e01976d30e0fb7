// The browser's Compact: an archive written anew without the bytes that no
// entry uses any more (each change leaves its old table behind, each removal
// or replacement its entry's old bytes), through the core's compact, which
// keeps the backup and makes the new file take the archive's place whole or
// not at all. The status bar offers it once an archive's unused bytes pass a
// tenth of its file.
#include "browser/entry_model.h"
#include "browser/entry_thumbnails.h"
#include "browser/form_pffbrowser.h"
#include "core/archive_edit.h"
#include "core/game.h"
#include "widgets/write_failures.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>
#include <memory>
#include <optional>

namespace shx {

namespace {

QString NativePath(const std::string& path) {
    return QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path)));
}

// Raised from the core's write hook when the user cancels: the core then
// leaves the archive as it was.
class ECompactCancelled : public EArchiveEdit {
public:
    ECompactCancelled() : EArchiveEdit("cancelled") {}
};

// Whether a table record is empty space, which compacting leaves out.
bool IsEmptySpaceRecord(const tPFFFile& archive, uint32_t index) {
    return IsEmptySpace(archive.Fat[index]);
}

// The table index an ordinary record takes when the empty-space records
// before it are left out.
std::vector<uint32_t> IndexesAfterCompact(const tPFFFile& archive,
                                          const std::vector<uint32_t>& indexes) {
    std::vector<uint32_t> emptyBefore(archive.StoredCount() + 2, 0);
    for (uint32_t index = 1; index <= archive.StoredCount(); ++index)
        emptyBefore[index + 1] = emptyBefore[index] + (IsEmptySpaceRecord(archive, index) ? 1 : 0);
    std::vector<uint32_t> after;
    for (uint32_t index : indexes)
        if (index >= 1 && index <= archive.StoredCount() && !IsEmptySpaceRecord(archive, index))
            after.push_back(index - emptyBefore[index]);
    return after;
}

// The wait cursor while the core works, until the progress shows.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { Off(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    void Off() {
        if (on_)
            QApplication::restoreOverrideCursor();
        on_ = false;
    }

private:
    bool on_ = true;
};

} // namespace

void Tfrm_pffbrowser::BuildCompactAction() {
    File1->addSeparator();
    Compact1 = File1->addAction(QStringLiteral("Co&mpact..."));
    Compact1->setObjectName(QStringLiteral("Compact1"));
    connect(Compact1, &QAction::triggered, this, &Tfrm_pffbrowser::Compact1Click);

    UnusedNote1 = new QPushButton;
    UnusedNote1->setObjectName(QStringLiteral("UnusedNote1"));
    UnusedNote1->setFlat(true);
    UnusedNote1->setCursor(Qt::PointingHandCursor);
    UnusedNote1->hide();
    // The note compacts the archives it names (asking which when it names both).
    connect(UnusedNote1, &QPushButton::clicked, this, [this] {
        const std::vector<tPFFFile*> named = unusedNamed_;
        if (tPFFFile* archive = ChooseArchive(named, QStringLiteral("Compact")))
            Compact(*archive);
    });
}

tPFFFile* Tfrm_pffbrowser::ChooseArchive(const std::vector<tPFFFile*>& candidates,
                                         const QString& title) {
    if (candidates.size() <= 1)
        return candidates.empty() ? nullptr : candidates.front();
    QMessageBox box(QMessageBox::Question, title,
                    QStringLiteral("Which archive should be compacted?"), QMessageBox::Cancel,
                    this);
    box.setObjectName(QStringLiteral("CompactWhich1"));
    box.setInformativeText(QStringLiteral("The selected rows are of both archives."));
    std::vector<std::pair<QPushButton*, tPFFFile*>> buttons;
    for (tPFFFile* archive : candidates) {
        QPushButton* button = box.addButton(ArchiveName(archive), QMessageBox::AcceptRole);
        button->setObjectName(QStringLiteral("CompactWhich") + ArchiveName(archive));
        // An archive that cannot be changed is not offered; the button says why.
        const QString whyNot = WhyNotChangeable(archive);
        button->setEnabled(whyNot.isEmpty());
        button->setToolTip(whyNot);
        buttons.emplace_back(button, archive);
    }
    box.exec();
    for (const auto& [button, archive] : buttons)
        if (box.clickedButton() == button)
            return archive;
    return nullptr;
}

void Tfrm_pffbrowser::Compact1Click() {
    if (tPFFFile* archive = ChooseArchive(CompactCandidates(), QStringLiteral("Compact")))
        Compact(*archive);
}

bool Tfrm_pffbrowser::Compact(tPFFFile& archive) {
    const QString title = QStringLiteral("Compact");
    if (const QString whyNot = WhyNotChangeable(&archive); !whyNot.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, title, whyNot + QLatin1Char('.'), QMessageBox::Ok,
                        this);
        box.setObjectName(QStringLiteral("EditRefused1"));
        box.exec();
        return false;
    }
    // The selected rows of that archive stay selected where compacting puts them.
    std::vector<uint32_t> selected;
    for (const RowRun& run : SelectedRuns())
        for (int row = run.First; row <= run.Last; ++row)
            if (ArchiveOfRow(row) == &archive)
                selected.push_back(model_->TableIndex(row));
    const std::vector<uint32_t> following = IndexesAfterCompact(archive, selected);
    const uint64_t unused = UnusedBytes(archive);
    const int64_t size = archive.ArchiveStream()->Size();
    const uint64_t kept =
        size > 0 && static_cast<uint64_t>(size) > unused ? static_cast<uint64_t>(size) - unused : 0;

    // The core hands over between its writes: the progress shows after a
    // while, and a Cancel stops the compact there.
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceShown;
    std::unique_ptr<QProgressDialog> progress;
    BusyCursor waiting;
    EditOptions options;
    options.BeforeWrite = [&](EditStep) {
        if (!progress) {
            if (clock.elapsed() < ProgressDelayMs)
                return;
            waiting.Off();
            // The core says nothing of how far it is: the bar shows that it works.
            progress = std::make_unique<QProgressDialog>(
                QStringLiteral("Compacting %1: writing its %2 anew without the %3 unused...")
                    .arg(ArchiveName(&archive), SizeText(kept), SizeText(unused)),
                QStringLiteral("&Cancel"), 0, 0, this);
            progress->setObjectName(QStringLiteral("CompactProgress1"));
            progress->setWindowTitle(title);
            progress->setWindowModality(Qt::ApplicationModal);
            progress->setMinimumDuration(0);
            progress->setAutoClose(false);
            progress->setAutoReset(false);
            progress->setValue(0);
            progress->show();
        } else if (sinceShown.elapsed() < ProgressIntervalMs) {
            return;
        }
        sinceShown.start();
        QApplication::processEvents();
        if (progress->wasCanceled())
            throw ECompactCancelled();
    };

    // No worker reads the archive while its file is replaced; the listing
    // that follows asks for the thumbnails anew.
    thumbnails_->Reset(MainArchive, TerrainArchive);
    std::optional<CompactReport> report;
    QString failure;
    bool cancelled = false;
    try {
        report = CompactArchive(archive, options);
    } catch (const ECompactCancelled&) {
        cancelled = true;
    } catch (const EArchiveEdit& error) {
        // A cancel that the core passed on with its own words.
        cancelled = progress && progress->wasCanceled();
        failure = QString::fromStdString(error.Message());
    }
    waiting.Off();
    progress.reset();

    if (cancelled) {
        StatusBar1->showMessage(
            QStringLiteral("Compact cancelled; %1 is as it was").arg(ArchiveName(&archive)));
        return false;
    }
    // The core's words say whether the archive is as it was or compacted
    // all the same (the new file could not be opened again, or is not yet
    // safe from a power cut): the list follows the file either way.
    AnnounceOwnChange();
    if (!failure.isEmpty()) {
        QMessageBox box(
            QMessageBox::Warning, title,
            QStringLiteral("Compacting %1 failed.\n\n%2").arg(ArchiveName(&archive), failure),
            QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("EditRefused1"));
        box.exec();
        return false;
    }
    ShowChangedRecords(&archive, following);
    QString done =
        QStringLiteral("Compacted %1 from %2 to %3")
            .arg(ArchiveName(&archive), SizeText(report->OldSize), SizeText(report->NewSize));
    if (!report->Backup.empty())
        done += QStringLiteral("; the archive as it was is kept as ") + NativePath(report->Backup);
    StatusBar1->showMessage(done);
    return true;
}

void Tfrm_pffbrowser::ShowUnusedBytes() {
    unusedNamed_.clear();
    QStringList parts, why;
    bool changeable = false;
    for (tPFFFile* archive : {MainArchive, TerrainArchive}) {
        if (!archive || !archive->IsOpen())
            continue;
        const int64_t size = archive->ArchiveStream()->Size();
        const uint64_t unused = UnusedBytes(*archive);
        if (size <= 0 || unused * UnusedShare <= static_cast<uint64_t>(size))
            continue;
        unusedNamed_.push_back(archive);
        parts << QStringLiteral("%1: %2 of %3 unused")
                     .arg(ArchiveName(archive), SizeText(unused),
                          SizeText(static_cast<uint64_t>(size)));
        const QString whyNot = WhyNotChangeable(archive);
        changeable = changeable || whyNot.isEmpty();
        if (!whyNot.isEmpty())
            why << whyNot;
    }
    UnusedNote1->setVisible(!parts.isEmpty());
    if (parts.isEmpty())
        return;
    UnusedNote1->setText(parts.join(QStringLiteral(", ")) +
                         (changeable ? QStringLiteral(" \u2014 Compact...") : QString()));
    UnusedNote1->setEnabled(changeable);
    UnusedNote1->setToolTip(
        changeable ? QStringLiteral("Write the archive anew without its unused bytes (File, "
                                    "Compact); the archive as it is now is kept as a backup")
                   : why.join(QLatin1Char('\n')));
}

} // namespace shx
