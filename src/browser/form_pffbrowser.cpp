/*
 * The content browser's main window lists the entries of a main archive and an optional terrain
 * archive through one EntryListModel. Two views show that model on a stacked page: a detail report
 * and a list/icon view. Both share one selection model, so the selection and the current row carry
 * over between styles. FillList rebuilds the model from the archives and refits the columns. A
 * sort runs only while sortByData_ is set, keyed by SortKey. The find line filters rows on every
 * keystroke. The thumbnail source is reset before an archive is released, closed or relisted. The
 * view style, column widths and sort are stored when the program hides the window, and read back
 * when it is built and when it is shown.
 */
#include "browser/form_pffbrowser.h"

#include "browser/entry_model.h"
#include "browser/entry_thumbnails.h"
#include "browser/report_view.h"
#include "core/game.h"
#include "platform/qt_text.h"
#include "platform/remembered_settings.h"
#include "platform/screen_places.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

namespace shx {

namespace {

// Room for the header's sort arrow and the cell margins beside a text.
constexpr int HeaderExtra = 28;
constexpr int CellExtra = 14;

// A view whose rows are dragged out as the window makes the drag (files
// written for the drop), not as Qt's item views do it.
template <class View> class TDraggedOutView : public View {
public:
    // Runs in place of the view's own drag start; when it is empty, a drag gesture starts nothing.
    std::function<void()> StartDrag;

protected:
    // The drop actions Qt offers are ignored; what a drag writes is decided by the callback alone.
    void startDrag(Qt::DropActions) override {
        if (StartDrag)
            StartDrag();
    }
};

// Every item of the list and icon styles gets one size, wide enough for any
// stored name and its icon, so no caption is cut and 100,000 items need no
// measuring. Small icons stand beside their names, as in the list style;
// large ones above them.
class FixedSizeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The one size every index reports, whatever its text; ShowIconStyle sets it before it lays
    // the view out again.
    QSize size;
    // True for small icons and the list style; large icons set it false, so the position chosen by
    // the view's mode stays.
    bool iconBeside = true;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return size; }

protected:
    // The base fills the option first, so the overrides below win for each item that is painted.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (iconBeside) {
            option->decorationPosition = QStyleOptionViewItem::Left;
            option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        }
    }
};

using RowRun = Tfrm_pffbrowser::RowRun;

// Turns each run that JoinedRuns returns into one range, from the run's first row in column 0 to
// its last row in the last column, so whole rows are selected.
QItemSelection SelectionOfRuns(const std::vector<RowRun>& runs, const QAbstractItemModel* model) {
    QItemSelection selection;
    const int lastColumn = model->columnCount() - 1;
    for (const RowRun& run : Tfrm_pffbrowser::JoinedRuns(runs))
        selection.append(
            QItemSelectionRange(model->index(run.First, 0), model->index(run.Last, lastColumn)));
    return selection;
}

} // namespace

// BuildViews must run before BuildMenu, which adds the Esc action to views_. Both must run before
// the layout below, which places FindPanel1 and views_.
Tfrm_pffbrowser::Tfrm_pffbrowser(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("PFF Content browser"));
    resize(660, 529);
    BuildViews();
    BuildFindPanel();
    BuildMenu();

    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The find line sits above the rows; the stacked views take all spare height through their
    // stretch of 1.
    layout->addWidget(FindPanel1);
    layout->addWidget(views_, 1);
    setCentralWidget(client);

    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->addPermanentWidget(UnusedNote1);
    ReadOnlyNote1 = new QLabel;
    ReadOnlyNote1->setObjectName(QStringLiteral("ReadOnlyNote1"));
    ReadOnlyNote1->hide();
    StatusBar1->addPermanentWidget(ReadOnlyNote1);
    ListSummary1 = new QLabel;
    ListSummary1->setObjectName(QStringLiteral("ListSummary1"));
    StatusBar1->addPermanentWidget(ListSummary1);
    // Both views share this selection model, so one connection follows a selection made in either
    // style.
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Tfrm_pffbrowser::ShowListSummary);
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Tfrm_pffbrowser::UpdateOpenActions);
    connect(ListView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &Tfrm_pffbrowser::UpdateOpenActions);
    // The actions and summary are brought up to date before anything is listed. RestoreView comes
    // last, as it switches styles through menu actions that now exist.
    UpdateEditActions();
    UpdateOpenActions();
    ShowListSummary();
    RestoreView();
}

