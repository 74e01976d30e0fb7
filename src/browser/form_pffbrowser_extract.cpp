// Taking entries out of the archives: extraction of the selected rows into a
// folder, "Open with..." (the desktop's own program on a private copy),
// copying the rows' names, and dragging rows out onto a file manager.
#include "browser/entry_model.h"
#include "browser/form_pffbrowser.h"
#include "core/entry_kinds.h"
#include "core/extraction.h"
#include "core/write_failure.h"
#include "platform/bytes.h"
#include "platform/file_output.h"
#include "platform/qt_text.h"
#include "widgets/existing_file_question.h"
#include "widgets/form_SelectXtractdir.h"
#include "widgets/write_failures.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace shx {

namespace {

// A name as the user can read it, control bytes spelt out.
QString Readable(const std::string& ansi) {
    std::string text;
    for (char c : ansi) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static const char hex[] = "0123456789ABCDEF";
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 0xF];
        } else {
            text += c;
        }
    }
    return text.empty() ? QStringLiteral("(empty name)") : AnsiToQString(text);
}

// The record an entry stands for, a zero record past the stored ones.
tPFFfatEntry RecordOfEntry(const EntryRef& entry) {
    if (entry.Archive && entry.Index >= 1 && entry.Index <= entry.Archive->StoredCount())
        return entry.Archive->Fat[entry.Index];
    return tPFFfatEntry{};
}

// The file the core writes an entry to, before anything is asked: "" for an
// entry that writes none (a name that is not a plain file name, empty space).
std::string PlannedFile(const EntryRef& entry, const std::string& folder) {
    const tPFFfatEntry record = RecordOfEntry(entry);
    if (IsEmptySpace(record))
        return {};
    return ExtractionTarget(folder, tBASEPFFFile::EntryName(record.Name));
}

// The positions of the entries in rounds: the first round names each file
// once, the second holds the second entry of each file, and so on, each in
// the order given. Within a round no two entries name one file, so every
// one is written (the core lets the later of two such entries supersede the
// earlier one); an entry of a later round finds the file of an earlier one
// there, and is asked about it.
std::vector<std::vector<size_t>> RoundsOfDistinctFiles(const std::vector<std::string>& files) {
    std::vector<std::vector<size_t>> rounds(1);
    std::unordered_map<std::string, size_t> earlier;
    for (size_t i = 0; i < files.size(); ++i) {
        const size_t round = files[i].empty() ? 0 : earlier[files[i]]++;
        if (round == rounds.size())
            rounds.emplace_back();
        rounds[round].push_back(i);
    }
    return rounds;
}

// The report of a run before it starts: every entry with its name and file,
// not reached.
ExtractionReport ReportBeforeWriting(const std::vector<EntryRef>& entries,
                                     const std::vector<std::string>& files) {
    ExtractionReport report;
    for (size_t i = 0; i < entries.size(); ++i) {
        ExtractedEntry& entry = report.Entries.emplace_back();
        entry.Name = tBASEPFFFile::EntryName(RecordOfEntry(entries[i]).Name);
        entry.Path = files[i];
    }
    return report;
}

// A round's report entered in the run's, at the round's positions.
void EnterRound(ExtractionReport& run, const ExtractionReport& round,
                const std::vector<size_t>& positions) {
    for (size_t i = 0; i < positions.size(); ++i)
        run.Entries[positions[i]] = round.Entries[i];
    run.Files += round.Files;
    run.Bytes += round.Bytes;
    run.RefusedRecords += round.RefusedRecords;
    run.Failed += round.Failed;
    run.Kept += round.Kept;
    run.Cancelled = run.Cancelled || round.Cancelled;
}

// Whether a round ended before its last entry: cancelled, or stopped at a
// file that could not be written.
bool EndedEarly(const ExtractionReport& round) {
    return round.Cancelled ||
           std::any_of(round.Entries.begin(), round.Entries.end(), [](const ExtractedEntry& e) {
               return e.Outcome == ExtractionOutcome::NotReached;
           });
}

