// The mission manager: the missions of both archives in two lists, activated
// and deactivated, a game-type filter, and moves between the lists that
// rewrite the missions' markers inside the archive files.
#pragma once

#include "archive/unit_tPFFFile.h"
#include "missions/mission_list_model.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeView;

namespace shx {

class Tfrm_missionmanager : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_missionmanager(QWidget* parent = nullptr);

    // Borrowed from the main window, which sets them before each showing.
    tPFFFile* MainArchive = nullptr;
    tPFFFile* TerrainArchive = nullptr;

    // Sort state of ListView1 (activated) and ListView2 (deactivated).
    int SortColumn1 = 0;
    int SortDir1 = 1;
    int SortColumn2 = 0;
    int SortDir2 = 1;

    QFrame* Panel1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    std::array<QCheckBox*, 9> CheckBoxes; // CheckBox1 .. CheckBox9
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QFrame* Panel2 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QTreeView* ListView1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QFrame* Panel3 = nullptr;
    QFrame* Panel4 = nullptr;
    QToolButton* Image1 = nullptr;
    QFrame* Panel5 = nullptr;
    QToolButton* Image2 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QTreeView* ListView2 = nullptr;
    // How many missions of the main archive the game-type filter hides.
    QLabel* HiddenCount1 = nullptr;

    void Button1Click();
    void Image1DblClick();
    void Image2Click();
    void ListView1ColumnClick(int column);
    void ListView2ColumnClick(int column);
    int ListView1Compare(const MissionListRow& a, const MissionListRow& b) const;
    int ListView2Compare(const MissionListRow& a, const MissionListRow& b) const;
    // The main window opened or closed the archives: a shown manager lists
    // the missions anew (none when they are closed).
    void FollowArchives();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A mission as the last refresh read it, shown or hidden by the filter.
    struct ListedMission {
        MissionListRow Row;
        uint32_t GameTypes;
        bool Deactivated;
        bool Filtered; // only the main archive's missions follow the filter
    };
    // Names a row across refreshes: its archive's label and its table index.
    using RowKey = std::pair<std::string, uint32_t>;

    void FormCreate();
    void FormShow();
    void BuildLeftPanel();
    void BuildRightPanel();
    void BuildArrowStrip();
    void SetUpList(QTreeView* view, MissionListModel* model);

    uint32_t HiddenGameTypes() const;
    // Fills both lists from the missions read last, as the boxes filter them.
    void ShowListed();
    void FilterChanged();
    static std::vector<RowKey> SelectedKeys(const QTreeView* view);
    static void SelectKeys(QTreeView* view, const std::vector<RowKey>& keys);
    void MoveSelected(QTreeView* source, bool activate);
    tPFFFile* ReaderOf(const MissionListRow& row) const;
    void ColumnClick(QTreeView* view, int column, int& sortColumn, int& sortDir);
    void KeepChosenSort(QTreeView* view, int sortColumn, int sortDir);
    void FitColumns();
    void FitColumnsOf(QTreeView* view);
    std::array<int, 4> ColumnWidths(QTreeView* view) const;
    void WidenToColumns();
    QString ArchiveName(const tPFFFile& reader) const;
    QString WhyRefused(const tPFFFile& reader) const;
    // An arrow is off, saying why, when its move would be refused for every
    // selected row: each lies in an archive that is open read-only.
    void UpdateArrows();
    void UpdateArrow(QToolButton* arrow, const QTreeView* source, const QString& tip,
                     const QString& refused);
    QString activateTip_, deactivateTip_; // the arrows' tooltips while they are on

    MissionListModel* Model1;
    MissionListModel* Model2;
    std::vector<ListedMission> listed_;
    bool sizedToColumns_ = false;
};

} // namespace shx