// With no filter and 1234 rows it shows "1,234 entries", in the locale's grouping. With a filter
// it shows, for example, "12 of 500 entries (filter: *.wav)". A selection appends the count of
// selected rows and the sum of their Size fields.
void Tfrm_pffbrowser::ShowListSummary() {
    const QLocale locale;
    const int shown = model_->rowCount();
    QString text = model_->Filter().empty()
                       ? QStringLiteral("%1 entries").arg(locale.toString(shown))
                       : QStringLiteral("%1 of %2 entries (filter: %3)")
                             .arg(locale.toString(shown), locale.toString(model_->TotalRows()),
                                  AnsiToQString(model_->Filter()));
    // Counted in 64 bits, so the sizes of many large entries add up without overflow.
    uint64_t selected = 0;
    uint64_t bytes = 0;
    // Walks every selected row, so the cost grows with the size of the selection, not of the
    // table.
    for (const RowRun& run : SelectedRuns())
        for (int row = run.First; row <= run.Last; ++row) {
            ++selected;
            bytes += model_->Row(row).Size;
        }
    if (selected > 0)
        text += QStringLiteral(" \u00B7 %1 selected, %2 bytes")
                    .arg(locale.toString(static_cast<qulonglong>(selected)),
                         locale.toString(static_cast<qulonglong>(bytes)));
    ListSummary1->setText(text);
}

// No thumbnail worker is left reading once the held reader goes.
Tfrm_pffbrowser::~Tfrm_pffbrowser() {
    thumbnails_->Reset(nullptr, nullptr);
}

// The thumbnails let go of the old reader before the move assignment destroys the archive held so
// far. The terrain archive is dropped. A label "x.pff" gives the title "x.pff - PFF Content
// browser".
void Tfrm_pffbrowser::HoldArchive(std::unique_ptr<tPFFFile> archive, const std::string& label) {
    thumbnails_->Reset(nullptr, nullptr);
    held_ = std::move(archive);
    MainArchive = held_.get();
    TerrainArchive = nullptr;
    MainLabel = label;
    setWindowTitle(QStringLiteral("%1 - PFF Content browser").arg(AnsiToQString(label)));
}

// The base handler runs first. Only a close that stays accepted, while the browser holds its own
// archive, stops the thumbnails and closes that reader; the reader object itself stays held.
void Tfrm_pffbrowser::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (!event->isAccepted() || !held_)
        return;
    thumbnails_->Reset(nullptr, nullptr);
    held_->Close();
}

void Tfrm_pffbrowser::BuildViews() {
    model_ = new EntryListModel(this);

    // The lambda keeps the view pointer, so DragSelectedRows is told which style the drag came
    // from.
    auto* report = new TDraggedOutView<ReportView>;
    report->StartDrag = [this, report] { DragSelectedRows(report); };
    ListView1 = report;
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(model_);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own sorting stays off; header clicks go to ListView1ColumnClick, and the model reorders
    // itself in SortNow.
    ListView1->setSortingEnabled(false);
    QHeaderView* header = ListView1->header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setStretchLastSection(true);
    header->setSortIndicatorShown(false);
    // These are the listed starting widths; FitColumns widens them once rows are filled.
    for (int c = 0; c < ColCount; ++c)
        header->resizeSection(c, ListColumn(c).Width);
    connect(header, &QHeaderView::sectionClicked, this, &Tfrm_pffbrowser::ListView1ColumnClick);

    // The list and icon styles show the same rows and share the selection.
    auto* icons = new TDraggedOutView<QListView>;
    icons->StartDrag = [this, icons] { DragSelectedRows(icons); };
    ListView1Icons = icons;
    ListView1Icons->setObjectName(QStringLiteral("ListView1Icons"));
    ListView1Icons->setModel(model_);
    // This must follow setModel, since setModel installs a selection model of its own. Sharing the
    // report's model is what keeps one selection across both styles.
    ListView1Icons->setSelectionModel(ListView1->selectionModel());
    // The list and icon styles show only the name column.
    ListView1Icons->setModelColumn(ColName);
    ListView1Icons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1Icons->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1Icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Uniform sizes, a static layout and batches of 5000 items keep the layout of a long table
    // from measuring each item.
    ListView1Icons->setUniformItemSizes(true);
    ListView1Icons->setMovement(QListView::Static);
    ListView1Icons->setResizeMode(QListView::Adjust);
    ListView1Icons->setLayoutMode(QListView::Batched);
    ListView1Icons->setBatchSize(5000);
    // The delegate is parented to the view, which owns it. ShowIconStyle casts back to this type.
    ListView1Icons->setItemDelegate(new FixedSizeDelegate(ListView1Icons));

    thumbnails_ = new EntryThumbnails(this);
    // InIconView is the test passed to the thumbnails for each record.
    thumbnails_->SetWanted([this](uint32_t record) { return InIconView(record); });

    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(ListView1),
                                    static_cast<QAbstractItemView*>(ListView1Icons)}) {
        // The view is filtered for its Enter key; its viewport is filtered for the drag and drop
        // events that eventFilter sends to DragEvent.
        view->installEventFilter(this);
        // Files dropped from a file manager are added to an archive; rows
        // dragged out are written where they are dropped.
        view->setAcceptDrops(true);
        view->setDragEnabled(true);
        view->viewport()->installEventFilter(this);
        // A double-click on blank space gives an invalid index and opens nothing.
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
            if (index.isValid())
                ListView1DblClick();
        });
    }

    // UpdateEditActions follows both selection and current-row changes, as UpdateOpenActions does
    // in the constructor.
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Tfrm_pffbrowser::UpdateEditActions);
    connect(ListView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &Tfrm_pffbrowser::UpdateEditActions);

    // Page 0 is the report and page 1 the list/icon view; the report is shown first, matching the
    // checked Detail view item.
    views_ = new QStackedWidget;
    views_->addWidget(ListView1);
    views_->addWidget(ListView1Icons);
    views_->setCurrentWidget(ListView1);
}

