/*
 * Shows the missions of the main and terrain archives in two lists, activated above and
 * deactivated below, and moves selected missions between them. Button1Click reads both archives
 * into listed_, and ShowListed splits those rows into Model1 and Model2 by their deactivated flag,
 * leaving out what the game-type check boxes hide. MoveSelected rewrites each chosen row's marker
 * through the reader named in its PFF column, then reads everything again and restores the chosen
 * sort and selection. SortColumn1/2 and SortDir1/2 are shared by the header clicks, KeepChosenSort
 * and the models' compare callbacks. UpdateArrows enables each arrow from the selection of the
 * list it moves missions out of.
 */
#include "missions/form_MissionManager.h"

#include "core/game.h"
#include "core/mission_marker.h"
#include "formats/unit_bmsfile.h"
#include "missions/mission_list_model.h"
#include "platform/errors.h"
#include "platform/qt_text.h"
#include "platform/screen_places.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace shx {

namespace {

// The PFF column shows the source label; a row keeps it in SubItems[PffColumn - 1], because
// SubItems start at column 1 (the row's caption is column 0).
constexpr int PffColumn = 3;
// Room beside a column's caption for the sort arrow, and beside a cell's text.
constexpr int HeaderRoom = 28;
// Together with HeaderRoom, ColumnWidths adds this to the measured text width before comparing it
// with a column's starting width.
constexpr int CellRoom = 14;

// The game type each check box stands for, CheckBox1 to CheckBox9.
constexpr std::array<uint32_t, 9> CheckBoxGameTypes = {
    0x01000000, // COOP  "Cooperative"
    0x02000000, // DM    "DeathMatch"
    0x20000000, // TDM   "Team DeathMatch"
    0x04000000, // KOTH  "King of the Hill"
    0x40000000, // TKOTH "Team King Of The Hill"
    0x10000000, // CTF   "Capture the flag"
    0x80000000, // SD    "Search && Destroy"
    0x00800000, // AD    "Attack && Defend"
    0x08000000, // FB    "Flagball"
};

// The letter of each box's keyboard accelerator (Alt+letter), one apart
// from every other control's of the window.
constexpr std::array<char, 9> CheckBoxAccelerators = {'C', 'M', 'T', 'K', 'H', 'p', 'S', 'A', 'F'};

// Linear search for an exact mask match; a mask that is not in GameTypeTable gives an empty
// caption, so its box shows no text.
QString CaptionOf(uint32_t gameType) {
    for (const GameType& type : GameTypeTable)
        if (type.Mask == gameType)
            return QString::fromLatin1(type.Caption);
    return {};
}

// The caption with its first letter `accelerator` marked for Alt+letter.
QString WithAccelerator(QString caption, char accelerator) {
    // The search is case-sensitive and takes the first match: 'p' in "Capture the flag" gives
    // "Ca&pture the flag". A letter that is not in the caption leaves the caption unchanged, with
    // no accelerator.
    const qsizetype at = caption.indexOf(QLatin1Char(accelerator));
    if (at >= 0)
        caption.insert(at, QLatin1Char('&'));
    return caption;
}

// Zero gives an empty text, so the label shows nothing; 1 uses the singular, and 3 gives "3
// missions hidden by the filter".
QString HiddenCountText(int hidden) {
    if (hidden == 0)
        return {};
    return hidden == 1 ? QStringLiteral("1 mission hidden by the filter")
                       : QStringLiteral("%1 missions hidden by the filter").arg(hidden);
}

// A 32 by 32 arrow on a transparent ground: up (green) activates, down (red)
// deactivates.
QIcon ArrowIcon(bool up) {
    // The polygon is drawn pointing up; for the down arrow it is mirrored about the middle line by
    // y' = 32 - y, so the tip at y 2.5 moves to y 29.5.
    constexpr int side = 32;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPolygonF arrow({{16, 2.5}, {29.5, 16}, {21, 16}, {21, 29.5}, {11, 29.5}, {11, 16}, {2.5, 16}});
    if (!up)
        arrow = QTransform(1, 0, 0, -1, 0, side).map(arrow);
    // The fill runs diagonally from the light colour at the top left to the dark one at the bottom
    // right.
    QLinearGradient fill(0, 0, side, side);
    fill.setColorAt(0, up ? QColor(0x7c, 0xd6, 0x5a) : QColor(0xf0, 0x7a, 0x62));
    fill.setColorAt(1, up ? QColor(0x2e, 0x8b, 0x2e) : QColor(0xb0, 0x2a, 0x1e));
    painter.setBrush(fill);
    painter.setPen(QPen(up ? QColor(0x1d, 0x5c, 0x1d) : QColor(0x6e, 0x17, 0x10), 1.5));
    painter.drawPolygon(arrow);
    return QIcon(pixmap);
}

} // namespace

