// Archives whose header counts more records than the file holds: the browser
// lists every counted row (the ones past the file as zero records), sorts,
// filters, selects and extracts them as it would one row per record, and its
// memory follows the file, not the count.
#include "allocation_probe.h"
#include "archive/unit_tPFFFile.h"
#include "browser/entry_model.h"
#include "browser/form_pffbrowser.h"
#include "core/entry_listing.h"
#include "widgets/form_SelectXtractdir.h"
#include "window_test_support.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <numeric>
#include <ostream>

using namespace shx;
using namespace shx::fixtures;
using namespace shx::testing;
namespace fs = std::filesystem;

namespace {

constexpr size_t FewMiB = 4u << 20;
constexpr uint32_t FiftyMillion = 50000000u;
// Enough rows for a table of one record per row to need far more than a few
// MiB, few enough for the view to lay them out quickly.
constexpr uint32_t TwoMillion = 2000000u;

// Stored records of several kinds (one sorts before the zero record under
// each key, one after), then a count that claims extra zero records.
std::string ArchiveClaimingMore(uint32_t stored, uint32_t extra, uint32_t seed) {
    std::string table;
    const char* const names[] = {"B.WAV", "A.TGA", "", "Z.DAT", "M.BMS", "\xC9T.PCX"};
    for (uint32_t i = 0; i < stored; ++i) {
        const uint32_t k = (i * 7 + seed) % 6;
        table += PffRecord(k == 3 ? 1 : (k == 4 ? 0xFFFFFFFFu : 0), k * 1000u, k == 1 ? 0 : k * 10u,
                           0, names[k], k);
    }
    return PffHeader(stored + extra, 20) + table;
}

// Every counted row as the reader gives it, one record per row.
std::vector<TviewableRec> ExpandedRows(const tBASEPFFFile& reader, const std::string& label) {
    std::vector<TviewableRec> rows;
    for (uint32_t j = 1; j <= reader.FatCount; ++j) {
        uint32_t status, offset, size, attributes, gameAttr;
        std::string name;
        EXPECT_EQ(reader.GetEntry(j, status, offset, size, attributes, gameAttr, name), 0);
        rows.push_back(MakeRow(status, offset, size, gameAttr, name, label));
        rows.back().Index = j;
    }
    return rows;
}

void ExpectSameRows(const EntryListModel& model, const std::vector<TviewableRec>& expected,
                    const std::string& step) {
    ASSERT_EQ(model.rowCount(), static_cast<int>(expected.size())) << step;
    for (int row = 0; row < model.rowCount(); ++row) {
        ASSERT_EQ(model.Record(row).Index, expected[static_cast<size_t>(row)].Index)
            << step << ", row " << row;
        for (int column = 0; column < ColCount; ++column)
            ASSERT_EQ(RowText(model.Record(row), column),
                      RowText(expected[static_cast<size_t>(row)], column))
                << step << ", row " << row << ", column " << column;
    }
}

struct ClaimCase {
    const char* name;
    uint32_t mainStored, mainExtra, terrainStored, terrainExtra;
};

void PrintTo(const ClaimCase& c, std::ostream* out) {
    *out << c.name;
}

const ClaimCase ClaimCases[] = {
    {"NoExtraRecords", 20, 0, 5, 0},
    {"MainClaimsMore", 20, 7, 5, 0},
    {"TerrainClaimsMore", 20, 0, 5, 9},
    {"BothClaimMore", 20, 7, 5, 9},
    {"OnlyClaimedRecords", 0, 30, 0, 1},
    {"OneExtraRecord", 3, 1, 2, 1},
    // More cells than Qt's selection model carries as one range through a
    // layout change, when every row is selected.
    {"ManyRows", 300, 40, 20, 10},
};

class ClaimedRows : public ::testing::TestWithParam<ClaimCase> {
protected:
    void Open() {
        const ClaimCase& c = GetParam();
        WriteFileBytes(dir.Path() / "SHvg.PFF", ArchiveClaimingMore(c.mainStored, c.mainExtra, 1));
        WriteFileBytes(dir.Path() / "TERRAINS.PFF",
                       ArchiveClaimingMore(c.terrainStored, c.terrainExtra, 4));
        main.Open(dir.File("SHvg.PFF"));
        terrain.Open(dir.File("TERRAINS.PFF"));
        ASSERT_EQ(main.FatCount, c.mainStored + c.mainExtra);
        ASSERT_EQ(terrain.FatCount, c.terrainStored + c.terrainExtra);
        expected = ExpandedRows(main, MainSourceLabel);
        const std::vector<TviewableRec> terrainRows = ExpandedRows(terrain, TerrainSourceLabel);
        expected.insert(expected.end(), terrainRows.begin(), terrainRows.end());
    }

    TempDir dir;
    tPFFFile main, terrain;
    std::vector<TviewableRec> expected;
};

// Each sort starts from the order the last one left, as the header clicks do.
TEST_P(ClaimedRows, ModelListsSortsAndFiltersAsOneRowPerRecord) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EntryListModel model;
    model.Fill(&main, &terrain);
    ASSERT_NO_FATAL_FAILURE(ExpectSameRows(model, expected, "filled"));
    EXPECT_EQ(model.TotalRows(), static_cast<int>(expected.size()));