void Tfrm_pffbrowser::BuildFindPanel() {
    FindPanel1 = new QWidget;
    FindPanel1->setObjectName(QStringLiteral("FindPanel1"));
    auto* layout = new QHBoxLayout(FindPanel1);
    layout->setContentsMargins(4, 3, 4, 3);

    FindEdit1 = new QLineEdit;
    FindEdit1->setObjectName(QStringLiteral("FindEdit1"));
    FindEdit1->setClearButtonEnabled(true);
    FindEdit1->setPlaceholderText(QStringLiteral("Part of a name, or a pattern such as *.wav"));
    // The filter catches Esc, Down and Enter in the find line before the line handles them.
    FindEdit1->installEventFilter(this);
    // Every edit, including a clear, refilters at once; clearing the line therefore removes the
    // filter.
    connect(FindEdit1, &QLineEdit::textChanged, this, &Tfrm_pffbrowser::ApplyFilterText);
    // After a change of its own the list shows the new table, keeping its sort
    // and filter, before any other window hears of it.
    connect(this, &Tfrm_pffbrowser::ArchivesEdited, this, &Tfrm_pffbrowser::Refresh1Click);

    auto* caption = new QLabel(QStringLiteral("F&ind:"));
    caption->setBuddy(FindEdit1);
    findCount_ = new QLabel;
    findCount_->setObjectName(QStringLiteral("FindCount1"));

    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("FindClose1"));
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(QStringLiteral("Show every entry again (Esc)"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &Tfrm_pffbrowser::CloseFindPanel);

    layout->addWidget(caption);
    layout->addWidget(FindEdit1, 1);
    layout->addWidget(findCount_);
    layout->addWidget(close);
    // Hidden until Find entries shows it; FillList reapplies the filter only while the panel is
    // visible.
    FindPanel1->hide();
}