// The models are made before the panels because SetUpList hands them to the views. Their compare
// callbacks read the sort fields each time they are called, so header clicks take effect without
// making new models.
Tfrm_missionmanager::Tfrm_missionmanager(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("MISSIONMANAGER"));
    resize(605, 481);
    setSizeGripEnabled(true);
    Model1 = new MissionListModel(
        [this](const MissionListRow& a, const MissionListRow& b) { return ListView1Compare(a, b); },
        this);
    Model2 = new MissionListModel(
        [this](const MissionListRow& a, const MissionListRow& b) { return ListView2Compare(a, b); },
        this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    BuildLeftPanel();
    BuildRightPanel();
    // A view's selection model exists only once SetUpList has set its model, so this connection
    // has to come after both panels are built.
    for (QTreeView* view : {ListView1, ListView2})
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &Tfrm_missionmanager::UpdateArrows);
    layout->addWidget(Panel1);
    layout->addWidget(Panel2, 1);

    // Keyboard order: the buttons, the activated list, the two arrows, then the deactivated list.
    QWidget::setTabOrder(Button1, Button2);
    QWidget::setTabOrder(Button2, ListView1);
    QWidget::setTabOrder(ListView1, Image1);
    QWidget::setTabOrder(Image1, Image2);
    QWidget::setTabOrder(Image2, ListView2);
    // Sets the sort state that the compare callbacks and KeepChosenSort read; it has to run before
    // any list is sorted.
    FormCreate();
    // The panel is as wide as its longest caption needs in the font of the
    // day, never narrower than its first width.
    Panel1->setFixedWidth(std::max(185, Panel1->sizeHint().width()));
}

