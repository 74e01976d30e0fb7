#include "terrain/form_selterrain.h"

#include "formats/unit_trnfile.h"
#include "platform/errors.h"
#include "terrain/colour_map_previews.h"
#include "widgets/form_TGAPREVIEW.h"

#include <QActionGroup>
#include <QFrame>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QTreeView>
#include <QVBoxLayout>

#include <climits>

namespace shx {

namespace {

constexpr int PictureCellSize = 128;
constexpr int Panel1Height = 81;

QAction* AddItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QMenu* AddMenu(QMenuBar* bar, const char* name, const QString& caption) {
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

std::string ColourMapEntry(const TTRNfile& terrain) {
    return terrain.ColorMap + ".tga";
}

TTerrainRow RowOf(const TTRNfile& terrain) {
    TTerrainRow row;
    row.Caption = terrain.TerrainFile;
    row.SubItems[0] = terrain.TerrainName;
    row.SubItems[1] = terrain.TerrainCreator;
    row.SubItems[2] = ColourMapEntry(terrain);
    return row;
}

bool IsEnterKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool IsLeftDoubleClick(const QEvent* event) {
    return event->type() == QEvent::MouseButtonDblClick &&
           static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
}

} // namespace

Tfrm_chooseterrain::Tfrm_chooseterrain(QWidget* parent)
    : QDialog(parent), ImageList1(PictureCellSize, PictureCellSize) {
    setWindowTitle(QStringLiteral("SHX terrains in PFF file"));
    resize(607, 325);
    BuildMenus();
    BuildList();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(Panel1);
    layout->addWidget(ListView1, 1);
    FormCreate();
}

Tfrm_chooseterrain::~Tfrm_chooseterrain() {
    FormDestroy();
}

void Tfrm_chooseterrain::BuildMenus() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    File1 = AddMenu(MainMenu1, "File1", QStringLiteral("&File"));
    Exportterrain1 = AddItem(File1, "Exportterrain1", QStringLiteral("&Export terrain"));
    Importterrain1 = AddItem(File1, "Importterrain1", QStringLiteral("&Import terrain"));
    Exportterrain1->setEnabled(false);
    Importterrain1->setEnabled(false);

    Selection1 = AddMenu(MainMenu1, "Selection1", QStringLiteral("&Selection"));
    Accept1 = AddItem(Selection1, "Accept1", QStringLiteral("&Accept and return"));
    Cancel1 = AddItem(Selection1, "Cancel1", QStringLiteral("&Cancel and return"));

    View1 = AddMenu(MainMenu1, "View1", QStringLiteral("&View"));
    Preview1 = AddItem(View1, "Preview1", QStringLiteral("&Preview view"));
    Details1 = AddItem(View1, "Details1", QStringLiteral("&Detail view"));
    View1->addSeparator();
    Previewfullsize1 = AddItem(View1, "Previewfullsize1", QStringLiteral("Preview &fullsize"));
    // The two view items show which view is current.
    auto* views = new QActionGroup(this);
    for (QAction* item : {Preview1, Details1}) {
        item->setCheckable(true);
        views->addAction(item);
    }
    Details1->setChecked(true);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Previewfullsize2 = AddItem(PopupMenu1, "Previewfullsize2", QStringLiteral("Preview &fullsize"));
    PopupMenu1->addSeparator();
    Acceptthisoneandexit1 =
        AddItem(PopupMenu1, "Acceptthisoneandexit1", QStringLiteral("&Accept this one and return"));

    connect(Accept1, &QAction::triggered, this, &Tfrm_chooseterrain::Accept1Click);
    connect(Acceptthisoneandexit1, &QAction::triggered, this, &Tfrm_chooseterrain::Accept1Click);
    connect(Cancel1, &QAction::triggered, this, &Tfrm_chooseterrain::Cancel1Click);
    connect(Preview1, &QAction::triggered, this, &Tfrm_chooseterrain::Preview1Click);
    connect(Details1, &QAction::triggered, this, &Tfrm_chooseterrain::Details1Click);
    connect(Previewfullsize1, &QAction::triggered, this,
            &Tfrm_chooseterrain::Previewfullsize1Click);
    connect(Previewfullsize2, &QAction::triggered, this,
            &Tfrm_chooseterrain::Previewfullsize1Click);
}

void Tfrm_chooseterrain::BuildList() {
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setFixedHeight(Panel1Height);

    Rows = new TTerrainListModel(ImageList1, this);
    ListView1 = new TListView(Rows, QSize(ImageList1.Width(), ImageList1.Height()), this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(ListView1->Report),
                                    static_cast<QAbstractItemView*>(ListView1->Icons)}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            PopupMenu1->popup(view->viewport()->mapToGlobal(at));
        });
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
}