void Tfrm_pffbrowser::BuildMenu() {
    // Each action is connected to this window with the handler given. An empty shortcut leaves the
    // action without one.
    auto add = [this](QMenu* menu, const char* name, const QString& caption, auto handler,
                      const QKeySequence& shortcut = {}) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    auto menu = [this](QMenu* parentMenu, const char* name, const QString& caption) {
        // A null parent puts the menu on the menu bar; otherwise it becomes a submenu.
        QMenu* created = parentMenu ? parentMenu->addMenu(caption) : menuBar()->addMenu(caption);
        created->setObjectName(QString::fromLatin1(name));
        return created;
    };

    File1 = menu(nullptr, "File1", QStringLiteral("&File"));
    OpenArchive1 = add(File1, "OpenArchive1", QStringLiteral("Open &archive..."),
                       &Tfrm_pffbrowser::OpenArchiveAsked, QKeySequence(Qt::CTRL | Qt::Key_O));
    NewArchive1 = add(File1, "NewArchive1", QStringLiteral("New a&rchive..."),
                      &Tfrm_pffbrowser::NewArchiveAsked);
    File1->addSeparator();
    // Triggers QWidget::close, so the close goes through closeEvent.
    Close1 = add(File1, "Close1", QStringLiteral("&Close"), &QWidget::close);
    Extract1 = add(File1, "Extract1", QStringLiteral("&Extract"), &Tfrm_pffbrowser::Extract1Click,
                   QKeySequence(Qt::CTRL | Qt::Key_E));
    StopSound1 = add(File1, "StopSound1", QStringLiteral("&Stop sound"),
                     &Tfrm_pffbrowser::StopSound1Click, QKeySequence(Qt::Key_Escape));
    // Esc stops a sound where the rows are; in the find line it closes the line.
    StopSound1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // With the widget-with-children context, Esc fires only while focus is inside the stacked
    // views. The find line is outside them, so there Esc reaches eventFilter instead.
    views_->addAction(StopSound1);
    BuildOpenActions();

    Edit1 = menu(nullptr, "Edit1", QStringLiteral("&Edit"));
    BuildEditActions();
    BuildCompactAction();
    Edit1->addSeparator();
    Selectall1 = add(Edit1, "Selectall1", QStringLiteral("&Select all"),
                     &Tfrm_pffbrowser::Selectall1Click, QKeySequence::SelectAll);
    Invertselection1 = add(Edit1, "Invertselection1", QStringLiteral("&Invert selection"),
                           &Tfrm_pffbrowser::Invertselection1Click);

    View1 = menu(nullptr, "View1", QStringLiteral("&View"));
    Largeicons1 = add(View1, "Largeicons1", QStringLiteral("Lar&ge icons"),
                      &Tfrm_pffbrowser::Largeicons1Click);
    Smallicons1 = add(View1, "Smallicons1", QStringLiteral("&Small icons"),
                      &Tfrm_pffbrowser::Smallicons1Click);
    Listview2 =
        add(View1, "Listview2", QStringLiteral("&List view"), &Tfrm_pffbrowser::Listview2Click);
    Detailview1 = add(View1, "Detailview1", QStringLiteral("&Detail view"),
                      &Tfrm_pffbrowser::Detailview1Click);
    // The menu marks the view that is shown.
    auto* viewStyles = new QActionGroup(View1);
    for (QAction* style : {Largeicons1, Smallicons1, Listview2, Detailview1}) {
        style->setCheckable(true);
        viewStyles->addAction(style);
    }
    Detailview1->setChecked(true);
    View1->addSeparator();
    Arrangeicons1 = menu(View1, "Arrangeicons1", QStringLiteral("&Arrange icons"));
    byName1 =
        add(Arrangeicons1, "byName1", QStringLiteral("by &Name"), &Tfrm_pffbrowser::byName1Click);
    bySize1 =
        add(Arrangeicons1, "bySize1", QStringLiteral("by &Size"), &Tfrm_pffbrowser::bySize1Click);
    bytype1 =
        add(Arrangeicons1, "bytype1", QStringLiteral("by &Type"), &Tfrm_pffbrowser::bytype1Click);
    byAttr1 =
        add(Arrangeicons1, "byAttr1", QStringLiteral("by &Attr"), &Tfrm_pffbrowser::byAttr1Click);
    byPFF1 = add(Arrangeicons1, "byPFF1", QStringLiteral("&by source PFF"),
                 &Tfrm_pffbrowser::byPFF1Click);
    unsorted1 =
        add(View1, "unsorted1", QStringLiteral("&unsorted"), &Tfrm_pffbrowser::unsorted1Click);
    View1->addSeparator();
    Refresh1 = add(View1, "Refresh1", QStringLiteral("&Refresh"), &Tfrm_pffbrowser::Refresh1Click,
                   QKeySequence(Qt::Key_F5));

    Tools1 = menu(nullptr, "Tools1", QStringLiteral("&Tools"));
    Findentries1 = add(Tools1, "Findentries1", QStringLiteral("&Find entries..."),
                       &Tfrm_pffbrowser::Findentries1Click, QKeySequence::Find);

    Help1 = menu(nullptr, "Help1", QStringLiteral("&Help"));
    Aboutcontentbrowser1 =
        add(Help1, "Aboutcontentbrowser1", QStringLiteral("&About content browser"),
            &Tfrm_pffbrowser::Aboutcontentbrowser1Click);
    Filetypes1 = add(Help1, "Filetypes1", QStringLiteral("&Filetypes..."),
                     &Tfrm_pffbrowser::Filetypes1Click);
    BuildListMenu();
}

// --- listing ---------------------------------------------------------------

void Tfrm_pffbrowser::showEvent(QShowEvent* event) {
    // Only a showing that the program asked for rebuilds; the window system's
    // own (a restore from minimised) leaves the list as it is.
    if (!event->spontaneous())
        FormShow();
    QMainWindow::showEvent(event);
}

// A listing made anew starts unfiltered (a find text left from another game
// folder would hide the new rows), in the sort the browser was left in when
// the program remembers it, else unsorted.
void Tfrm_pffbrowser::FormShow() {
    // Sorting is switched off before the fill, so FillList does not sort by a key left from
    // before. Clearing the find line fires textChanged, which empties the model's filter before
    // the rows are filled. When a remembered key is found, SetSortMode(true) is a change from
    // false and sorts once.
    SetSortMode(false);
    SortKey = "None";
    FindEdit1->clear();
    FindPanel1->hide();
    StatusBar1->clearMessage();
    FillList();
    const std::string remembered =
        Remembered(QStringLiteral("browser/sort"), QStringLiteral("None")).toString().toStdString();
    // An unknown key, or "None", gives no SortKeyInfo, and the list stays in table order.
    if (FindSortKey(remembered)) {
        SortKey = remembered;
        SetSortMode(true);
    }
}

// --- what the browser remembers -------------------------------------------------