// Writes the entries round by round (RoundsOfDistinctFiles), telling the
// question which files the run wrote and which names its files are to
// take; before counts the entries of the rounds done.
ExtractionReport ExtractInRounds(const std::vector<EntryRef>& entries, const std::string& folder,
                                 const ExtractionHooks& hooks,
                                 const std::vector<const tBASEPFFFile*>& open,
                                 ExistingFileQuestion& existing, size_t& before) {
    std::vector<std::string> files;
    std::unordered_set<std::string> names;
    for (const EntryRef& entry : entries) {
        files.push_back(PlannedFile(entry, folder));
        if (!files.back().empty())
            names.insert(FileNameOfPath(files.back()));
    }
    existing.Reserve(std::move(names));
    ExtractionReport run = ReportBeforeWriting(entries, files);
    for (const std::vector<size_t>& positions : RoundsOfDistinctFiles(files)) {
        std::vector<EntryRef> round;
        for (const size_t i : positions)
            round.push_back(entries[i]);
        ExtractionReport done;
        ExtractEntries(round, folder, done, hooks, open);
        EnterRound(run, done, positions);
        for (const ExtractedEntry& entry : done.Entries)
            if (entry.Outcome == ExtractionOutcome::Written)
                existing.AddWritten(entry.Path);
        before += positions.size();
        if (EndedEarly(done))
            break;
    }
    return run;
}

// Files that the run wrote under another name than the entry's own.
uint64_t RenamedFiles(const ExtractionReport& report, const std::string& folder) {
    return std::count_if(report.Entries.begin(), report.Entries.end(),
                         [&](const ExtractedEntry& entry) {
                             return entry.Outcome == ExtractionOutcome::Written &&
                                    entry.Path != ExtractionTarget(folder, entry.Name);
                         });
}

} // namespace

// --- the commands --------------------------------------------------------------

void Tfrm_pffbrowser::BuildOpenActions() {
    auto add = [this](const char* name, const QString& caption, auto handler,
                      const QKeySequence& shortcut) {
        QAction* action = RowsCommand(name, caption, shortcut);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // Enter keeps its own meaning in the list: it opens a row that has a
    // viewer here, and nothing else.
    Open1 = add("Open1", QStringLiteral("&Open"), &Tfrm_pffbrowser::Open1Click, QKeySequence());
    OpenWith1 = add("OpenWith1", QStringLiteral("Open &with..."), &Tfrm_pffbrowser::OpenWith1Click,
                    QKeySequence(Qt::SHIFT | Qt::Key_Return));
    CopyName1 = add("CopyName1", QStringLiteral("Copy &name"), &Tfrm_pffbrowser::CopyName1Click,
                    QKeySequence::Copy);
    QAction* first = File1->actions().value(0);
    File1->insertActions(first, {Open1, OpenWith1});
    File1->insertSeparator(first);
    File1->insertAction(StopSound1, CopyName1);
    File1->setToolTipsVisible(true);
}

// The rows' own menu: what opens, extracts or names the rows, then the
// changes.
void Tfrm_pffbrowser::BuildListMenu() {
    ListMenu1 = new QMenu(this);
    ListMenu1->setObjectName(QStringLiteral("ListMenu1"));
    ListMenu1->setToolTipsVisible(true);
    ListMenu1->addActions({Open1, OpenWith1, Extract1, CopyName1});
    ListMenu1->addSeparator();
    ListMenu1->addActions({AddFiles1, ReplaceWith1, Rename1, Delete1});
    ListMenu1->setDefaultAction(Open1);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(ListView1),
                                    static_cast<QAbstractItemView*>(ListView1Icons)}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            ListMenu1->popup(view->viewport()->mapToGlobal(at));
        });
    }
}

QString Tfrm_pffbrowser::WhyNotOnDesktop(int row) const {
    if (row < 0)
        return QStringLiteral("Select an entry first");
    const ListedRow& listed = model_->Row(row);
    if (listed.Empty)
        return QStringLiteral("Empty space is not an entry");
    if (!ArchiveOfRow(row))
        return QStringLiteral("The archive is closed");
    if (!MayHandToDesktop(ShownName(listed)))
        return QStringLiteral("Only pictures, sounds, text and the game's data files are handed "
                              "to other programs");
    return {};
}

void Tfrm_pffbrowser::UpdateOpenActions() {
    const int row = RowToOpen();
    const QString whyNotDesktop = WhyNotOnDesktop(row);
    const bool hasViewer = ViewerOfRow(row) != nullptr;
    Open1->setEnabled(hasViewer || whyNotDesktop.isEmpty());
    Open1->setStatusTip(hasViewer ? QStringLiteral("Show or play the entry here")
                                  : QStringLiteral("Open a copy of the entry with the desktop's "
                                                   "program for its type"));
    OpenWith1->setEnabled(whyNotDesktop.isEmpty());
    OpenWith1->setToolTip(whyNotDesktop);
    OpenWith1->setStatusTip(whyNotDesktop.isEmpty()
                                ? QStringLiteral("Open a read-only copy of the entry with the "
                                                 "desktop's program for its type")
                                : whyNotDesktop);
    const bool anySelected = !SelectedRuns().empty();
    CopyName1->setEnabled(anySelected);
    // Nothing to extract: the command is off and says why, rather than
    // asking for a folder and then writing nothing.
    Extract1->setEnabled(anySelected);
    Extract1->setToolTip(anySelected ? QString() : QStringLiteral("Select the entries to extract"));
}

