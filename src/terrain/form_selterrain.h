// The terrain chooser: lists every terrain of the terrain archive with its
// name, designer and colour map, previews each colour map, opens one at full
// size, and accepts a terrain or cancels. Created at start; it lives for the
// whole run like every window, and each showing rebuilds the list.
//
// The rows appear at once; the previews are decoded on worker threads and
// land on their rows in row order while the window stays responsive.
#pragma once

#include "archive/unit_tPFFFile.h"
#include "terrain/image_list.h"
#include "terrain/terrain_list.h"
#include "terrain/terrain_list_model.h"

#include <QDialog>

#include <QStringList>
#include <exception>
#include <map>
#include <memory>

#include <string>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;

namespace shx {

class TTRNcollection;
class ColourMapWorkers;
class Tfrm_TGAPREVIEW;

class Tfrm_chooseterrain : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_chooseterrain(QWidget* parent = nullptr);
    ~Tfrm_chooseterrain() override;

    // Borrowed from the main window, which sets them before each showing.
    tPFFFile* MainArchive = nullptr;
    tPFFFile* TerrainArchive = nullptr;
    // The window that shows a colour map at full size; set by the program body.
    Tfrm_TGAPREVIEW* frm_TGAPREVIEW = nullptr;

    std::unique_ptr<TTRNcollection> Terrains;
    // The terrain file that the accept command recorded (raw entry name bytes).
    std::string ChosenTerrain;

    QMenuBar* MainMenu1;
    QMenu* File1;
    QAction* Exportterrain1;
    QAction* Importterrain1;
    QMenu* Selection1;
    QAction* Accept1;
    QAction* Cancel1;
    QMenu* View1;
    QAction* Preview1;
    QAction* Details1;
    QAction* Previewfullsize1;
    QMenu* PopupMenu1;
    QAction* Previewfullsize2;
    QAction* Acceptthisoneandexit1;
    QFrame* Panel1;
    TImageList ImageList1;
    TerrainListModel* Rows;
    TListView* ListView1;
    // Which terrains show a placeholder instead of their colour map, and why;
    // hidden while every colour map has its preview.
    QLabel* StatusLabel1;

    void FormCreate();
    void FormDestroy();
    void FormShow();
    void FillList();
    void Accept1Click();
    void Cancel1Click();
    void Preview1Click();
    void Details1Click();
    void Previewfullsize1Click();
    // The main window opened or closed the archives: a shown chooser lists
    // the terrains anew (none when they are closed).
    void FollowArchives();

    // True from FillList until every row has its picture or filling stopped.
    bool Filling() const { return filling_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildList();
    void StopFilling();
    void PreviewDecoded(int row, const QImage& preview, std::exception_ptr error);
    void PlacePreviewsInRowOrder();
    // Why row has no preview of its colour map: its terrain, its map and the
    // error. Raises again an error that is not the system's own.
    QString ProblemOf(int row, const std::exception_ptr& error) const;
    void ShowProblems();
    void MakeRoomForProblems();

    std::unique_ptr<ColourMapWorkers> workers_;
    bool filling_ = false;
    // Rows below this have their pictures in ImageList1.
    int nextPictureRow_ = 0;
    QStringList problems_; // in row order
    struct Decoded {
        QImage Preview;
        std::exception_ptr Error;
    };
    // Results that wait for the rows above them.
    std::map<int, Decoded> waiting_;
};

} // namespace shx