// A column is never narrower than its caption and widest text; the user's own
// width, when remembered, is where it starts from.
int Tfrm_pffbrowser::BaseColumnWidth(int column) const {
    // A remembered list counts only when it has exactly ColCount entries. A zero, negative or
    // non-numeric width falls back to the listed width. A larger one is capped at
    // MaxRememberedColumnWidth.
    const QList<QVariant> widths = Remembered(QStringLiteral("browser/columns")).toList();
    const int remembered = widths.size() == ColCount ? widths[column].toInt() : 0;
    return remembered > 0 ? std::min(remembered, MaxRememberedColumnWidth)
                          : ListColumn(column).Width;
}

// Any other value, such as "report" or nothing stored, leaves the detail view chosen in
// BuildViews.
void Tfrm_pffbrowser::RestoreView() {
    const QString style = Remembered(QStringLiteral("browser/view")).toString();
    if (style == QLatin1String("large"))
        Largeicons1Click();
    else if (style == QLatin1String("small"))
        Smallicons1Click();
    else if (style == QLatin1String("list"))
        Listview2Click();
}

// Hidden or closed by any means, the browser decodes no thumbnail any more; a
// hiding the program asked for also remembers the view.
void Tfrm_pffbrowser::hideEvent(QHideEvent* event) {
    // Every hide points the thumbnails at the current archives again. A spontaneous hide, such as
    // a minimise, stops here and stores nothing.
    thumbnails_->Reset(MainArchive, TerrainArchive);
    QMainWindow::hideEvent(event);
    if (event->spontaneous())
        return;
    // viewStyle_ holds "report", "large", "small" or "list"; RestoreView reads the same words
    // back.
    Remember(QStringLiteral("browser/view"), viewStyle_);
    QList<QVariant> widths;
    for (int c = 0; c < ColCount; ++c)
        widths << ListView1->header()->sectionSize(c);
    Remember(QStringLiteral("browser/columns"), widths);
    // The sort is stored only while sorting by data is on; otherwise "None" is stored, so the next
    // listing starts in table order.
    Remember(QStringLiteral("browser/sort"),
             QString::fromStdString(sortByData_ ? SortKey : std::string("None")));
}

void Tfrm_pffbrowser::FollowArchives() {
    // The browser's own change is listed already, in the user's sort and filter.
    if (announcingChange_)
        return;
    // An archive may have closed under the listing: no thumbnail is read from it.
    thumbnails_->Reset(MainArchive, TerrainArchive);
    // A hidden browser is not refilled now; the next showing the program asks for rebuilds through
    // FormShow.
    if (isVisible())
        FormShow();
}

// The same archives listed again, in the sort and with the filter the user chose.
void Tfrm_pffbrowser::Refresh1Click() {
    // FillList reapplies the find text while the panel is open. SortNow then restores the order
    // when a sort is on, so neither sort nor filter is lost.
    FillList();
    if (sortByData_)
        SortNow();
}

void Tfrm_pffbrowser::FillList() {
    views_->setEnabled(false);
    thumbnails_->Reset(MainArchive, TerrainArchive);
    model_->SetMainLabel(MainLabel);
    model_->Fill(MainArchive, TerrainArchive);
    views_->setEnabled(true);
    // A fresh fill is in table order, so the arrow is hidden until SortNow shows it again.
    ShowSortIndicator(false);
    FitColumns();
    if (FindPanel1->isVisible())
        ApplyFilterText(FindEdit1->text());
    UpdateEditActions();
    UpdateOpenActions();
    ShowListSummary();
    ShowUnusedBytes();
}