void Tfrm_pffbrowser::Open1Click() {
    const int row = RowToOpen();
    if (row < 0)
        return;
    if (ViewerOfRow(row))
        ListView1DblClick();
    else
        OpenWith1Click();
}

void Tfrm_pffbrowser::OpenWith1Click() {
    const int row = RowToOpen();
    if (!WhyNotOnDesktop(row).isEmpty())
        return;
    const QString name = Readable(std::string(ShownName(model_->Row(row))));
    const QString folder = NewPrivateFolder();
    if (folder.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Open with"),
                             QStringLiteral("Cannot make a private folder for a copy of %1 in %2.")
                                 .arg(name, QDir::toNativeSeparators(QDir::tempPath())));
        return;
    }
    const ExtractionReport report = ExtractShowingProgress(
        {{ArchiveOfRow(row), model_->TableIndex(row), 1}}, folder.toStdString());
    const ExtractedEntry& copy = report.Entries.front();
    if (copy.Outcome != ExtractionOutcome::Written) {
        QMessageBox::warning(this, QStringLiteral("Open with"),
                             QStringLiteral("Cannot copy %1 for another program: %2")
                                 .arg(name, copy.Outcome == ExtractionOutcome::Failed
                                                ? QString::fromStdString(copy.Reason)
                                                : QStringLiteral("it was not written")));
        return;
    }
    // Read-only and never executable: the program is told that nothing is
    // written back, and nothing in the copy can be run.
    const QString path = QString::fromStdString(copy.Path);
    QFile::setPermissions(path, QFile::ReadOwner);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        QMessageBox::warning(this, QStringLiteral("Open with"),
                             QStringLiteral("No program of this desktop opens %1.").arg(name));
        return;
    }
    StatusBar1->showMessage(QStringLiteral("Opened a read-only copy of %1").arg(name));
}

void Tfrm_pffbrowser::CopyName1Click() {
    QStringList names;
    for (const RowRun& run : SelectedRuns())
        for (int row = run.First; row <= run.Last; ++row)
            names << AnsiToQString(ShownName(model_->Row(row)));
    if (names.isEmpty())
        return;
    QApplication::clipboard()->setText(names.join(QLatin1Char('\n')));
    StatusBar1->showMessage(names.size() == 1
                                ? QStringLiteral("Copied the name %1").arg(names.front())
                                : QStringLiteral("Copied %1 names").arg(names.size()));
}

// Each copy gets a folder of its own, so that two entries of one name, or an
// entry opened twice, never write over a file a program has open. The folders
// lie in one private folder (mode 0700) that goes when the browser does, at
// the program's end.
QString Tfrm_pffbrowser::NewPrivateFolder() {
    if (!privateCopies_) {
        auto made =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/shxtools-XXXXXX"));
        if (!made->isValid())
            return {};
        privateCopies_ = std::move(made);
    }
    const QString folder = privateCopies_->filePath(QString::number(++privateFolders_));
    if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    return folder;
}

// --- dragging rows out -----------------------------------------------------------

std::unique_ptr<QMimeData> Tfrm_pffbrowser::DragData() {
    const std::vector<EntryRef> entries = SelectedEntryRefs();
    if (entries.empty())
        return nullptr;
    const QString folder = NewPrivateFolder();
    if (folder.isEmpty())
        return nullptr;
    const ExtractionReport report = ExtractShowingProgress(entries, folder.toStdString());
    if (report.Cancelled)
        return nullptr;
    QList<QUrl> files;
    for (const ExtractedEntry& entry : report.Entries)
        if (entry.Outcome == ExtractionOutcome::Written)
            files << QUrl::fromLocalFile(QString::fromStdString(entry.Path));
    if (files.isEmpty())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setUrls(files);
    return data;
}