void Tfrm_missionmanager::BuildLeftPanel() {
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);

    GroupBox1 = new QGroupBox(QStringLiteral("Show/hide missiontypes"), Panel1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* groupLayout = new QVBoxLayout(GroupBox1);
    // Every box starts checked, so nothing is hidden at first; toggling a box calls FilterChanged.
    for (size_t i = 0; i < CheckBoxes.size(); ++i) {
        QCheckBox* box = new QCheckBox(
            WithAccelerator(CaptionOf(CheckBoxGameTypes[i]), CheckBoxAccelerators[i]), GroupBox1);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        box->setChecked(true);
        groupLayout->addWidget(box);
        CheckBoxes[i] = box;
        connect(box, &QCheckBox::toggled, this, &Tfrm_missionmanager::FilterChanged);
    }
    Label1 = new QLabel(QStringLiteral("Tagged = show these"), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    groupLayout->addWidget(Label1);
    HiddenCount1 = new QLabel(GroupBox1);
    HiddenCount1->setObjectName(QStringLiteral("HiddenCount1"));
    HiddenCount1->setWordWrap(true);
    groupLayout->addWidget(HiddenCount1);
    Button1 = new QPushButton(QStringLiteral("&REFRESH"), GroupBox1);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Kept from being the dialog's auto-default button, so that Enter in a list moves missions
    // through eventFilter instead of pressing a button.
    Button1->setAutoDefault(false);
    groupLayout->addWidget(Button1);
    connect(Button1, &QPushButton::clicked, this, &Tfrm_missionmanager::Button1Click);

    Button2 = new QPushButton(QStringLiteral("&END"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    // END closes the dialog with accept.
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);

    panelLayout->addWidget(GroupBox1);
    panelLayout->addWidget(Button2);
    panelLayout->addStretch(1);
}

void Tfrm_missionmanager::BuildRightPanel() {
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* panelLayout = new QVBoxLayout(Panel2);
    panelLayout->setContentsMargins(0, 0, 0, 0);

    // The children cannot collapse, so neither list can be dragged to zero height.
    Splitter1 = new QSplitter(Qt::Vertical, Panel2);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    panelLayout->addWidget(Splitter1);

    GroupBox2 = new QGroupBox(QStringLiteral("ACT&IVATED MISSION FILES"), Splitter1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    ListView1 = new QTreeView(GroupBox2);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    SetUpList(ListView1, Model1);
    (new QVBoxLayout(GroupBox2))->addWidget(ListView1);
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            &Tfrm_missionmanager::ListView1ColumnClick);

    // The lower pane holds the arrow strip above the deactivated list. Stretch factor 0 gives any
    // extra height to the activated list.
    auto* lower = new QWidget(Splitter1);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(0);
    BuildArrowStrip();
    Panel3->setParent(lower);
    lowerLayout->addWidget(Panel3);

    GroupBox3 = new QGroupBox(QStringLiteral("&DEACTIVATED MISSION FILES"), lower);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    ListView2 = new QTreeView(GroupBox3);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    SetUpList(ListView2, Model2);
    (new QVBoxLayout(GroupBox3))->addWidget(ListView2);
    connect(ListView2->header(), &QHeaderView::sectionClicked, this,
            &Tfrm_missionmanager::ListView2ColumnClick);
    lowerLayout->addWidget(GroupBox3, 1);

    Splitter1->addWidget(GroupBox2);
    Splitter1->addWidget(lower);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // 221 pixels for the upper list; the lower pane gets the 48-pixel strip plus 182 for its list.
    Splitter1->setSizes({221, 48 + 182});
}

void Tfrm_missionmanager::BuildArrowStrip() {
    // Made with the dialog as parent and moved into the lower pane by BuildRightPanel.
    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(48);
    auto* strip = new QHBoxLayout(Panel3);
    strip->setContentsMargins(0, 0, 0, 0);

    // Writes the new frame and button into the members passed by reference, so Panel4/Image1 and
    // Panel5/Image2 are set by the two calls below.
    auto arrowButton = [this](QFrame*& panel, QToolButton*& image, const char* panelName,
                              const char* imageName, bool up, const QString& tip) {
        panel = new QFrame(Panel3);
        panel->setObjectName(QLatin1String(panelName));
        panel->setFixedSize(36, 36);
        image = new QToolButton(panel);
        image->setObjectName(QLatin1String(imageName));
        image->setIcon(ArrowIcon(up));
        image->setIconSize(QSize(32, 32));
        image->setAutoRaise(true);
        image->setFocusPolicy(Qt::StrongFocus);
        // A raised-less button still shows where the keyboard is.
        image->setStyleSheet(
            QStringLiteral("QToolButton { border: 1px solid transparent; border-radius: 3px; }"
                           "QToolButton:hover { border-color: palette(mid); }"
                           "QToolButton:focus { border-color: palette(highlight); }"
                           "QToolButton:pressed { background: palette(midlight); }"));
        image->setToolTip(tip);
        image->setAccessibleName(tip);
        auto* frame = new QHBoxLayout(panel);
        frame->setContentsMargins(1, 1, 1, 1);
        frame->addWidget(image);
    };
    arrowButton(Panel4, Image1, "Panel4", "Image1", true,
                QStringLiteral("Activate selected missions"));
    arrowButton(Panel5, Image2, "Panel5", "Image2", false,
                QStringLiteral("Deactivate selected missions"));
    // The arrows point where the missions go: Alt+Up activates, Alt+Down
    // deactivates (Enter and a double click in a list move its missions too).
    Image1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    Image2->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    // The shortcut's native text is appended to each tooltip, giving for example "Activate
    // selected missions (Alt+Up)".
    for (QToolButton* arrow : {Image1, Image2})
        arrow->setToolTip(arrow->toolTip() + QStringLiteral(" (%1)").arg(arrow->shortcut().toString(
                                                 QKeySequence::NativeText)));
    // UpdateArrow puts these full tooltips back whenever an arrow is enabled again.
    activateTip_ = Image1->toolTip();
    deactivateTip_ = Image2->toolTip();
    strip->addStretch(1);
    strip->addWidget(Panel4);
    strip->addSpacing(12);
    strip->addWidget(Panel5);
    strip->addStretch(1);

    // Both arrows act on clicked, whatever their handlers are called. Image1 activates missions
    // selected in ListView2, and Image2 deactivates those selected in ListView1.
    connect(Image1, &QToolButton::clicked, this, &Tfrm_missionmanager::Image1DblClick);
    connect(Image2, &QToolButton::clicked, this, &Tfrm_missionmanager::Image2Click);
    // The border around the up arrow answers like the arrow; the one around
    // the down arrow does not.
    Panel4->installEventFilter(this);
}

// Gives both lists the same setup: whole-row extended selection, no editing, clickable sort
// headers, and fixed starting widths.
void Tfrm_missionmanager::SetUpList(QTreeView* view, MissionListModel* model) {
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView* header = view->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Column 0 ascending matches the state that FormCreate sets.
    header->setSortIndicator(0, Qt::AscendingOrder);
    header->setStretchLastSection(false);
    // These starting widths are also the smallest that ColumnWidths ever returns.
    const int widths[] = {100, 100, 80, 70};
    for (int column = 0; column < 4; ++column)
        header->resizeSection(column, widths[column]);
    // A wider window gives its room to the game types, the longest texts
    // (FitColumnsOf, whenever the list changes its size).
    view->viewport()->installEventFilter(this);
    // Enter, like a double click, moves the list's selected missions to the
    // other list.
    view->installEventFilter(this);
    // A double click in the deactivated list activates its selection; one in the activated list
    // deactivates.
    connect(view, &QAbstractItemView::doubleClicked, this,
            [this, view](const QModelIndex&) { MoveSelected(view, view == ListView2); });
}

// A direction of 1 means ascending and -1 descending; both lists start sorted on column 0.
void Tfrm_missionmanager::FormCreate() {
    SortColumn1 = 0;
    SortColumn2 = 0;
    SortDir1 = 1;
    SortDir2 = 1;
}

// Reads the archives, then lets the window grow once so that the columns fit.
void Tfrm_missionmanager::FormShow() {
    Button1Click();
    WidenToColumns();
}

// A hidden window is not read again here; FormShow reads the archives the next time it is shown.
void Tfrm_missionmanager::FollowArchives() {
    if (isVisible())
        Button1Click();
}

// Only shows requested by the program read the archives again. Spontaneous ones, such as a restore
// from the window system, keep the lists as they are.
void Tfrm_missionmanager::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

bool Tfrm_missionmanager::eventFilter(QObject* watched, QEvent* event) {
    // Events can arrive while the constructor is still building the window.
    if (event->type() == QEvent::Resize && ListView1 && ListView2) {
        if (watched == ListView1->viewport())
            FitColumnsOf(ListView1);
        else if (watched == ListView2->viewport())
            FitColumnsOf(ListView2);
    }
    // Enter is consumed here, so neither the view nor the dialog handles it as well.
    if (event->type() == QEvent::KeyPress && (watched == ListView1 || watched == ListView2)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            auto* view = static_cast<QTreeView*>(watched);
            MoveSelected(view, view == ListView2);
            return true;
        }
    }
    // A press on the frame around the up arrow is swallowed. A left-button release inside the
    // frame activates, like a click, but only while Image1 is enabled.
    if (Panel4 && watched == Panel4) {
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && Image1->isEnabled() &&
                Panel4->rect().contains(mouse->position().toPoint()))
                Image1DblClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ORs together the masks of the cleared boxes: with CheckBox1 and CheckBox6 cleared the result is
// 0x01000000 | 0x10000000 = 0x11000000.
uint32_t Tfrm_missionmanager::HiddenGameTypes() const {
    uint32_t hidden = 0;
    for (size_t i = 0; i < CheckBoxes.size(); ++i)
        if (!CheckBoxes[i]->isChecked())
            hidden |= CheckBoxGameTypes[i];
    return hidden;
}

// Reads both archives again from scratch into listed_. A list whose model is not sorted by caption
// loses its sort indicator, because the new rows arrive in reading order.
void Tfrm_missionmanager::Button1Click() {
    listed_.clear();
    for (QTreeView* view : {ListView1, ListView2})
        if (!static_cast<MissionListModel*>(view->model())->SortByCaption)
            view->header()->setSortIndicator(-1, Qt::AscendingOrder); // rows in archive order

    // Missions read before a failure are listed all the same.
    struct ShowAtEnd {
        Tfrm_missionmanager* window;
        ~ShowAtEnd() { window->ShowListed(); }
    } show{this};
    // A null archive is skipped. Each mission becomes a row of its name, its mission name, its
    // game-type text and the source label, together with its mask, its deactivated flag and
    // whether the filter applies to it.
    const auto read = [this](tPFFFile* archive, const char* label, bool filtered) {
        if (!archive)
            return;
        ForEachMission(*archive, [&](const MissionEntry& mission) {
            listed_.push_back({{mission.Name,
                                {mission.Header.MissionName, mission.Header.GameTypeText(), label},
                                mission.Index},
                               mission.Header.GameTypes,
                               mission.Header.Deactivated,
                               filtered});
        });
    };
    read(MainArchive, MainSourceLabel, true);
    // Every mission of the terrain archive is listed, whatever the filter.
    read(TerrainArchive, TerrainSourceLabel, false);
}

// Both models are emptied and refilled from listed_, so every row and selection index from before
// this call is stale.
void Tfrm_missionmanager::ShowListed() {
    Model2->Clear();
    Model1->Clear();
    std::vector<MissionListRow> up, down;
    const uint32_t hidden = HiddenGameTypes();
    int hiddenCount = 0;
    for (const ListedMission& mission : listed_) {
        // Shown unless it carries a game type whose box is cleared.
        if (mission.Filtered && (mission.GameTypes & hidden) != 0) {
            ++hiddenCount;
            continue;
        }
        (mission.Deactivated ? down : up).push_back(mission.Row);
    }
    Model1->Append(std::move(up));
    Model2->Append(std::move(down));
    HiddenCount1->setText(HiddenCountText(hiddenCount));
    // Columns are fitted to the new rows. The arrows are checked again, and with no selection each
    // arrow is enabled with its normal tooltip.
    FitColumns();
    UpdateArrows();
}

// A box takes effect at once, on the missions read last: the archives are
// not read again, and what was selected and is still shown stays selected.
void Tfrm_missionmanager::FilterChanged() {
    // Keys are taken before ShowListed, because after it the old row numbers point at different
    // missions.
    const std::vector<RowKey> selected1 = SelectedKeys(ListView1);
    const std::vector<RowKey> selected2 = SelectedKeys(ListView2);
    ShowListed();
    // Appended rows come in reading order, so the sort the user chose is applied again.
    KeepChosenSort(ListView1, SortColumn1, SortDir1);
    KeepChosenSort(ListView2, SortColumn2, SortDir2);
    SelectKeys(ListView1, selected1);
    SelectKeys(ListView2, selected2);
}

// A key is the source label together with the entry index. It identifies one mission record across
// re-reads, even when names repeat within or across archives.
std::vector<Tfrm_missionmanager::RowKey> Tfrm_missionmanager::SelectedKeys(const QTreeView* view) {
    const auto* model = static_cast<const MissionListModel*>(view->model());
    std::vector<RowKey> keys;
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
        const MissionListRow& row = model->Row(index.row());
        keys.emplace_back(row.SubItems[PffColumn - 1], row.EntryIndex);
    }
    return keys;
}

// Selects every row whose key is in keys, scanning all rows against all keys. When nothing
// matches, the selection is left as it is.
void Tfrm_missionmanager::SelectKeys(QTreeView* view, const std::vector<RowKey>& keys) {
    const auto* model = static_cast<const MissionListModel*>(view->model());
    QItemSelection selection;
    QModelIndex first;
    for (int row = 0; row < model->rowCount(); ++row) {
        const MissionListRow& mission = model->Row(row);
        const RowKey key{mission.SubItems[PffColumn - 1], mission.EntryIndex};
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            continue;
        selection.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
        if (!first.isValid())
            first = model->index(row, 0);
    }
    if (!first.isValid())
        return;
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The first match becomes the current row without changing the selection, and the view scrolls
    // to it.
    view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    view->scrollTo(first);
}

// Activates: moves the deactivated list's selection up.
void Tfrm_missionmanager::Image1DblClick() {
    MoveSelected(ListView2, true);
}

// Deactivates: moves the activated list's selection down.
void Tfrm_missionmanager::Image2Click() {
    MoveSelected(ListView1, false);
}

// The reader that listed the row, named by its PFF column.
tPFFFile* Tfrm_missionmanager::ReaderOf(const MissionListRow& row) const {
    // Null when the label names neither the main nor the terrain reader, or when that archive is
    // not open.
    return GameReaders{MainArchive, TerrainArchive}.ReaderOfLabel(row.SubItems[PffColumn - 1]);
}

// Rewrites each selected row's own mission record through the reader that
// listed it, from the first row to the last, then lists both archives again.
// Another entry of the same name, in either archive, stays as it is.
void Tfrm_missionmanager::MoveSelected(QTreeView* source, bool activate) {
    // Nothing happens when nothing is selected. A row without a reader throws; records rewritten
    // before it keep their change, and the lists are not read again.
    const auto* model = static_cast<MissionListModel*>(source->model());
    QModelIndexList selected = source->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // selectedRows follows the order of selection, so it is sorted to rewrite from the top row
    // down.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });

    const MarkerRewrite how = activate ? MarkerRewrite::Activate : MarkerRewrite::Deactivate;
    // The refused missions of each archive, in the order of the rows.
    std::vector<std::pair<const tPFFFile*, QStringList>> refused;
    std::vector<RowKey> moved;
    for (const QModelIndex& index : selected) {
        const MissionListRow& row = model->Row(index.row());
        tPFFFile* reader = ReaderOf(row);
        if (!reader)
            throw EFOpenError("Did not find sourcefile in base PFF file");
        // Any result other than Refused counts as moved, and the row's key is kept so it can be
        // selected again.
        if (RewriteMissionMarker(*reader, row.EntryIndex, how) != RewriteResult::Refused) {
            moved.emplace_back(row.SubItems[PffColumn - 1], row.EntryIndex);
            continue;
        }
        // Refused rows are grouped by reader, and the groups follow the order in which each reader
        // first refused.
        auto archive = std::find_if(refused.begin(), refused.end(),
                                    [&](const auto& group) { return group.first == reader; });
        if (archive == refused.end())
            archive = refused.insert(refused.end(), {reader, {}});
        archive->second << AnsiToQString(row.Caption);
    }
    // Re-reading makes the selected indexes and row references above stale; only the saved keys
    // and captions are used from here on.
    Button1Click();
    // The lists keep the order the user chose by a header.
    KeepChosenSort(ListView1, SortColumn1, SortDir1);
    KeepChosenSort(ListView2, SortColumn2, SortDir2);
    // The moved missions stay selected where they went.
    SelectKeys(activate ? ListView1 : ListView2, moved);
    if (refused.empty())
        return;
    QStringList groups;
    // One paragraph for each archive, such as "name: reason.\nNot moved: a, b".
    for (const auto& [reader, missions] : refused)
        groups << QStringLiteral("%1: %2.\n%3")
                      .arg(ArchiveName(*reader), WhyRefused(*reader),
                           QStringLiteral("Not moved: ") + missions.join(QStringLiteral(", ")));
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    QStringLiteral("These missions were not moved; they are unchanged."),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("MoveRefused1"));
    box.setInformativeText(groups.join(QStringLiteral("\n\n")));
    box.exec();
}