    for (const SortKeyInfo& key : SortKeys()) {
        ASSERT_TRUE(model.Sort(key.Word));
        std::stable_sort(expected.begin(), expected.end(),
                         [&](const TviewableRec& a, const TviewableRec& b) {
                             return CompareRows(key.Word, a, b) < 0;
                         });
        ASSERT_NO_FATAL_FAILURE(
            ExpectSameRows(model, expected, std::string("sorted by ") + key.Word));
    }
    EXPECT_FALSE(model.Sort("None"));
    ASSERT_NO_FATAL_FAILURE(ExpectSameRows(model, expected, "after None"));
    for (const char* filter : {"A", "*", "?.*", "\xE9", "NOTHING"}) {
        model.SetFilter(filter);
        std::vector<TviewableRec> shown;
        std::copy_if(expected.begin(), expected.end(), std::back_inserter(shown),
                     [&](const TviewableRec& row) { return NameMatchesFilter(row.Name, filter); });
        ASSERT_NO_FATAL_FAILURE(ExpectSameRows(model, shown, std::string("filtered by ") + filter));
        for (int row = 0; row < model.rowCount(); ++row) {
            const int first = model.RowOfRecord(model.RecordIndex(row));
            EXPECT_LE(first, row);
            EXPECT_GT(first + static_cast<int>(model.RowsOfRecord(model.RecordIndex(row))), row);
        }
    }
}

// A selection of some rows inside the run of claimed records and around it
// stays on the same rows through sorting; rows that the filter hides leave it.
TEST_P(ClaimedRows, SelectionFollowsItsRowsThroughSortAndFilter) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Tfrm_pffbrowser browser;
    browser.MainArchive = &main;
    browser.TerrainArchive = &terrain;
    browser.show();
    ASSERT_EQ(browser.RowCount(), static_cast<int>(expected.size()));

    // Every third row, with its place in table order as the row's identity.
    std::vector<int> selectedIdentity;
    QItemSelection selection;
    QAbstractItemModel* model = browser.ListView1->model();
    for (int row = 0; row < browser.RowCount(); row += 3) {
        selection.select(model->index(row, 0), model->index(row, ColCount - 1));
        selectedIdentity.push_back(row);
    }
    browser.ListView1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The identities of the selected rows, given the identity of each list row.
    auto selectedOf = [&](const std::vector<int>& rowIdentity) {
        std::vector<int> identities;
        for (int row : browser.SelectedRows())
            identities.push_back(rowIdentity[static_cast<size_t>(row)]);
        std::sort(identities.begin(), identities.end());
        return identities;
    };

    // The table order of the rows, carried through the same sorts.
    std::vector<int> identity(expected.size());
    std::iota(identity.begin(), identity.end(), 0);
    for (int column : {ColName, ColSize, ColType, ColOffset, ColPFF, ColName}) {
        browser.ListView1ColumnClick(column);
        const std::string key = browser.SortKey;
        std::stable_sort(identity.begin(), identity.end(), [&](int a, int b) {
            return CompareRows(key, expected[static_cast<size_t>(a)],
                               expected[static_cast<size_t>(b)]) < 0;
        });
        EXPECT_EQ(selectedOf(identity), selectedIdentity) << "sorted by " << key;
    }

    // The filter hides the claimed records (their names are empty) among others.
    const char* const filter = "A";
    auto passes = [&](int id) {
        return NameMatchesFilter(expected[static_cast<size_t>(id)].Name, filter);
    };
    std::vector<int> shownIdentity, stillSelected;
    std::copy_if(identity.begin(), identity.end(), std::back_inserter(shownIdentity), passes);
    std::copy_if(selectedIdentity.begin(), selectedIdentity.end(),
                 std::back_inserter(stillSelected), passes);
    std::vector<int> everyShown = shownIdentity;
    std::sort(everyShown.begin(), everyShown.end());

    browser.Findentries1Click();
    browser.FindEdit1->setText(QString::fromLatin1(filter));
    ASSERT_EQ(browser.RowCount(), static_cast<int>(shownIdentity.size()));
    EXPECT_EQ(selectedOf(shownIdentity), stillSelected) << "filtered";
    browser.FindEdit1->clear();
    ASSERT_EQ(browser.RowCount(), static_cast<int>(expected.size()));
    EXPECT_EQ(selectedOf(identity), stillSelected) << "after the filter";

    // With every row selected, every row that stays in view stays selected,
    // the first and the last row among those the filter hides.
    browser.Selectall1->trigger();
    browser.FindEdit1->setText(QString::fromLatin1(filter));
    EXPECT_EQ(selectedOf(shownIdentity), everyShown) << "all selected, filtered";
    browser.FindEdit1->clear();
    EXPECT_EQ(selectedOf(identity), everyShown) << "all selected, after the filter";

    browser.Invertselection1->trigger();
    const std::vector<int> inverted = selectedOf(identity);
    for (int shown : everyShown)
        EXPECT_FALSE(std::binary_search(inverted.begin(), inverted.end(), shown));
    EXPECT_EQ(inverted.size() + everyShown.size(), expected.size());
}

