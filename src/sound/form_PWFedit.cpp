#include "sound/form_PWFedit.h"

#include "archive/unit_tPFFFile.h"
#include "formats/unit_PWFfile.h"
#include "platform/ansi_text.h"
#include "shell/form_SelectXtractdir.h"
#include "sound/sound_export.h"
#include "sound/unit_soundthread.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace shx {

namespace {

const QString Caption = QStringLiteral("PWF VIEWER");
const QString NotACollection = QStringLiteral("Not a valid PWF sound collection");

QString FromAnsi(const std::string& text) {
    return QString::fromStdString(AnsiToUtf8(text));
}

} // namespace

// The rows of the list: one per sound, in table order.
class PWFListModel : public QAbstractTableModel {
public:
    struct Row {
        uint32_t Index;   // the sound's number in the collection
        std::string Name; // as stored; made readable only for the rows shown
        uint32_t DataSize;
        uint32_t DataOffset;
    };

    explicit PWFListModel(QObject* parent) : QAbstractTableModel(parent) {}

    void SetRows(std::vector<Row> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const Row& RowAt(int row) const { return rows_[static_cast<size_t>(row)]; }
    void SetIcon(const QIcon& icon) { icon_ = icon; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 4;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const Row& row = RowAt(index.row());
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case 0:
                return FromAnsi(row.Name);
            case 1:
                return QStringLiteral("WAV");
            case 2:
                return QString::number(row.DataSize);
            case 3:
                return QString::number(row.DataOffset);
            }
        }
        if (role == Qt::DecorationRole && index.column() == 0)
            return icon_;
        if (role == Qt::TextAlignmentRole && index.column() >= 2)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* const titles[] = {"FILE", "Filetype", "Length", "Offset"};
        if (orientation != Qt::Horizontal || section < 0 || section >= 4)
            return {};
        if (role == Qt::DisplayRole)
            return QString::fromLatin1(titles[section]);
        // Numbers and their titles line up on the right.
        if (role == Qt::TextAlignmentRole && section >= 2)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }

private:
    std::vector<Row> rows_;
    QIcon icon_;
};

Tfrm_pwfedit::Tfrm_pwfedit(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Caption);
    resize(488, 529);
    BuildLayout();
    BuildMenu();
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
    ListView1->setColumnWidth(0, 150);
    ListView1->setColumnWidth(2, 80);
    ListView1->setColumnWidth(3, 80);
    ListView1->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(ListView1, 1);
}

void Tfrm_pwfedit::BuildMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Play1 = PopupMenu1->addAction(QStringLiteral("&Play"));
    Play1->setObjectName(QStringLiteral("Play1"));
    Exportthis1 = PopupMenu1->addAction(QStringLiteral("&Export this to (to be selected) dir"));
    Exportthis1->setObjectName(QStringLiteral("Exportthis1"));
    Exportselectedtotobweselecteddir1 =
        PopupMenu1->addAction(QStringLiteral("&Export selected to (to be selected) dir"));
    Exportselectedtotobweselecteddir1->setObjectName(
        QStringLiteral("Exportselectedtotobweselecteddir1"));
    connect(Play1, &QAction::triggered, this, [this] { Play1Click(); });
    connect(Exportthis1, &QAction::triggered, this, [this] { Exportthis1Click(); });
    connect(Exportselectedtotobweselecteddir1, &QAction::triggered, this,
            [this] { Exportselectedtotobweselecteddir1Click(); });

    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
    });
}

void Tfrm_pwfedit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring a minimised window is no new showing.
    if (!event->spontaneous())
        FormShow();
}

void Tfrm_pwfedit::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

bool Tfrm_pwfedit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        ListView1DblClick();
        return true;
    }
    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Play1Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrm_pwfedit::FormShow() {
    if (PWFName.empty())
        return;
    PWFFile.reset();
    // The rows of an earlier collection must not stand under this name, even
    // when this one cannot be opened.
    model_->SetRows({});
    Label3->setText(FromAnsi(PWFName));
    PWFStream = tFilePartStream::CreateForEntry(Archive, PWFName, 0);
    if (PWFStream)
        PWFFile = tPWFFile::Create(*PWFStream);
    if (!PWFFile) {
        Label3->setText(FromAnsi(PWFName) + QStringLiteral("  \u2014  ") + NotACollection);
        return;
    }
    FillList();
}

void Tfrm_pwfedit::FormHide() {
    PWFFile.reset();
    PWFStream.reset();
}

void Tfrm_pwfedit::FillList() {
    std::vector<PWFListModel::Row> rows;
    if (PWFFile) {
        rows.reserve(PWFFile->FatCount);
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
    std::sort(rows.begin(), rows.end());
    return rows;
}

void Tfrm_pwfedit::Play1Click() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || !PWFFile)
        return;
    // The lookup is by name, so a repeated name plays the first sound of that name.
    uint32_t offset = 0;
    uint32_t size = 0;
    if (PWFFile->FindSound(model_->RowAt(rows.front()).Name, offset, size) != 0)
        return;
    // Unsigned words as the range's 64-bit bounds: a sound at or past 2 GiB
    // into the collection plays from where it lies.
    StartPlayback(
        tFilePartStream::CreateForRange(PWFFile->Stream, int64_t{offset}, int64_t{size}, 0));
}

void Tfrm_pwfedit::ListView1DblClick() {
    Play1Click();
}

void Tfrm_pwfedit::Exportthis1Click() {
    std::vector<int> rows = SelectedRows();
    if (rows.size() > 1)
        rows.resize(1);
    ExportRows(rows);
}

void Tfrm_pwfedit::Exportselectedtotobweselecteddir1Click() {
    ExportRows(SelectedRows());
}

void Tfrm_pwfedit::ExportRows(const std::vector<int>& rows) {
    if (rows.empty() || !PWFFile || !frm_selectXtractdir)
        return;
    if (frm_selectXtractdir->exec() != QDialog::Accepted)
        return;
    std::vector<uint32_t> sounds;
    for (const int row : rows)
        sounds.push_back(model_->RowAt(row).Index);
    const SoundExportResult result = ExportSounds(*PWFFile, sounds, frm_selectXtractdir->XtractDir);
    std::vector<std::string> lines;
    for (const SoundExportRefusal& refusal : result.Refused) {
        const std::string name = refusal.SoundName.empty()
                                     ? "(sound " + std::to_string(refusal.Index) + ", no name)"
                                     : AnsiToUtf8(refusal.SoundName);
        lines.push_back(name + ": " + refusal.Reason);
    }
    ReportRefusals(lines);
}

void Tfrm_pwfedit::ReportRefusals(const std::vector<std::string>& lines) {
    if (lines.empty())
        return;
    QString text = QStringLiteral("These sounds were not exported:");
    for (const std::string& line : lines)
        text += QStringLiteral("\n") + QString::fromStdString(line);
    QMessageBox::warning(this, Caption, text);
}

} // namespace shx
