// The browser's commands that change the archives: add files (also dropped
// on the list), replace an entry's bytes, rename an entry, delete entries.
// Each is one change of one archive through the core, on the records of the
// rows it names.
#include "browser/entry_model.h"
#include "browser/entry_thumbnails.h"
#include "browser/form_pffbrowser.h"
#include "core/game.h"
#include "platform/qt_text.h"
#include "widgets/write_failures.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace shx {

namespace {

// Converts the core's std::string to a QString; QString::fromStdString reads the bytes as UTF-8,
// and every core message and name shown in this file passes through here.
QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Picks the singular text only for a count of exactly 1; any other count, zero included, fills %1
// of the plural. For example, 3 with "%1 files" gives "3 files", and 0 gives "0 files".
QString CountText(size_t count, const char* one, const char* many) {
    return count == 1 ? QString::fromLatin1(one) : QString::fromLatin1(many).arg(count);
}

// The files of a drag from a file manager (local files only).
QStringList LocalFiles(const QMimeData* data) {
    // A null mime data or a drag without URLs gives an empty list. URLs that are not local files
    // are dropped one by one, so a mixed drag keeps only its local files.
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

// The path is encoded with the file system's own encoding (QFile::encodeName), so the core can
// open it as bytes. Every other field of the source keeps its default.
EditSource FileSource(const QString& file) {
    EditSource source;
    source.Path = QFile::encodeName(file).toStdString();
    return source;
}

// The backup a change made, if it made one.
QStringList BackupOf(const EditReport& report) {
    // An empty Backup means the change kept no copy. The empty list then makes BackupNote add
    // nothing to the status line.
    if (report.Backup.empty())
        return {};
    return {QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(report.Backup)))};
}

// The status line's word on the backups changes made.
QString BackupNote(const QStringList& backups) {
    // No backups gives an empty string, so callers can always append the result to their status
    // text.
    if (backups.isEmpty())
        return {};
    return (backups.size() == 1 ? QStringLiteral("; the archive as it was is kept as ")
                                : QStringLiteral("; the archives as they were are kept as ")) +
           backups.join(QStringLiteral(" and "));
}

// A list of texts in a message: the first few, then how many more.
QString NamedList(const QStringList& texts, int named) {
    // Lists at most `named` texts, one per line, then a tail line. For example, 7 texts with named
    // 5 give five lines and then "and 2 more". When named is at least the count, all texts are
    // listed and there is no tail.
    QStringList lines = texts.mid(0, named);
    if (texts.size() > named)
        lines << QStringLiteral("and %1 more").arg(texts.size() - named);
    return lines.join(QLatin1Char('\n'));
}

// The dialog of Rename: the new name, and in words why it cannot name an
// entry while it cannot.
class RenameDialog : public QDialog {
public:
    // Builds the caption, field, reason label and buttons top to bottom, and rechecks the name on
    // every keystroke. Ok starts disabled, because the field starts with the old name.
    RenameDialog(QWidget* parent, const QString& oldName) : QDialog(parent), oldName_(oldName) {
        setObjectName(QStringLiteral("RenameDialog1"));
        setWindowTitle(QStringLiteral("Rename"));
        auto* layout = new QVBoxLayout(this);
        // The & marks the mnemonic; with the line edit as buddy, Alt+N moves focus to the field.
        auto* caption = new QLabel(QStringLiteral("&New name for %1:").arg(oldName));
        Name = new QLineEdit(oldName);
        Name->setObjectName(QStringLiteral("NewName1"));
        caption->setBuddy(Name);
        Problem = new QLabel;
        Problem->setObjectName(QStringLiteral("NameProblem1"));
        Problem->setWordWrap(true);
        Problem->setStyleSheet(QStringLiteral("color: #b00000"));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        Ok = buttons->button(QDialogButtonBox::Ok);
        Ok->setObjectName(QStringLiteral("RenameOk1"));
        buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("RenameCancel1"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(caption);
        layout->addWidget(Name);
        layout->addWidget(Problem);
        layout->addWidget(buttons);
        connect(Name, &QLineEdit::textChanged, this, &RenameDialog::Check);
        // The base name is chosen, as file managers do, so typing keeps the extension.
        const int dot = oldName.lastIndexOf(QLatin1Char('.'));
        // Selects up to the last dot: "map.pcx" gives dot 3 and selects "map". A leading dot
        // (".cfg" gives 0) or no dot at all (-1) selects the whole name.
        Name->setSelection(0, dot > 0 ? dot : oldName.size());
        // Room for two lines of the reason from the start: the dialog keeps
        // its size while the user types.
        const QFontMetrics metrics = Problem->fontMetrics();
        // The width of 34 'M's gives the reason text a fixed width, so wrapping does not resize
        // the dialog.
        setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('M')) * 34);
        Problem->setMinimumHeight(metrics.lineSpacing() * 2 + 2);
        Problem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The first check runs once the widgets exist, so the reason label and Ok reflect the
        // starting text before the dialog shows.
        Check();
    }

    // Public so that Rename1Click can read the accepted text after exec() returns.
    QLineEdit* Name;
    QLabel* Problem;
    QPushButton* Ok;