// The windows hear of an archive's closing after it happened: until the
// list is filled again it shows the rows as they were listed, in table order
// as after a sort.
TEST_P(ClaimedRows, RowsStayAsListedAfterTheArchivesClose) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EntryListModel model;
    model.Fill(&main, &terrain);
    main.Close();
    terrain.Close();
    ASSERT_NO_FATAL_FAILURE(ExpectSameRows(model, expected, "closed"));
    WriteFileBytes(dir.Path() / "OTHER.PFF", ArchiveClaimingMore(3, 0, 2));
    main.Open(dir.File("OTHER.PFF"));
    ASSERT_NO_FATAL_FAILURE(ExpectSameRows(model, expected, "another archive opened"));
    ASSERT_TRUE(model.Sort(SortKeys().front().Word));
    model.SetFilter("");
    EXPECT_EQ(model.rowCount(), static_cast<int>(expected.size()));
}

INSTANTIATE_TEST_SUITE_P(Browser, ClaimedRows, ::testing::ValuesIn(ClaimCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a tiny file that claims millions of records -------------------------------

class ManyClaimed : public ::testing::Test {
protected:
    void Open(uint32_t count) {
        WriteFileBytes(dir.Path() / "SHvg.PFF", PffHeader(count, 20));
        main.Open(dir.File("SHvg.PFF"));
        ASSERT_EQ(main.FatCount, count);
        ResetLargestAllocation();
    }

    TempDir dir;
    tPFFFile main, terrain;
};

TEST_F(ManyClaimed, ModelMemoryFollowsTheFile) {
    ASSERT_NO_FATAL_FAILURE(Open(FiftyMillion));
    EntryListModel model;
    model.Fill(&main, &terrain);
    EXPECT_EQ(model.rowCount(), static_cast<int>(FiftyMillion));
    for (const SortKeyInfo& key : SortKeys())
        ASSERT_TRUE(model.Sort(key.Word));
    model.SetFilter("*");
    EXPECT_EQ(model.rowCount(), static_cast<int>(FiftyMillion));
    model.SetFilter("A");
    EXPECT_EQ(model.rowCount(), 0);
    model.SetFilter("");
    EXPECT_LT(LargestAllocation(), FewMiB);

    const TviewableRec last = model.Record(static_cast<int>(FiftyMillion) - 1);
    EXPECT_EQ(last.Name, "");
    EXPECT_EQ(last.TypeName, "File");
    EXPECT_EQ(last.Size, 0u);
    EXPECT_EQ(last.SourcePFF, MainSourceLabel);
}

// The window as a user works it: every column sorted, a filter, select all,
// invert, and an extraction that refuses the one empty name.
TEST_F(ManyClaimed, BrowserMemoryFollowsTheFile) {
    ASSERT_NO_FATAL_FAILURE(Open(TwoMillion));
    Tfrm_selectXtractdir dialog;
    Tfrm_pffbrowser browser;
    browser.frm_selectXtractdir = &dialog;
    // The answers are for the questions; on a busy machine a progress dialog
    // could take one.
    browser.ProgressDelayMs = std::numeric_limits<int>::max();
    browser.MainArchive = &main;
    browser.TerrainArchive = &terrain;
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    EXPECT_EQ(browser.RowCount(), static_cast<int>(TwoMillion));

    for (int column = 0; column < ColCount; ++column)
        browser.ListView1ColumnClick(column);
    browser.Findentries1Click();
    QTest::keyClicks(browser.FindEdit1, "*");
    EXPECT_EQ(browser.RowCount(), static_cast<int>(TwoMillion));
    browser.Selectall1->trigger();
    browser.Invertselection1->trigger();
    EXPECT_TRUE(browser.SelectedRuns().empty());
    browser.Invertselection1->trigger();
    ASSERT_EQ(browser.SelectedRuns().size(), 1u);
    EXPECT_EQ(browser.SelectedRuns()[0].Last, static_cast<int>(TwoMillion) - 1);
    browser.ListView1ColumnClick(ColSize);
    ASSERT_EQ(browser.SelectedRuns().size(), 1u);

    const fs::path out = dir.Path() / "out";
    fs::create_directories(out);
    QString refusedText;
    std::unique_ptr<ModalAnswer> report;
    ModalAnswer pick([&](QDialog&) {
        dialog.DirectoryListBox1->SetDirectory(Native(out));
        report = std::make_unique<ModalAnswer>([&](QDialog& box) {
            if (auto* message = qobject_cast<QMessageBox*>(&box))
                refusedText = message->detailedText();
            box.accept();
        });
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    browser.Extract1Click();
    EXPECT_TRUE(pick.Seen());
    ASSERT_TRUE(report && report->Seen());
    EXPECT_EQ(refusedText, QStringLiteral("(empty name): not a plain file name; it could lead "
                                          "outside the folder"));
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_LT(LargestAllocation(), FewMiB);
}

} // namespace