// A double click anywhere in the list, or Enter, accepts the selected row.
bool Tfrm_chooseterrain::eventFilter(QObject* watched, QEvent* event) {
    const bool inList = watched == ListView1->Report || watched == ListView1->Icons;
    const bool inListArea =
        watched == ListView1->Report->viewport() || watched == ListView1->Icons->viewport();
    if ((inList && IsEnterKey(event)) || (inListArea && IsLeftDoubleClick(event))) {
        Accept1Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrm_chooseterrain::FormCreate() {
    Terrains = std::make_unique<TTRNcollection>();
    workers_ = std::make_unique<TPreviewWorkers>(
        [this](int row, const QImage& preview, std::exception_ptr error) {
            PreviewDecoded(row, preview, error);
        });
}

void Tfrm_chooseterrain::FormDestroy() {
    StopFilling();
    workers_.reset();
    Terrains.reset();
}

void Tfrm_chooseterrain::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// Closed or hidden by any means: no worker may go on reading the archive.
void Tfrm_chooseterrain::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    StopFilling();
}

void Tfrm_chooseterrain::FormShow() {
    FillList();
}

void Tfrm_chooseterrain::FollowArchives() {
    if (isVisible())
        FillList();
}

// Adds every row at once and starts decoding the colour maps; the pictures
// are placed by PreviewDecoded as they come. A colour map that is missing
// ends the list at its row; its error is raised once the rows above it have
// their pictures, as an undecodable one's is.
void Tfrm_chooseterrain::FillList() {
    StopFilling();
    ChosenTerrain.clear();
    ImageList1.Clear();
    Rows->Clear();

    Terrains->MainArchive = MainArchive;
    Terrains->TerrainArchive = TerrainArchive;
    Terrains->Scan();

    filling_ = true;
    stopRow_ = INT_MAX;
    for (const auto& terrain : Terrains->Items) {
        const int row = Rows->Count();
        Rows->Add(RowOf(*terrain));
        try {
            workers_->Start(row, tFilePartStream::CreateForEntry(Terrains->TerrainArchive,
                                                                 ColourMapEntry(*terrain), 0));
        } catch (const Exception&) {
            waiting_[row] = {QImage(), std::current_exception()};
            stopRow_ = row;
            break;
        }
    }
    PlacePreviewsInRowOrder();
}

void Tfrm_chooseterrain::StopFilling() {
    if (workers_)
        workers_->Stop();
    filling_ = false;
    nextPictureRow_ = 0;
    waiting_.clear();
}

void Tfrm_chooseterrain::PreviewDecoded(int row, const QImage& preview, std::exception_ptr error) {
    if (!filling_ || row > stopRow_)
        return;
    waiting_[row] = {preview, error};
    if (error) {
        // Filling ends at this row or above it: the rows below it go now.
        stopRow_ = row;
        workers_->DropFrom(row + 1);
        waiting_.erase(waiting_.upper_bound(row), waiting_.end());
        Rows->RemoveFrom(row + 1);
    }
    PlacePreviewsInRowOrder();
}

// Pictures enter the image list in row order, so each row's picture index is
// its row, and a failed row stops the filling only when every row above it is
// complete.
void Tfrm_chooseterrain::PlacePreviewsInRowOrder() {
    for (auto next = waiting_.find(nextPictureRow_); next != waiting_.end();
         next = waiting_.find(nextPictureRow_)) {
        Decoded decoded = std::move(next->second);
        waiting_.erase(next);
        if (decoded.Error) {
            StopFilling();
            std::rethrow_exception(decoded.Error);
        }
        Rows->SetImageIndex(nextPictureRow_, ImageList1.Add(decoded.Preview));
        ++nextPictureRow_;
    }
    if (filling_ && nextPictureRow_ == Rows->Count())
        filling_ = false;
}

void Tfrm_chooseterrain::Accept1Click() {
    const int row = ListView1->FirstSelectedRow();
    if (row < 0)
        return;
    ChosenTerrain = Rows->Row(row).Caption;
    accept();
}

void Tfrm_chooseterrain::Cancel1Click() {
    reject();
}

void Tfrm_chooseterrain::Preview1Click() {
    ListView1->SetViewStyle(TListView::vsIcon);
    Preview1->setChecked(true);
}

void Tfrm_chooseterrain::Details1Click() {
    ListView1->SetViewStyle(TListView::vsReport);
    Details1->setChecked(true);
}

void Tfrm_chooseterrain::Previewfullsize1Click() {
    const int row = ListView1->FirstSelectedRow();
    if (row < 0)
        return;
    const std::string colourMap = Rows->Row(row).SubItems[2];
    auto stream = tFilePartStream::CreateForEntry(Terrains->TerrainArchive, colourMap, 0);
    if (stream && frm_TGAPREVIEW)
        frm_TGAPREVIEW->ShowPicture(*stream, colourMap);
}

} // namespace shx