// A model sorted by caption is left as it is. Otherwise the rows are sorted with the stored column
// and direction, and the header arrow is restored to match.
void Tfrm_missionmanager::KeepChosenSort(QTreeView* view, int sortColumn, int sortDir) {
    auto* model = static_cast<MissionListModel*>(view->model());
    if (model->SortByCaption)
        return;
    model->Sort();
    view->header()->setSortIndicator(sortColumn,
                                     sortDir > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Each column is as wide as its caption and its widest text (never narrower
// than at the start); the game types take any room left over.
void Tfrm_missionmanager::FitColumns() {
    FitColumnsOf(ListView1);
    FitColumnsOf(ListView2);
}

// For each column, the larger of its caption plus HeaderRoom and its widest cell plus CellRoom,
// but never below the starting width. For example, caption 50 + 28 = 78 and widest cell 120 + 14 =
// 134 give max(100, 134) = 134.
std::array<int, 4> Tfrm_missionmanager::ColumnWidths(QTreeView* view) const {
    constexpr int widths[] = {100, 100, 80, 70};
    const auto* model = static_cast<MissionListModel*>(view->model());
    const QFontMetrics text(view->font());
    const QFontMetrics caption(view->header()->font());
    std::array<int, 4> fitted{};
    for (int column = 0; column < 4; ++column) {
        int needed = caption.horizontalAdvance(
                         model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()) +
                     HeaderRoom;
        for (int row = 0; row < model->rowCount(); ++row)
            needed = std::max(needed,
                              text.horizontalAdvance(model->index(row, column).data().toString()) +
                                  CellRoom);
        fitted[static_cast<size_t>(column)] = std::max(widths[column], needed);
    }
    return fitted;
}

void Tfrm_missionmanager::FitColumnsOf(QTreeView* view) {
    const std::array<int, 4> widths = ColumnWidths(view);
    QHeaderView* header = view->header();
    int total = 0;
    for (int column = 0; column < 4; ++column) {
        header->resizeSection(column, widths[static_cast<size_t>(column)]);
        total += widths[static_cast<size_t>(column)];
    }
    // Any width left in the viewport goes to column 2, the game types; when the columns are too
    // wide, the list scrolls instead.
    const int spare = view->viewport()->width() - total;
    if (spare > 0)
        header->resizeSection(2, header->sectionSize(2) + spare);
}

// At the first showing the window grows, as far as the screen allows, so that
// every column of both lists is in view; later the user's size stays.
void Tfrm_missionmanager::WidenToColumns() {
    // The flag makes this run only at the first showing.
    if (sizedToColumns_)
        return;
    sizedToColumns_ = true;
    int missing = 0;
    for (QTreeView* view : {ListView1, ListView2}) {
        int total = 0;
        for (const int width : ColumnWidths(view))
            total += width;
        // Room for the scroll bar, which a long list shows only once laid out.
        const int room =
            view->width() - 2 * view->frameWidth() - view->verticalScrollBar()->sizeHint().width();
        // The widest shortfall of the two lists decides how much the window grows.
        missing = std::max(missing, total - room);
    }
    if (missing <= 0)
        return;
    // Without a screen the only limit is the need itself. With width 605, missing 150 and 1880
    // available, the new width is 755.
    const int available = screen() ? screen()->availableGeometry().width() - 40 : width() + missing;
    resize(std::max(width(), std::min(width() + missing, available)), height());
    // Grown where it stood, it may reach past the screen's edge.
    KeepOnScreen(*this);
}

// A closed archive is named by its source label; an open one by its file name without the
// directory.
QString Tfrm_missionmanager::ArchiveName(const tPFFFile& reader) const {
    const TFileStream* file = reader.ArchiveStream();
    if (!file)
        return QString::fromLatin1(&reader == MainArchive ? MainSourceLabel : TerrainSourceLabel);
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(file->FileName()))).fileName();
}

// Why an archive took no new marker: opened read-only (no permission, a
// read-only file system, or another program using it), or the write failed.
QString Tfrm_missionmanager::WhyRefused(const tPFFFile& reader) const {
    const TFileStream* file = reader.ArchiveStream();
    if (!file)
        return QStringLiteral("the archive is closed");
    if (!reader.IsReadOnly())
        return QStringLiteral("the archive file did not take the write (the disk may be full or "
                              "failing)");
    if (::faccessat(AT_FDCWD, file->FileName().c_str(), W_OK, AT_EACCESS) == 0)
        return QStringLiteral("it is in use by another program, so it is open read-only");
    if (errno == EROFS)
        return QStringLiteral("it lies on a read-only file system");
    return QStringLiteral("it is read-only: there is no permission to write to it");
}

// Each arrow is judged by the selection of the list it moves missions out of.
void Tfrm_missionmanager::UpdateArrows() {
    UpdateArrow(Image1, ListView2, activateTip_,
                QStringLiteral("The selected missions cannot be activated"));
    UpdateArrow(Image2, ListView1, deactivateTip_,
                QStringLiteral("The selected missions cannot be deactivated"));
}

// The arrow is disabled only when every selected row's archive is open and read-only. Any row
// whose archive is writable, closed or unknown, and any empty selection, leaves it enabled. The
// tooltip names each read-only archive once.
void Tfrm_missionmanager::UpdateArrow(QToolButton* arrow, const QTreeView* source,
                                      const QString& tip, const QString& refused) {
    const auto* model = static_cast<const MissionListModel*>(source->model());
    const QModelIndexList selected = source->selectionModel()->selectedRows();
    std::vector<const tPFFFile*> readOnly;
    QStringList why;
    bool refusedForAll = !selected.isEmpty();
    for (const QModelIndex& index : selected) {
        const tPFFFile* reader = ReaderOf(model->Row(index.row()));
        if (!reader || !reader->ArchiveStream() || !reader->IsReadOnly()) {
            refusedForAll = false;
            break;
        }
        if (std::find(readOnly.begin(), readOnly.end(), reader) == readOnly.end()) {
            readOnly.push_back(reader);
            why << QStringLiteral("%1: %2").arg(ArchiveName(*reader), WhyRefused(*reader));
        }
    }
    arrow->setEnabled(!refusedForAll);
    arrow->setToolTip(refusedForAll ? refused + QStringLiteral(".\n") +
                                          why.join(QStringLiteral(".\n")) + QLatin1Char('.')
                                    : tip);
}

// Clicking the sorted column again flips its direction; a new column starts ascending. Either way
// the model stops sorting by caption.
void Tfrm_missionmanager::ColumnClick(QTreeView* view, int column, int& sortColumn, int& sortDir) {
    auto* model = static_cast<MissionListModel*>(view->model());
    model->SortByCaption = false;
    if (column == sortColumn) {
        sortDir = -sortDir;
    } else {
        sortDir = 1;
        sortColumn = column;
    }
    model->Sort();
    view->header()->setSortIndicator(sortColumn,
                                     sortDir > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void Tfrm_missionmanager::ListView1ColumnClick(int column) {
    ColumnClick(ListView1, column, SortColumn1, SortDir1);
}

void Tfrm_missionmanager::ListView2ColumnClick(int column) {
    ColumnClick(ListView2, column, SortColumn2, SortDir2);
}

namespace {

// Bytes compared as unsigned values, case-sensitive; a prefix is smaller.
int CompareRows(const MissionListRow& a, const MissionListRow& b, int column, int direction) {
    // A column outside 0 to 3 makes all rows equal.
    if (column < 0 || column > 3)
        return 0;
    const int order = a.Column(column).compare(b.Column(column));
    // The direction flips the result: with direction -1 and a before b in byte order, the result
    // is 1, so a sorts after b.
    return order < 0 ? -direction : order > 0 ? direction : 0;
}

} // namespace

// Reads the current sort fields on each call, so ColumnClick and KeepChosenSort only need to call
// Sort after changing them.
int Tfrm_missionmanager::ListView1Compare(const MissionListRow& a, const MissionListRow& b) const {
    return CompareRows(a, b, SortColumn1, SortDir1);
}

int Tfrm_missionmanager::ListView2Compare(const MissionListRow& a, const MissionListRow& b) const {
    return CompareRows(a, b, SortColumn2, SortDir2);
}

} // namespace shx
