/*
 * A dialog that lists the sounds of one PWF collection, which the caller names through Archive,
 * PWFName and PWFIndex before showing it. Each non-spontaneous show makes FormShow open a stream
 * on that entry, parse it into PWFFile and fill the list model; each non-spontaneous hide releases
 * both. Play and export map the selected rows to FAT slots through the model. Export asks
 * frm_selectXtractdir for a folder, runs ExportSounds with hooks that ask the user about existing
 * files and failures, and reports the result in StatusLabel1 and a summary dialog. FollowArchives
 * drops the collection when the archives change under a shown window.
 */
#include "sound/form_PWFedit.h"

#include "archive/unit_tPFFFile.h"
#include "core/sound_export.h"
#include "formats/unit_PWFfile.h"
#include "media/sound_output.h"
#include "media/unit_soundthread.h"
#include "platform/qt_text.h"
#include "sound/pwf_list_model.h"
#include "widgets/existing_file_question.h"
#include "widgets/form_SelectXtractdir.h"
#include "widgets/write_failures.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace shx {

namespace {

const QString Caption = QStringLiteral("PWF VIEWER");
const QString NotACollection = QStringLiteral("Not a valid PWF sound collection");

} // namespace

Tfrm_pwfedit::Tfrm_pwfedit(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Caption);
    resize(488, 529);
    BuildLayout();
    BuildMenu();
    WidenToColumns();
}

// A larger font widens the columns; the window starts wide enough to show
// them all, as far as the screen allows.
void Tfrm_pwfedit::WidenToColumns() {
    // The width is the frame on both sides, plus the vertical scroll bar, plus every header
    // section, plus the layout margins.
    int needed = 2 * ListView1->frameWidth() + ListView1->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < ListView1->header()->count(); ++column)
        needed += ListView1->header()->sectionSize(column);
    const QMargins margins = layout()->contentsMargins();
    needed += margins.left() + margins.right();
    // With no screen there is no cap. Otherwise 40 pixels of the screen's available width are left
    // free.
    const int available = screen() ? screen()->availableGeometry().width() - 40 : needed;
    // The window never shrinks here. For example, frame 1, scroll bar 15, sections 150+100+80+80
    // and margins 11+11 give 449, so the starting width of 488 stays.
    resize(std::max(width(), std::min(needed, available)), height());
}

Tfrm_pwfedit::~Tfrm_pwfedit() = default;