void Tfrm_pffbrowser::DragSelectedRows(QAbstractItemView* view) {
    std::unique_ptr<QMimeData> data = DragData();
    if (!data)
        return;
    auto* drag = new QDrag(view);
    drag->setMimeData(data.release());
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

bool Tfrm_pffbrowser::DraggedFromHere(const QDropEvent* event) const {
    return event->source() == ListView1 || event->source() == ListView1Icons;
}

// --- extraction --------------------------------------------------------------------

void Tfrm_pffbrowser::Extract1Click() {
    if (!frm_selectXtractdir || SelectedRuns().empty())
        return;
    frm_selectXtractdir->OkAction = QStringLiteral("Extract");
    if (frm_selectXtractdir->exec() != QDialog::Accepted)
        return;
    const std::string folder = frm_selectXtractdir->XtractDir;
    ExistingFileQuestion existing(this, QStringLiteral("Extract"), folder);
    ReportExtraction(ExtractShowingProgress(SelectedEntryRefs(), folder, &existing), folder);
}

// The progress shows once the run has taken a while, and is brought up to
// date (and a Cancel heard) a few dozen times a second, not for every file.
// A file that cannot be written is named with its cause; the user skips it,
// skips every such file from here on, or stops the run.
ExtractionReport Tfrm_pffbrowser::ExtractShowingProgress(const std::vector<EntryRef>& entries,
                                                         const std::string& folder,
                                                         ExistingFileQuestion* existing) {
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceShown;
    std::unique_ptr<QProgressDialog> progress;
    ExtractionHooks hooks;
    // The entries of earlier rounds (see RoundsOfDistinctFiles), done before
    // the round that the core counts in.
    size_t before = 0;
    const size_t total = entries.size();
    hooks.Progress = [&](size_t doneInRound, size_t, const ExtractedEntry& next) {
        const size_t done = before + doneInRound;
        if (!progress) {
            if (clock.elapsed() < ProgressDelayMs)
                return true;
            progress = std::make_unique<QProgressDialog>(QString(), QStringLiteral("&Cancel"), 0,
                                                         static_cast<int>(total), this);
            progress->setObjectName(QStringLiteral("ExtractProgress1"));
            progress->setWindowTitle(QStringLiteral("Extract"));
            progress->setWindowModality(Qt::ApplicationModal);
            progress->setMinimumDuration(0);
            progress->setAutoClose(false);
            progress->setAutoReset(false);
        } else if (sinceShown.elapsed() < ProgressIntervalMs) {
            return true;
        }
        sinceShown.start();
        progress->setLabelText(QStringLiteral("Extracting %1 of %2: %3")
                                   .arg(done + 1)
                                   .arg(total)
                                   .arg(Readable(next.Name)));
        progress->setValue(static_cast<int>(done));
        QApplication::processEvents();
        return !progress->wasCanceled();
    };
    FailureQuestion question(this, QStringLiteral("Extract"));
    hooks.OnFailure = [&](const ExtractedEntry& failed) {
        return question.GoOn(Readable(failed.Name), QString::fromStdString(failed.Reason));
    };
    const std::vector<const tBASEPFFFile*> open{MainArchive, TerrainArchive};
    if (!existing) {
        ExtractionReport report;
        ExtractEntries(entries, folder, report, hooks, open);
        return report;
    }
    hooks.OnExisting = [&](ExtractedEntry& next) {
        const ExistingFileAnswer answer = existing->Ask(next.Path);
        // The time spent answering is no time the run took.
        clock.restart();
        return answer;
    };
    return ExtractInRounds(entries, folder, hooks, open, *existing, before);
}

// One line in the status bar says what was written where; the rows that were
// chosen but not written are listed with the reason in a warning.
void Tfrm_pffbrowser::ReportExtraction(const ExtractionReport& report, const std::string& folder) {
    QStringList notWritten;
    bool stopped = false;
    for (const ExtractedEntry& entry : report.Entries) {
        const QString name = Readable(entry.Name);
        switch (entry.Outcome) {
        case ExtractionOutcome::Refused:
            notWritten << name + QStringLiteral(": not a plain file name; ") +
                              QString::fromStdString(NotPlainFileNameReason(entry.Name));
            break;
        case ExtractionOutcome::Failed:
            notWritten << name + QStringLiteral(": ") + QString::fromStdString(entry.Reason);
            break;
        case ExtractionOutcome::NotReached:
            stopped = true;
            notWritten << name +
                              (report.Cancelled
                                   ? QStringLiteral(": not reached, the extraction was cancelled")
                                   : QStringLiteral(": not reached, the extraction was stopped"));
            break;
        default:
            break;
        }
    }
    QString summary =
        QStringLiteral("Extracted %1 (%2) to %3")
            .arg(report.Files == 1 ? QStringLiteral("1 file")
                                   : QStringLiteral("%1 files").arg(report.Files),
                 SizeText(report.Bytes), QDir::toNativeSeparators(QString::fromStdString(folder))) +
        RenamedAndSkipped(RenamedFiles(report, folder), report.Kept);
    if (stopped)
        summary = (report.Cancelled ? QStringLiteral("Cancelled. ") : QStringLiteral("Stopped. ")) +
                  summary;
    StatusBar1->showMessage(StatusLine(summary, notWritten.size()));
    ShowWriteSummary(this, QStringLiteral("Extract"), summary + QLatin1Char('.'), notWritten);
}

} // namespace shx