private:
    // Asks the core's EntryNameProblem for a reason and shows it as a sentence: first letter
    // raised, a full stop added. Ok is enabled only when there is no reason and the text differs
    // from the old name, so an unchanged name cannot be submitted.
    void Check() {
        const QString typed = Name->text();
        const std::string problem = EntryNameProblem(typed.toStdString());
        if (!problem.empty()) {
            QString words = Utf8(problem);
            words[0] = words[0].toUpper();
            Problem->setText(words + QLatin1Char('.'));
        } else {
            Problem->clear();
        }
        Ok->setEnabled(problem.empty() && typed != oldName_);
    }

    // The name the entry had; Check compares the typed text against it.
    QString oldName_;
};

} // namespace

// Each command is created through RowsCommand, placed in the Edit menu and wired to its handler.
// The action pointers are kept so that UpdateEditActions can turn them on or off and give reasons.
void Tfrm_pffbrowser::BuildEditActions() {
    auto add = [this](const char* name, const QString& caption, auto handler,
                      const QKeySequence& shortcut) {
        QAction* action = RowsCommand(name, caption, shortcut);
        Edit1->addAction(action);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    AddFiles1 = add("AddFiles1", QStringLiteral("&Add files..."), &Tfrm_pffbrowser::AddFiles1Click,
                    QKeySequence(Qt::Key_Insert));
    ReplaceWith1 = add("ReplaceWith1", QStringLiteral("Re&place with..."),
                       &Tfrm_pffbrowser::ReplaceWith1Click, QKeySequence(Qt::CTRL | Qt::Key_R));
    Rename1 = add("Rename1", QStringLiteral("&Rename..."), &Tfrm_pffbrowser::Rename1Click,
                  QKeySequence(Qt::Key_F2));
    Delete1 = add("Delete1", QStringLiteral("&Delete..."), &Tfrm_pffbrowser::Delete1Click,
                  QKeySequence(QKeySequence::Delete));
    // A command that is off says why when pointed at.
    Edit1->setToolTipsVisible(true);
}

// The main archive shows its label and the terrain archive shows TerrainSourceLabel. A null or
// unknown archive reads as "the archive", so messages stay readable either way.
QString Tfrm_pffbrowser::ArchiveName(const tPFFFile* archive) const {
    if (archive && archive == MainArchive)
        return AnsiToQString(MainLabel);
    if (archive && archive == TerrainArchive)
        return QString::fromLatin1(TerrainSourceLabel);
    return QStringLiteral("the archive");
}

// An empty result means the archive can be changed; every command and drop test uses isEmpty() on
// it. A null archive and a closed archive get the same reason, and a read-only archive adds the
// core's explanation of the read-only open for its file.
QString Tfrm_pffbrowser::WhyNotChangeable(const tPFFFile* archive) const {
    if (!archive || !archive->IsOpen())
        return QStringLiteral("No archive is open");
    if (archive->IsReadOnly())
        return QStringLiteral("%1 is open read-only and cannot be changed: %2")
            .arg(ArchiveName(archive),
                 Utf8(WhyArchiveNotOpen(PFFOpenStatus::OpenedReadOnly,
                                        archive->ArchiveStream()->FileName())));
    return {};
}

// Prefers the first selected row's archive. With nothing selected, it takes the first open
// archive, main before terrain. If neither is open it still returns MainArchive, which may be null
// or closed, so that WhyNotChangeable can give the reason.
tPFFFile* Tfrm_pffbrowser::AddTarget() const {
    const int row = FirstSelected();
    if (row >= 0)
        return ArchiveOfRow(row);
    if (MainArchive && MainArchive->IsOpen())
        return MainArchive;
    if (TerrainArchive && TerrainArchive->IsOpen())
        return TerrainArchive;
    return MainArchive;
}

// Returns the one editable row, or -1 with the first failing reason in whyNot. The checks run in
// order: a selection, a single row, an archive that can be changed, not empty space, and a record
// that holds an entry. The order decides which reason the user sees.
int Tfrm_pffbrowser::SingleEntryRow(QString& whyNot) const {
    const std::vector<RowRun> runs = SelectedRuns();
    if (runs.empty()) {
        whyNot = QStringLiteral("Select the entry first");
        return -1;
    }
    // Both several runs and one run over several rows count as more than one entry; for example,
    // rows 4 to 5 are refused.
    if (runs.size() > 1 || runs.front().First != runs.front().Last) {
        whyNot = QStringLiteral("Select only one entry");
        return -1;
    }
    const int row = runs.front().First;
    const tPFFFile* archive = ArchiveOfRow(row);
    whyNot = WhyNotChangeable(archive);
    if (!whyNot.isEmpty())
        return -1;
    if (model_->Row(row).Empty) {
        whyNot = QStringLiteral("Empty space is not an entry");
        return -1;
    }
    // A record listed over more than one row, or a table index past the archive's StoredCount, has
    // no entry to replace or rename.
    if (model_->RowsOfRecord(model_->RecordIndex(row)) > 1 ||
        model_->TableIndex(row) > archive->StoredCount()) {
        whyNot = QStringLiteral("The record holds no entry");
        return -1;
    }
    return row;
}

// Starts with one group per archive that exists, main first, so deletions later run main before
// terrain. Indexes are gathered in selection order, and names are gathered only when withNames is
// set.
std::vector<Tfrm_pffbrowser::EntriesOf> Tfrm_pffbrowser::SelectedEntries(bool withNames) const {
    std::vector<EntriesOf> entries;
    for (tPFFFile* archive : {MainArchive, TerrainArchive})
        if (archive)
            entries.push_back({archive, {}, {}});
    // Empty space is gone already, and a run of zero records (the end of
    // the table, or records past the end of the file) holds nothing to
    // remove: it is passed over as a whole.
    for (const RowRun& run : SelectedRuns())
        for (int row = run.First; row <= run.Last; ++row) {
            const uint32_t record = model_->RecordIndex(row);
            if (const uint32_t rows = model_->RowsOfRecord(record); rows > 1) {
                // Jumps to the record's last row so that the loop's ++row leaves the whole record.
                // For example, a record starting at row 10 over 3 rows sets row to 12, and the
                // next row checked is 13.
                row = model_->RowOfRecord(record) + static_cast<int>(rows) - 1;
                continue;
            }
            const ListedRow& listed = model_->Row(row);
            tPFFFile* archive = ArchiveOfRow(row);
            const uint32_t index = model_->TableIndex(row);
            // Rows of empty space, rows without an archive, and table indexes beyond StoredCount
            // add nothing.
            if (listed.Empty || !archive || index > archive->StoredCount())
                continue;
            for (EntriesOf& of : entries)
                if (of.Archive == archive) {
                    of.Indexes.push_back(index);
                    if (withNames)
                        of.Names.emplace_back(ShownName(listed));
                }
        }
    // Groups left without indexes are removed, so an empty result means nothing selected can be
    // deleted.
    std::erase_if(entries, [](const EntriesOf& of) { return of.Indexes.empty(); });
    return entries;
}

// The archives Compact would act on: the selected rows' (the main one when
// none is selected), as Add files chooses its archive.
std::vector<tPFFFile*> Tfrm_pffbrowser::CompactCandidates() const {
    // Gathers the distinct archives of the selected rows in order of first appearance, and stops
    // scanning once two are found.
    std::vector<tPFFFile*> candidates;
    for (const RowRun& run : SelectedRuns())
        for (int row = run.First; row <= run.Last; ++row) {
            tPFFFile* archive = ArchiveOfRow(row);
            if (archive &&
                std::find(candidates.begin(), candidates.end(), archive) == candidates.end())
                candidates.push_back(archive);
            if (candidates.size() == 2)
                return candidates;
        }
    // With no archive among the selected rows, the main archive is the candidate even if it is
    // closed, so the reason can come from WhyNotChangeable.
    if (candidates.empty() && MainArchive)
        candidates.push_back(MainArchive);
    return candidates;
}

// The list shows the new table first (the browser's own answer to
// ArchivesEdited, keeping its sort and filter), then the other windows;
// while they hear of it, the browser knows the change for its own.
void Tfrm_pffbrowser::AnnounceOwnChange() {
    // The guard clears the flag in its destructor, so the flag is false again even if a slot
    // connected to ArchivesEdited throws.
    announcingChange_ = true;
    struct Heard {
        bool& announcing;
        ~Heard() { announcing = false; }
    } heard{announcingChange_};
    emit ArchivesEdited();
}

// Recomputes every edit command from the current selection with the same checks the commands run,
// so a disabled command's tooltip is the reason its handler would stop.
void Tfrm_pffbrowser::UpdateEditActions() {
    auto set = [](QAction* action, const QString& whyNot, const QString& what) {
        action->setEnabled(whyNot.isEmpty());
        // The menu shows a tooltip only for a command that is off: the
        // status line describes the others.
        action->setToolTip(whyNot);
        action->setStatusTip(whyNot.isEmpty() ? what : whyNot);
    };
    const tPFFFile* target = AddTarget();
    set(AddFiles1, WhyNotChangeable(target),
        QStringLiteral("Add files to %1 (the selected entry's archive, else the main one)")
            .arg(ArchiveName(target)));

    QString whyNot;
    // Only the reason is needed here; Replace and Rename share it because both need exactly one
    // editable entry.
    SingleEntryRow(whyNot);
    set(ReplaceWith1, whyNot, QStringLiteral("Replace the selected entry's bytes with a file's"));
    set(Rename1, whyNot, QStringLiteral("Give the selected entry another name"));

    QString whyNotDelete;
    const std::vector<EntriesOf> entries = SelectedEntries(false);
    // The first archive that cannot be changed gives the reason, and one such archive turns Delete
    // off, just as Delete1Click stops when any archive refuses.
    for (const EntriesOf& of : entries)
        if (whyNotDelete.isEmpty())
            whyNotDelete = WhyNotChangeable(of.Archive);
    // With no deletable entries, the reason tells an empty selection apart from a selection of
    // only empty space or zero-record runs.
    if (entries.empty())
        whyNotDelete = SelectedRuns().empty() ? QStringLiteral("Select the entries first")
                                              : QStringLiteral("Empty space is not an entry");
    set(Delete1, whyNotDelete,
        QStringLiteral("Delete the selected entries: each becomes empty space in its archive"));

    // Compact is off when none of the archives it would act on can be changed.
    QString whyNotCompact = QStringLiteral("No archive is open");
    // Once one candidate can be changed, the reason stays empty and Compact is on. For example, a
    // read-only main archive selected with a writable terrain archive still enables it. With no
    // candidates at all, it stays off with "No archive is open".
    for (const tPFFFile* archive : CompactCandidates())
        if (!whyNotCompact.isEmpty())
            whyNotCompact = WhyNotChangeable(archive);
    set(Compact1, whyNotCompact,
        QStringLiteral("Write the archive anew without its unused bytes (the selected rows' "
                       "archive, else the main one)"));

    // Names each open, read-only archive with its reason in the tooltip, one per line; the note is
    // hidden when there is none.
    QStringList readOnly, why;
    for (const tPFFFile* archive : {MainArchive, TerrainArchive})
        if (archive && archive->IsOpen() && archive->IsReadOnly()) {
            readOnly << ArchiveName(archive);
            why << WhyNotChangeable(archive);
        }
    ReadOnlyNote1->setText(readOnly.join(QStringLiteral(", ")) + QStringLiteral(": read-only"));
    ReadOnlyNote1->setToolTip(why.join(QLatin1Char('\n')));
    ReadOnlyNote1->setVisible(!readOnly.isEmpty());
}

// Resets the thumbnails, then runs the core's EditArchive under a wait cursor. EArchiveEdit
// becomes a message, and any other exception restores the cursor and propagates. A refused or
// uncommitted change shows why and returns nullopt. A committed one is announced, its warning
// shown, and its report returned.
std::optional<EditReport> Tfrm_pffbrowser::MakeChange(tPFFFile& archive,
                                                      const std::vector<EditOperation>& change,
                                                      const QString& title) {
    std::optional<EditReport> report;
    QString failure;
    // No worker reads the archive while it changes; the listing that follows
    // asks for the thumbnails anew.
    thumbnails_->Reset(MainArchive, TerrainArchive);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        report = EditArchive(archive, change);
    } catch (const EArchiveEdit& error) {
        failure = Utf8(error.Message());
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();

    // A failure message means no report was set; the || stops before report is dereferenced.
    if (!failure.isEmpty() || !report->Committed) {
        QStringList reasons;
        if (report)
            for (const EditResult& result : report->Operations)
                if (result.Outcome == EditOutcome::Refused)
                    reasons << Utf8(result.Reason);
        // With more refused reasons than NamedInQuestion, the message names the first ones plus
        // "and N more", and the full list goes into the detailed text.
        const QString what = failure.isEmpty() ? NamedList(reasons, NamedInQuestion) : failure;
        QMessageBox box(
            QMessageBox::Warning, title,
            QStringLiteral("%1 was not changed.\n\n%2").arg(ArchiveName(&archive), what),
            QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("EditRefused1"));
        if (reasons.size() > NamedInQuestion)
            box.setDetailedText(reasons.join(QLatin1Char('\n')));
        box.exec();
        return std::nullopt;
    }

    // Announced before any warning box opens, so the list already shows the new table while the
    // warning is up.
    AnnounceOwnChange();
    if (!report->Warning.empty()) {
        QMessageBox box(QMessageBox::Warning, title, Utf8(report->Warning), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("EditWarning1"));
        box.exec();
    }
    return report;
}

// Maps each table index to its row in the listing; indexes with no row are left out. The old
// selection is cleared in every case, and the current row is the first index's row in the given
// order.
void Tfrm_pffbrowser::ShowChangedRecords(const tPFFFile* archive,
                                         const std::vector<uint32_t>& indexes) {
    // Any archive other than the terrain one is looked up as the main source.
    const ArchiveSource source =
        archive == TerrainArchive ? ArchiveSource::Terrain : ArchiveSource::Main;
    std::vector<RowRun> runs;
    for (uint32_t index : indexes)
        if (const int row = model_->RowOfEntry(source, index); row >= 0)
            runs.push_back({row, row});
    QItemSelectionModel* selection = ListView1->selectionModel();
    selection->clearSelection();
    if (runs.empty())
        return;
    selection->setCurrentIndex(model_->index(runs.front().First, 0), QItemSelectionModel::NoUpdate);
    // Sorted by row for the selection, while the current index set above stays on the first
    // changed entry in caller order.
    std::vector<RowRun> sorted = runs;
    std::sort(sorted.begin(), sorted.end(),
              [](const RowRun& a, const RowRun& b) { return a.First < b.First; });
    QItemSelection rows;
    for (const RowRun& run : sorted)
        rows.select(model_->index(run.First, 0), model_->index(run.Last, ColCount - 1));
    selection->select(rows, QItemSelectionModel::ClearAndSelect);
    ListView1->scrollTo(selection->currentIndex());
    ListView1Icons->scrollTo(selection->currentIndex());
}

// --- the commands ----------------------------------------------------------------

void Tfrm_pffbrowser::AddFiles1Click() {
    // Returns quietly when the target cannot be changed, the case in which UpdateEditActions has
    // turned the command off.
    tPFFFile* archive = AddTarget();
    if (!WhyNotChangeable(archive).isEmpty())
        return;
    QFileDialog dialog(this, QStringLiteral("Add files to %1").arg(ArchiveName(archive)),
                       StartFolder(archive));
    dialog.setObjectName(QStringLiteral("AddFilesDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Add"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    lastFolder_ = dialog.directory().absolutePath();
    AddFiles(archive, dialog.selectedFiles());
}

// Shared by the menu command and a drop. The archive is checked again here, because a drop's work
// runs after the event. Files that share a present entry name are replaced or skipped as the user
// answers, and the result's records are then selected.
void Tfrm_pffbrowser::AddFiles(tPFFFile* archive, const QStringList& files) {
    if (files.isEmpty())
        return;
    if (const QString whyNot = WhyNotChangeable(archive); !whyNot.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Add files"),
                        whyNot + QLatin1Char('.'), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("EditRefused1"));
        box.exec();
        return;
    }
    const std::optional<QStringList> present = AskAboutPresentNames(*archive, files);
    if (!present)
        return;
    std::vector<EditOperation> change;
    for (const QString& file : files) {
        const bool replaces = present->contains(file);
        // addingReplaces_ holds the answer AskAboutPresentNames just gave; with Skip, present
        // files are left out of the change.
        if (replaces && !addingReplaces_)
            continue;
        change.push_back(EditOperation::Add({}, FileSource(file), {}, replaces));
    }
    if (change.empty())
        return;
    const std::optional<EditReport> report =
        MakeChange(*archive, change, QStringLiteral("Add files"));
    if (!report)
        return;
    std::vector<uint32_t> made;
    uint64_t bytes = 0;
    size_t replaced = 0;
    for (const EditResult& result : report->Operations) {
        // Every operation's result counts, so the added count is the total minus those replaced.
        // For example, 3 results with 1 replaced gives "Added 2 files and replaced 1 entry".
        made.push_back(result.Index);
        bytes += result.Bytes;
        replaced += result.Replaced ? 1 : 0;
    }
    ShowChangedRecords(archive, made);
    StatusBar1->showMessage(AddedText(made.size() - replaced, replaced, bytes, archive) +
                            BackupNote(BackupOf(*report)));
}

// "Added 2 files (9 bytes) to SHVG", "Replaced 1 entry (4 bytes) in SHVG",
// or "Added 2 files and replaced 1 entry (13 bytes) in SHVG".
QString Tfrm_pffbrowser::AddedText(size_t added, size_t replaced, uint64_t bytes,
                                   const tPFFFile* archive) const {
    // When both counts are zero, the first branch is taken and reads "Added 0 files".
    const QString addedText = CountText(added, "1 file", "%1 files");
    const QString replacedText = CountText(replaced, "1 entry", "%1 entries");
    if (replaced == 0)
        return QStringLiteral("Added %1 (%2) to %3")
            .arg(addedText, SizeText(bytes), ArchiveName(archive));
    if (added == 0)
        return QStringLiteral("Replaced %1 (%2) in %3")
            .arg(replacedText, SizeText(bytes), ArchiveName(archive));
    return QStringLiteral("Added %1 and replaced %2 (%3) in %4")
        .arg(addedText, replacedText, SizeText(bytes), ArchiveName(archive));
}

// The file dialogs open where the user last took a file from, else in the
// archive's own folder (the game folder), never in the program's working one.
QString Tfrm_pffbrowser::StartFolder(const tPFFFile* archive) const {
    // A remembered folder wins. With no archive or stream, the result is lastFolder_ even when it
    // is empty.
    if (!lastFolder_.isEmpty() || !archive || !archive->ArchiveStream())
        return lastFolder_;
    return QFileInfo(
               QFile::decodeName(QByteArray::fromStdString(archive->ArchiveStream()->FileName())))
        .absolutePath();
}

// Files named as entries the archive holds already: the user has those
// entries take the files' bytes, leaves those files out, or adds nothing
// (none). Returns the files the question was about.
std::optional<QStringList> Tfrm_pffbrowser::AskAboutPresentNames(const tPFFFile& archive,
                                                                 const QStringList& files) {
    // A file counts as present when the archive's IndexOf, given the file's base name, answers
    // above zero; the folder part plays no role.
    QStringList present, names;
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        if (archive.IndexOf(QStringToAnsi(name)) > 0) {
            present << file;
            names << name;
        }
    }
    // Cleared before the early return, so an earlier Replace answer never carries into a later
    // add.
    addingReplaces_ = false;
    if (present.isEmpty())
        return present;
    // For example: "SHVG holds entries of these names: a.pcx, b.pcx." Past NamedInQuestion names,
    // the rest are counted as " and N more".
    QMessageBox box(
        QMessageBox::Question, QStringLiteral("Add files"),
        QStringLiteral("%1 holds %2 already: %3.")
            .arg(ArchiveName(&archive),
                 names.size() == 1 ? QStringLiteral("an entry of that name")
                                   : QStringLiteral("entries of these names"),
                 names.mid(0, NamedInQuestion).join(QStringLiteral(", ")) +
                     (names.size() > NamedInQuestion
                          ? QStringLiteral(" and %1 more").arg(names.size() - NamedInQuestion)
                          : QString())),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("AddExisting1"));
    box.setInformativeText(
        QStringLiteral("Replace their bytes with the files', or add only the other files?"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Replace"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Skip those"));
    // Cancel is the default, so pressing Enter leaves the archive untouched.
    box.setDefaultButton(QMessageBox::Cancel);
    // Replace sets addingReplaces_ and returns the files; Skip returns them with it false, so
    // AddFiles leaves them out; Cancel or closing the box returns nullopt and nothing is added.
    switch (box.exec()) {
    case QMessageBox::Yes:
        addingReplaces_ = true;
        return present;
    case QMessageBox::No:
        return present;
    default:
        return std::nullopt;
    }
}

// Runs the same checks as the command's enablement and drops the reason, so a command triggered
// without a valid single entry does nothing.
std::optional<Tfrm_pffbrowser::SelectedEntry> Tfrm_pffbrowser::ChosenEntry() const {
    QString whyNot;
    const int row = SingleEntryRow(whyNot);
    if (row < 0)
        return std::nullopt;
    return SelectedEntry{ArchiveOfRow(row), model_->TableIndex(row),
                         AnsiToQString(ShownName(model_->Row(row)))};
}

// One Replace operation on the chosen record. The status line's size is the first operation's byte
// count, because the change holds only that one operation.
void Tfrm_pffbrowser::ReplaceWith1Click() {
    const std::optional<SelectedEntry> chosen = ChosenEntry();
    if (!chosen)
        return;
    tPFFFile* archive = chosen->Archive;
    const uint32_t index = chosen->Index;
    const QString& name = chosen->Name;
    QFileDialog dialog(this,
                       QStringLiteral("Replace %1 in %2 with").arg(name, ArchiveName(archive)),
                       StartFolder(archive));
    dialog.setObjectName(QStringLiteral("ReplaceWithDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Replace"));
    // Accepting with no file selected is treated the same as cancelling.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    lastFolder_ = dialog.directory().absolutePath();
    const QString file = dialog.selectedFiles().front();
    const std::optional<EditReport> report =
        MakeChange(*archive, {EditOperation::Replace(index, FileSource(file))},
                   QStringLiteral("Replace with"));
    if (!report)
        return;
    ShowChangedRecords(archive, {index});
    StatusBar1->showMessage(QStringLiteral("Replaced %1 in %2 with %3 (%4)")
                                .arg(name, ArchiveName(archive), QFileInfo(file).fileName(),
                                     SizeText(report->Operations.front().Bytes)) +
                            BackupNote(BackupOf(*report)));
}

void Tfrm_pffbrowser::Rename1Click() {
    const std::optional<SelectedEntry> chosen = ChosenEntry();
    if (!chosen)
        return;
    tPFFFile* archive = chosen->Archive;
    const uint32_t index = chosen->Index;
    const QString& oldName = chosen->Name;
    RenameDialog dialog(this, oldName);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog accepts only a name EntryNameProblem passes and that differs from the old one;
    // should the core still refuse, MakeChange shows its reasons and nothing is reported.
    const QString newName = dialog.Name->text();
    const std::optional<EditReport> report = MakeChange(
        *archive, {EditOperation::Rename(index, newName.toStdString())}, QStringLiteral("Rename"));
    if (!report)
        return;
    ShowChangedRecords(archive, {index});
    StatusBar1->showMessage(
        QStringLiteral("Renamed %1 in %2 to %3").arg(oldName, ArchiveName(archive), newName) +
        BackupNote(BackupOf(*report)));
}

void Tfrm_pffbrowser::Delete1Click() {
    // The names are gathered for the confirmation, and the indexes are grouped per archive, main
    // first.
    const std::vector<EntriesOf> entries = SelectedEntries(true);
    if (entries.empty())
        return;
    // Any selected archive that cannot be changed stops the whole delete, before the question is
    // asked.
    for (const EntriesOf& of : entries)
        if (!WhyNotChangeable(of.Archive).isEmpty())
            return;
    QStringList names;
    size_t count = 0;
    for (const EntriesOf& of : entries) {
        count += of.Indexes.size();
        for (const std::string& name : of.Names)
            names << QStringLiteral("%1 (%2)").arg(AnsiToQString(name), ArchiveName(of.Archive));
    }
    QMessageBox question(QMessageBox::Question, QStringLiteral("Delete"),
                         QStringLiteral("Delete %1?\n\n%2")
                             .arg(CountText(count, "this entry", "these %1 entries"),
                                  NamedList(names, NamedInQuestion)),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setObjectName(QStringLiteral("DeleteQuestion1"));
    // The backup the change keeps, where none is there yet.
    QStringList backups;
    // Names the archive path plus ".bak" for each archive where that file does not exist yet;
    // paths that already exist are left out of the note.
    for (const EntriesOf& of : entries) {
        const QString backup =
            QFile::decodeName(QByteArray::fromStdString(of.Archive->ArchiveStream()->FileName())) +
            QStringLiteral(".bak");
        if (!QFileInfo::exists(backup))
            backups << QDir::toNativeSeparators(backup);
    }
    QString after = count == 1 ? QStringLiteral("The entry becomes empty space in its archive.")
                               : QStringLiteral("Each becomes empty space in its archive.");
    if (!backups.isEmpty())
        after += QStringLiteral("\nThe archive as it is now is kept as %1.")
                     .arg(backups.join(QStringLiteral(" and ")));
    question.setInformativeText(after);
    // Yes is the default, unlike the Add question; closing the box counts as No.
    question.setDefaultButton(QMessageBox::Yes);
    if (question.exec() != QMessageBox::Yes)
        return;

    // One change for each archive: the main archive's is made even when the
    // terrain archive's is refused, and the message says which one was not.
    QStringList done;
    QStringList backupsMade;
    std::vector<std::pair<const tPFFFile*, std::vector<uint32_t>>> changed;
    // Each archive is changed on its own. A refused change shows its own message from MakeChange,
    // and the loop goes on to the next archive.
    for (const EntriesOf& of : entries) {
        std::vector<EditOperation> change;
        for (uint32_t index : of.Indexes)
            change.push_back(EditOperation::Remove(index));
        const std::optional<EditReport> report =
            MakeChange(*of.Archive, change, QStringLiteral("Delete"));
        if (!report)
            continue;
        backupsMade << BackupOf(*report);
        done << QStringLiteral("%1 from %2")
                    .arg(CountText(of.Indexes.size(), "1 entry", "%1 entries"),
                         ArchiveName(of.Archive));
        changed.emplace_back(of.Archive, of.Indexes);
    }
    if (changed.empty())
        return;
    // When both archives changed, only the first group's records are selected, which is the main
    // archive's because of the order SelectedEntries keeps.
    ShowChangedRecords(changed.front().first, changed.front().second);
    StatusBar1->showMessage(QStringLiteral("Deleted ") + done.join(QStringLiteral(" and ")) +
                            BackupNote(backupsMade));
}

// --- files dropped on the list ------------------------------------------------

bool Tfrm_pffbrowser::DragEvent(QWidget* viewport, QEvent* event) {
    // Handles drags over a list viewport and returns true when the event is dealt with here.
    // DragEnter accepts any drag with local files, so that DragMove can judge each position. The
    // drop adds the files to the archive under the pointer.
    auto* view = qobject_cast<QAbstractItemView*>(viewport->parentWidget());
    // A row under the pointer names the archive; below the rows, Add files'.
    auto target = [&](const QPointF& at) {
        const QModelIndex index = view ? view->indexAt(at.toPoint()) : QModelIndex();
        // For example, a pointer over a terrain row targets the terrain archive, while the empty
        // area below the rows targets AddTarget's archive.
        return index.isValid() ? ArchiveOfRow(index.row()) : AddTarget();
    };
    // Rows dragged out of this window are files for other programs, not
    // files to add.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
        event->type() == QEvent::Drop) {
        // All three event types derive from QDropEvent in Qt, so the cast is valid for each of
        // them.
        auto* drag = static_cast<QDropEvent*>(event);
        if (DraggedFromHere(drag)) {
            drag->ignore();
            return true;
        }
    }
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        // A drag without local files returns false, so the view's own handling receives it.
        if (LocalFiles(drag->mimeData()).isEmpty())
            return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (LocalFiles(drag->mimeData()).isEmpty())
            return false;
        // Acceptance is decided per position, so the pointer shows a refusal over rows of a
        // read-only archive and acceptance over a writable one.
        if (WhyNotChangeable(target(drag->position())).isEmpty()) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = LocalFiles(drop->mimeData());
        if (files.isEmpty())
            return false;
        tPFFFile* archive = target(drop->position());
        // The target is checked again at the drop, because it depends on where the pointer was
        // released.
        if (!WhyNotChangeable(archive).isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The file manager waits until the drop is taken; the change, and
        // any message it shows, come after.
        QTimer::singleShot(0, this, [this, archive, files] { AddFiles(archive, files); });
        return true;
    }
    default:
        return false;
    }
}

} // namespace shx