void Tfrm_pwfedit::BuildLayout() {
    GroupBox1 = new QGroupBox(QStringLiteral("File information"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setMinimumHeight(49);
    Label1 = new QLabel(QStringLiteral("Filename"), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label3 = new QLabel(GroupBox1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* fileLine = new QHBoxLayout(GroupBox1);
    fileLine->addWidget(Label1);
    fileLine->addSpacing(12);
    fileLine->addWidget(Label3, 1);

    model_ = new PWFListModel(this);
    model_->SetIcon(style()->standardIcon(QStyle::SP_MediaVolume));
    ListView1 = new QTreeView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(model_);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSortingEnabled(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->header()->setSectionsClickable(false);
    ListView1->header()->setStretchLastSection(false);
    // Never narrower than the column's caption in the font of the day.
    const std::pair<int, int> widths[] = {{0, 150}, {2, 80}, {3, 80}};
    // Column 1 keeps the header's default width. For example, a caption hint of 95 for column 2
    // gives it 95 rather than 80.
    for (const auto& [column, width] : widths)
        ListView1->setColumnWidth(column,
                                  std::max(width, ListView1->header()->sectionSizeHint(column)));
    // The view itself receives key presses, but mouse double clicks arrive at its viewport, so
    // eventFilter needs both.
    ListView1->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);

    PlayButton1 = new QPushButton(QStringLiteral("&Play"), this);
    PlayButton1->setObjectName(QStringLiteral("PlayButton1"));
    PlayButton1->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    // Not auto-default, so a Return in the dialog is not taken as a press of this button.
    PlayButton1->setAutoDefault(false);
    connect(PlayButton1, &QPushButton::clicked, this, [this] { Play1Click(); });
    StopButton1 = new QPushButton(QStringLiteral("&Stop"), this);
    StopButton1->setObjectName(QStringLiteral("StopButton1"));
    StopButton1->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    StopButton1->setAutoDefault(false);
    StopButton1->setToolTip(QStringLiteral("Stop the sound that plays (Esc)"));
    connect(StopButton1, &QPushButton::clicked, this, [this] { StopButton1Click(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PlayButton1);
    buttons->addWidget(StopButton1);
    buttons->addStretch(1);

    // What the last export wrote, and where.
    StatusLabel1 = new QLabel(this);
    StatusLabel1->setObjectName(QStringLiteral("StatusLabel1"));
    StatusLabel1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StatusLabel1->setWordWrap(true);

    // The list takes all extra height when the window grows.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(ListView1, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusLabel1);
}

void Tfrm_pwfedit::BuildMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Play1 = PopupMenu1->addAction(QStringLiteral("&Play"));
    Play1->setObjectName(QStringLiteral("Play1"));
    Exportthis1 = PopupMenu1->addAction(QStringLiteral("&Export this to (to be selected) dir"));
    Exportthis1->setObjectName(QStringLiteral("Exportthis1"));
    Exportselectedtotobweselecteddir1 =
        PopupMenu1->addAction(QStringLiteral("Export &selected to (to be selected) dir"));
    Exportselectedtotobweselecteddir1->setObjectName(
        QStringLiteral("Exportselectedtotobweselecteddir1"));
    // The keyboard reaches every command: the menu key or Shift+F10 opens the
    // popup menu, and the commands have shortcuts of their own.
    Play1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    Exportthis1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    Exportselectedtotobweselecteddir1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // The actions are also added to the dialog because a hidden menu's shortcuts do not fire; this
    // way Ctrl+P and Ctrl+E work while the popup is closed.
    for (QAction* action : PopupMenu1->actions()) {
        action->setShortcutVisibleInContextMenu(true);
        addAction(action);
    }
    connect(Play1, &QAction::triggered, this, [this] { Play1Click(); });
    connect(Exportthis1, &QAction::triggered, this, [this] { Exportthis1Click(); });
    connect(Exportselectedtotobweselecteddir1, &QAction::triggered, this,
            [this] { Exportselectedtotobweselecteddir1Click(); });

    // The requested point is in viewport coordinates, so it is mapped from the viewport to the
    // screen.
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
    });
}

void Tfrm_pwfedit::PopupAtCurrentRow() {
    // With no current row the rectangle is invalid and the menu opens at the viewport's top-left
    // corner.
    const QRect row = ListView1->visualRect(ListView1->currentIndex());
    const QPoint at = row.isValid() ? row.bottomLeft() : QPoint(0, 0);
    PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
}

void Tfrm_pwfedit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring a minimised window is no new showing.
    if (!event->spontaneous())
        FormShow();
}

void Tfrm_pwfedit::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // As with showing, a minimise is not a hide: the collection stays open.
    if (!event->spontaneous())
        FormHide();
}

bool Tfrm_pwfedit::eventFilter(QObject* watched, QEvent* event) {
    // A double click anywhere in the list, even below the last row, plays the selection. It is
    // consumed so the view does not act on it.
    if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        ListView1DblClick();
        return true;
    }
    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        const int key = press->key();
        // Consumed here, so the press goes no further than the view.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Play1Click();
            return true;
        }
        // Only plain Shift+F10 opens the menu, placed under the current row rather than at the
        // mouse.
        if (key == Qt::Key_F10 && press->modifiers() == Qt::ShiftModifier) {
            PopupAtCurrentRow();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrm_pwfedit::keyPressEvent(QKeyEvent* event) {
    // Esc stops a sound that is playing and goes no further. With nothing playing, Esc reaches
    // QDialog, which closes the window, so the first Esc stops the sound and the second one
    // closes.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && SoundPlaying()) {
        StopButton1Click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Tfrm_pwfedit::FormShow() {
    // With no name given, the rows and labels of the last showing stay as they were.
    if (PWFName.empty())
        return;
    // The parsed collection is released before PWFStream, from which it was made, is replaced.
    PWFFile.reset();
    // The rows of an earlier collection must not stand under this name, even
    // when this one cannot be opened, nor what became of its export.
    model_->SetRows({});
    StatusLabel1->clear();
    Label3->setText(AnsiToQString(PWFName));
    // The opener names the collection by its table slot; a caller that gives
    // only a name gets the first entry of that name.
    PWFStream = PWFIndex != 0 ? tFilePartStream::CreateForIndex(Archive, PWFIndex, 0)
                              : tFilePartStream::CreateForEntry(Archive, PWFName, 0);
    if (PWFStream)
        PWFFile = tPWFFile::Create(*PWFStream);
    // Either the entry could not be opened as a stream or it did not parse. The list stays empty
    // and the label carries the reason.
    if (!PWFFile) {
        Label3->setText(AnsiToQString(PWFName) + QStringLiteral("  \u2014  ") + NotACollection);
        return;
    }
    FillList();
}

void Tfrm_pwfedit::FormHide() {
    PWFFile.reset();
    PWFStream.reset();
}

// The archives were closed, opened anew or edited: the window lets go of the
// collection and shows no rows, since they would name sounds it may no longer
// reach, and says so.
void Tfrm_pwfedit::FollowArchives() {
    // A hidden window already released its collection in FormHide, and the next show reopens it,
    // so there is nothing to do.
    if (!isVisible())
        return;
    FormHide();
    model_->SetRows({});
    Label3->setText(AnsiToQString(PWFName) + QStringLiteral("  \u2014  ") +
                    QStringLiteral("the archive was closed or changed"));
}

void Tfrm_pwfedit::FillList() {
    std::vector<PWFListModel::Row> rows;
    if (PWFFile) {
        rows.reserve(PWFFile->FatCount);
        // FAT slots count from 1: with FatCount 3 the rows hold slots 1, 2 and 3, and Fat[0] is
        // never listed.
        for (uint32_t n = 1; n <= PWFFile->FatCount; ++n) {
            const tPWFfatEntry& record = PWFFile->Fat[n];
            rows.push_back({n, tPWFFile::SoundName(record), record.DataSize, record.DataOffset});
        }
    }
    model_->SetRows(std::move(rows));
}

std::vector<int> Tfrm_pwfedit::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : ListView1->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model reports rows in the order they were picked, so they are sorted. Picking
    // row 5 and then row 2 gives {2, 5}, so Play and "Export this" use row 2.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void Tfrm_pwfedit::Play1Click() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || !PWFFile)
        return;
    // The row's own record, so a sound whose name repeats an earlier one's
    // plays its own bytes.
    const uint32_t slot = model_->RowAt(rows.front()).Index;
    // A slot outside 1..FatCount plays nothing.
    if (slot == 0 || slot > PWFFile->FatCount)
        return;
    const tPWFfatEntry& record = PWFFile->Fat[slot];
    // Unsigned words as the range's 64-bit bounds: a sound at or past 2 GiB
    // into the collection plays from where it lies.
    StartPlayback(tFilePartStream::CreateForRange(PWFFile->Stream, int64_t{record.DataOffset},
                                                  int64_t{record.DataSize}, 0));
}

void Tfrm_pwfedit::ListView1DblClick() {
    Play1Click();
}

void Tfrm_pwfedit::StopButton1Click() {
    StopPlayback();
}

void Tfrm_pwfedit::Exportthis1Click() {
    std::vector<int> rows = SelectedRows();
    // "Export this" exports only the topmost selected row.
    if (rows.size() > 1)
        rows.resize(1);
    ExportRows(rows);
}

void Tfrm_pwfedit::Exportselectedtotobweselecteddir1Click() {
    ExportRows(SelectedRows());
}

void Tfrm_pwfedit::ExportRows(const std::vector<int>& rows) {
    // Without a folder dialog wired in by the program body, nothing is exported.
    if (rows.empty() || !PWFFile || !frm_selectXtractdir)
        return;
    // The label of the dialog's Ok button is set before each use, since other windows share the
    // dialog.
    frm_selectXtractdir->OkAction = QStringLiteral("Export");
    if (frm_selectXtractdir->exec() != QDialog::Accepted)
        return;
    std::vector<uint32_t> sounds;
    // Rows are turned into FAT slots, which ExportSounds and FileNamesOf index by.
    for (const int row : rows)
        sounds.push_back(model_->RowAt(row).Index);
    const std::string folder = frm_selectXtractdir->XtractDir;
    // A file already there is asked about: replaced, kept, or the sound
    // written under a free name that no other chosen sound takes.
    ExistingFileQuestion existing(this, Caption, folder);
    existing.Reserve(FileNamesOf(sounds));
    // A file that cannot be written is named with its cause; the user skips
    // it, skips every such file from here on, or stops.
    FailureQuestion question(this, Caption);
    SoundExportHooks hooks;
    // The hooks capture the two questions by reference; they are used only during the ExportSounds
    // call below, while those questions live. GoOn's answer decides whether the export goes on.
    hooks.OnFailure = [&](const SoundExportRefusal& failed) {
        return question.GoOn(SoundCaption(failed), QString::fromStdString(failed.Reason));
    };
    hooks.OnExisting = [&](std::string& path) { return existing.Ask(path); };
    ReportExport(ExportSounds(*PWFFile, sounds, folder, hooks, {Archive}), folder);
}

std::unordered_set<std::string>
Tfrm_pwfedit::FileNamesOf(const std::vector<uint32_t>& sounds) const {
    // The names are indexed by slot. A slot beyond the list or with an empty name adds nothing,
    // and a name shared by two chosen sounds is kept once.
    const std::vector<std::string> names = SoundFileNames(*PWFFile);
    std::unordered_set<std::string> chosen;
    for (const uint32_t sound : sounds)
        if (sound < names.size() && !names[sound].empty())
            chosen.insert(names[sound]);
    return chosen;
}

QString Tfrm_pwfedit::SoundCaption(const SoundExportRefusal& sound) const {
    // A sound with no name is shown by its index, for example "(sound 7, no name)".
    return sound.SoundName.empty() ? QStringLiteral("(sound %1, no name)").arg(sound.Index)
                                   : AnsiToQString(sound.SoundName);
}

void Tfrm_pwfedit::ReportExport(const SoundExportResult& result, const std::string& folder) {
    QStringList notWritten;
    // Sounds refused before writing and sounds whose writing failed are listed together, each with
    // its reason.
    for (const SoundExportRefusal& refusal : result.Refused)
        notWritten << SoundCaption(refusal) + QStringLiteral(": ") +
                          QString::fromStdString(refusal.Reason);
    for (const SoundExportRefusal& failure : result.Failed)
        notWritten << SoundCaption(failure) + QStringLiteral(": ") +
                          QString::fromStdString(failure.Reason);
    for (const uint32_t index : result.NotReached) {
        // A stopped export may leave slots unwritten. Each one is named from its FAT record when
        // it lies in 1..FatCount, else by its number.
        const QString name = index >= 1 && PWFFile && index <= PWFFile->FatCount
                                 ? AnsiToQString(tPWFFile::SoundName(PWFFile->Fat[index]))
                                 : QStringLiteral("(sound %1)").arg(index);
        notWritten << name + QStringLiteral(": not reached, the export was stopped");
    }
    const size_t files = result.Written.size();
    QString summary =
        QStringLiteral("Exported %1 (%2) to %3")
            .arg(files == 1 ? QStringLiteral("1 sound") : QStringLiteral("%1 sounds").arg(files),
                 SizeText(result.Bytes), QDir::toNativeSeparators(QString::fromStdString(folder)));
    summary += RenamedAndSkipped(result.Renamed, result.Kept.size());
    // A stop by the user is put first in the summary, so it is not taken for a full export.
    if (!result.NotReached.empty())
        summary = QStringLiteral("Stopped. ") + summary;
    // The status line keeps the summary and the count of unwritten sounds after the summary dialog
    // below is closed.
    StatusLabel1->setText(StatusLine(summary, notWritten.size()));
    ShowWriteSummary(this, Caption, summary + QLatin1Char('.'), notWritten);
}

} // namespace shx