// Starts from the listed widths and widens a column where its caption or its
// widest text would be cut.
void Tfrm_pffbrowser::FitColumns() {
    const QFontMetrics text(ListView1->font());
    const QFontMetrics caption(ListView1->header()->font());
    const NumberRange span = model_->NumberSpan();
    auto widest = [&](std::initializer_list<std::string> texts) {
        int width = 0;
        for (const std::string& t : texts)
            width = std::max(width, text.horizontalAdvance(AnsiToQString(t)));
        return width;
    };
    auto decimal = [](auto value) { return std::to_string(value); };
    int types = 0;
    for (const EntryKind& kind : EntryKinds())
        types = std::max(types, text.horizontalAdvance(QString::fromLatin1(ListedTypeName(&kind))));
    types = std::max(types, text.horizontalAdvance(QString::fromLatin1(EmptySpaceTypeName)));

    // The entries follow the column order of ListColumn and must be kept in step with it.
    // "MMMMMMMM.MMM" stands in as the widest eight-plus-three name.
    const int contents[ColCount] = {
        widest({"MMMMMMMM.MMM", EmptySpaceName}),
        widest({decimal(span.MaxSize)}),
        types,
        widest({decimal(span.MinAttr), decimal(span.MaxAttr)}),
        widest({MainLabel, TerrainSourceLabel}),
        widest({decimal(span.MinGameAttr), decimal(span.MaxGameAttr)}),
        widest({decimal(span.MaxOffset)}),
    };
    for (int c = 0; c < ColCount; ++c) {
        // Suppose a caption is 40 px wide, giving 68 with HeaderExtra, and the widest text is 90
        // px, giving 104 with CellExtra. Then 104 is needed. With a base width of 80 the column
        // becomes 104; with a base of 120 it stays 120.
        const int needed = std::max(
            caption.horizontalAdvance(QString::fromLatin1(ListColumn(c).Caption)) + HeaderExtra,
            contents[c] + CellExtra);
        ListView1->header()->resizeSection(c, std::max(BaseColumnWidth(c), needed));
    }
    // At the first showing the window grows, as far as the screen allows, so
    // that every column is in view; later the user's size stays.
    if (!sizedToColumns_) {
        sizedToColumns_ = true;
        // The scroll bar's width plus 4 pixels, added to every section's width.
        int columnsWidth = ListView1->verticalScrollBar()->sizeHint().width() + 4;
        for (int c = 0; c < ColCount; ++c)
            columnsWidth += ListView1->header()->sectionSize(c);
        // With no screen the current width is used, so the window does not grow. On a screen 1920
        // px wide the limit is 1880. Columns needing 2100 px give a width of 1880; a window
        // already wider than its columns keeps its width.
        const int available = screen() ? screen()->availableGeometry().width() - 40 : width();
        resize(std::max(width(), std::min(columnsWidth, available)), height());
        // Grown where it stood, it may reach past the screen's edge.
        KeepOnScreen(*this);
    }
}

// True only while the icon page is the shown, visible page and the record has a row under the
// current filter. Its name cell must also overlap the viewport; a negative row counts as not
// listed.
bool Tfrm_pffbrowser::InIconView(uint32_t record) const {
    if (views_->currentWidget() != ListView1Icons || !ListView1Icons->isVisible())
        return false;
    const int row = model_->RowOfRecord(record);
    return row >= 0 && ListView1Icons->visualRect(model_->index(row, ColName))
                           .intersects(ListView1Icons->viewport()->rect());
}

// --- rows as the other commands read them ------------------------------------

int Tfrm_pffbrowser::RowCount() const {
    // Row numbers are the model's, so they follow the current sort and filter.
    return model_->rowCount();
}

TviewableRec Tfrm_pffbrowser::Record(int row) const {
    return model_->Record(row);
}

std::string Tfrm_pffbrowser::RowText(int row, int column) const {
    return shx::RowText(model_->Record(row), column);
}

bool Tfrm_pffbrowser::eventFilter(QObject* watched, QEvent* event) {
    // Viewport events go to DragEvent first; only those it does not take reach the base filter.
    if (watched == ListView1->viewport() || watched == ListView1Icons->viewport())
        return DragEvent(static_cast<QWidget*>(watched), event) ||
               QMainWindow::eventFilter(watched, event);
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // In the find line, Esc closes the panel, and Down or Enter moves focus to the shown view,
    // leaving the filter in place.
    if (watched == FindEdit1) {
        if (key->key() == Qt::Key_Escape) {
            CloseFindPanel();
            return true;
        }
        if (key->key() == Qt::Key_Down || enter) {
            views_->currentWidget()->setFocus();
            return true;
        }
    } else if (enter && key->modifiers() == Qt::NoModifier) {
        ListView1DblClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- sorting -----------------------------------------------------------------

// The list's sort mode: setting the value it has does nothing; switching to
// sorting by data sorts at once; switching it off leaves the rows in place.
void Tfrm_pffbrowser::SetSortMode(bool byData) {
    if (byData == sortByData_)
        return;
    sortByData_ = byData;
    if (byData)
        SortNow();
    else
        ShowSortIndicator(false);
}

// The selection and the current row stay on their records: the model carries
// the views' persistent indexes along.
void Tfrm_pffbrowser::SortNow() {
    model_->Sort(SortKey);
    ShowSortIndicator(true);
    // The rows move, so both views scroll to keep the current record in sight.
    const QModelIndex current = ListView1->currentIndex();
    if (current.isValid()) {
        ListView1->scrollTo(current);
        ListView1Icons->scrollTo(current);
    }
}

void Tfrm_pffbrowser::ShowSortIndicator(bool shown) {
    const SortKeyInfo* key = FindSortKey(SortKey);
    QHeaderView* header = ListView1->header();
    // The arrow shows only when asked for and SortKey names a known key; "None" always hides it.
    header->setSortIndicatorShown(shown && key);
    if (shown && key)
        header->setSortIndicator(key->Column,
                                 key->Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

int Tfrm_pffbrowser::ListView1Compare(int row1, int row2) const {
    // The result comes from CompareRows under the current SortKey for the two rows' records.
    return CompareRows(SortKey, model_->Record(row1), model_->Record(row2));
}

void Tfrm_pffbrowser::ListView1ColumnClick(int column) {
    // Sorting is switched off first, so the handler's SetSortMode(true) is always a change and
    // sorts again. A second click then really reverses the order. A column whose caption matches
    // none below leaves the list unsorted.
    SetSortMode(false);
    if (column < 0 || column >= ColCount)
        return;
    const std::string caption = ListColumn(column).Caption;
    if (caption == "NAME")
        byName1Click();
    else if (caption == "Size")
        bySize1Click();
    else if (caption == "Type")
        bytype1Click();
    else if (caption == "Attr")
        byAttr1Click();
    else if (caption == "PFF")
        byPFF1Click();
    else if (caption == "Offset")
        SortByOffset();
}

void Tfrm_pffbrowser::byName1Click() {
    // Toggles between the two keys: a first click gives "Name", a second "emaN", a third "Name"
    // again. Any other current key starts at "Name".
    SortKey = SortKey == "Name" ? "emaN" : "Name";
    SetSortMode(true);
}

void Tfrm_pffbrowser::bySize1Click() {
    SortKey = SortKey == "Size" ? "eziS" : "Size";
    SetSortMode(true);
}

void Tfrm_pffbrowser::bytype1Click() {
    SortKey = SortKey == "Type" ? "epyT" : "Type";
    SetSortMode(true);
}

void Tfrm_pffbrowser::byAttr1Click() {
    // Attr, PFF and OFFS have no reversed key; clicking again sorts by the same key once more.
    SortKey = "Attr";
    SetSortMode(true);
}

void Tfrm_pffbrowser::byPFF1Click() {
    SortKey = "PFF";
    SetSortMode(true);
}

void Tfrm_pffbrowser::SortByOffset() {
    SortKey = "OFFS";
    SetSortMode(true);
}

void Tfrm_pffbrowser::unsorted1Click() {
    // The rows stay in the order the last sort left them.
    SetSortMode(false);
}

// --- views and selection -------------------------------------------------------

void Tfrm_pffbrowser::Detailview1Click() {
    viewStyle_ = QStringLiteral("report");
    Detailview1->setChecked(true);
    // The report shows no thumbnails, so the model is told to drop its source.
    model_->ShowThumbnails(nullptr);
    views_->setCurrentWidget(ListView1);
    ListView1->scrollTo(ListView1->currentIndex());
}

// Icons and large give large icons with thumbnails; icons alone give small icons. No icons gives
// the list style, which flows top to bottom in list mode.
void Tfrm_pffbrowser::ShowIconStyle(bool icons, bool large) {
    viewStyle_ = icons ? (large ? QStringLiteral("large") : QStringLiteral("small"))
                       : QStringLiteral("list");
    (icons ? (large ? Largeicons1 : Smallicons1) : Listview2)->setChecked(true);
    const QFontMetrics metrics(ListView1Icons->font());
    const int nameWidth = metrics.horizontalAdvance(QStringLiteral("MMMMMMMM.MMM"));
    // Take a name 96 px wide, a line of 16+6=22 and a 16 px small icon. A small item is then
    // 96+16+22=134 wide and max(22, 20)=22 high. A large item is max(96, ThumbnailSize)+16 wide.
    const int lineHeight = metrics.height() + 6;
    const int smallIcon = ListView1Icons->style()->pixelMetric(QStyle::PM_SmallIconSize);
    // A large item holds a whole thumbnail above its name.
    const QSize itemSize =
        large ? QSize(std::max(nameWidth, ThumbnailSize) + 16, ThumbnailSize + lineHeight + 10)
              : QSize(nameWidth + smallIcon + 22, std::max(lineHeight, smallIcon + 4));
    // The cast holds because BuildViews installed a FixedSizeDelegate on this view.
    auto* delegate = static_cast<FixedSizeDelegate*>(ListView1Icons->itemDelegate());
    delegate->size = itemSize;
    delegate->iconBeside = !large;
    ListView1Icons->setIconSize(large ? QSize(ThumbnailSize, ThumbnailSize)
                                      : QSize(smallIcon, smallIcon));
    model_->ShowThumbnails(large ? thumbnails_ : nullptr);
    ListView1Icons->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
    ListView1Icons->setFlow(icons ? QListView::LeftToRight : QListView::TopToBottom);
    ListView1Icons->setTextElideMode(Qt::ElideNone);
    ListView1Icons->setWordWrap(false);
    // Icon modes add 8 px of spacing across, and 8 down for large icons; the list style clears the
    // grid.
    ListView1Icons->setGridSize(icons ? itemSize + QSize(8, large ? 8 : 0) : QSize());
    ListView1Icons->setMovement(QListView::Static);
    ListView1Icons->setWrapping(true);
    ListView1Icons->setResizeMode(QListView::Adjust);
    // A new layout makes the view forget the item size it measured for the
    // last style.
    ListView1Icons->doItemsLayout();
    views_->setCurrentWidget(ListView1Icons);
    ListView1Icons->scrollTo(ListView1Icons->currentIndex());
}

void Tfrm_pffbrowser::Smallicons1Click() {
    ShowIconStyle(true, false);
}
void Tfrm_pffbrowser::Largeicons1Click() {
    ShowIconStyle(true, true);
}
void Tfrm_pffbrowser::Listview2Click() {
    ShowIconStyle(false, false);
}

void Tfrm_pffbrowser::Selectall1Click() {
    const int count = model_->rowCount();
    // An empty table would give an index of -1, so nothing is selected.
    if (count == 0)
        return;
    // One range over the whole table, which the selection model carries
    // through a sort without an index per row.
    ListView1->selectionModel()->select(
        QItemSelection(model_->index(0, 0), model_->index(count - 1, ColCount - 1)),
        QItemSelectionModel::ClearAndSelect);
}

// Builds the gaps between the selected runs. With rows 0 to 9 and runs {2,3} and {6,6}, the gaps
// are {0,1}, {4,5} and {7,9}. The gaps come out right only when SelectedRuns yields its runs in
// ascending order. With nothing selected the whole table is selected; with everything selected the
// selection is cleared.
void Tfrm_pffbrowser::Invertselection1Click() {
    std::vector<RowRun> unselected;
    int next = 0;
    for (const RowRun& run : SelectedRuns()) {
        if (run.First > next)
            unselected.push_back({next, run.First - 1});
        next = run.Last + 1;
    }
    if (next < model_->rowCount())
        unselected.push_back({next, model_->rowCount() - 1});
    ListView1->selectionModel()->select(SelectionOfRuns(unselected, model_),
                                        QItemSelectionModel::ClearAndSelect);
}

// --- finding entries ---------------------------------------------------------

void Tfrm_pffbrowser::Findentries1Click() {
    FindPanel1->show();
    FindEdit1->setFocus();
    // The old text is selected, so typing replaces it.
    FindEdit1->selectAll();
}

void Tfrm_pffbrowser::ApplyFilterText(const QString& text) {
    // Rows that the filter hides leave the selection.
    model_->SetFilter(QStringToAnsi(text));
    ShowListSummary();
    if (model_->Filter().empty()) {
        findCount_->clear();
        return;
    }
    // Reads, for example, "12 of 500": the rows the filter shows, of the whole table.
    findCount_->setText(
        QStringLiteral("%1 of %2").arg(model_->rowCount()).arg(model_->TotalRows()));
    // Enter then opens what the filter found: with no chosen row left, its
    // first match is current and selected; chosen rows that it shows stay
    // chosen, the first of them current.
    if (model_->rowCount() == 0)
        return;
    QItemSelectionModel* selection = ListView1->selectionModel();
    // With no selected row left, the first match becomes current and is selected alone. Selected
    // rows with no current index get the first of them as current, with the selection unchanged.
    const int first = FirstSelected();
    if (first < 0)
        selection->setCurrentIndex(model_->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else if (!selection->currentIndex().isValid())
        selection->setCurrentIndex(model_->index(first, 0), QItemSelectionModel::NoUpdate);
    const QModelIndex current = selection->currentIndex();
    ListView1->scrollTo(current);
    ListView1Icons->scrollTo(current);
}

void Tfrm_pffbrowser::CloseFindPanel() {
    // Clearing fires textChanged, which removes the filter through ApplyFilterText before the
    // panel hides.
    FindEdit1->clear();
    FindPanel1->hide();
    // Focus returns to whichever style is shown.
    views_->currentWidget()->setFocus();
}

void Tfrm_pffbrowser::Filetypes1Click() {
    // Builds an HTML table, escaping both texts. There is one row per kind with a TypeName, using
    // its first extension: an extension "abc" is listed as ".abc". A last row covers all other
    // entries.
    QString table = QStringLiteral("<table cellspacing=\"4\">");
    auto line = [&](const QString& ext, const QString& type) {
        table += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                     .arg(ext.toHtmlEscaped(), type.toHtmlEscaped());
    };
    for (const EntryKind& kind : EntryKinds()) {
        if (!kind.TypeName)
            continue;
        // A kind with a TypeName must list at least one extension, since front() is taken.
        const std::string_view ext = kind.Extensions.front();
        line(QLatin1Char('.') + QString::fromLatin1(ext.data(), static_cast<qsizetype>(ext.size())),
             QString::fromLatin1(kind.TypeName));
    }
    line(QStringLiteral("any other"), QStringLiteral("File"));
    table += QStringLiteral("</table>");
    // The box lives on the stack and blocks until it is closed.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Filetypes"), table, QMessageBox::Ok,
                    this);
    box.setObjectName(QStringLiteral("Filetypes"));
    box.setTextFormat(Qt::RichText);
    box.exec();
}

} // namespace shx
