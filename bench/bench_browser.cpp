// The content browser over two archives of 50,000 entries each: filling the
// list until it can paint, sorting by name and by size, and filtering by a
// three-letter text, each beside the same work on a plain QTreeWidget filled
// with the same texts. Then extraction from the browser beside `cp -r` of the
// same files: 64,000 small ones, 1,000 of 100 KiB and 10 of 100 MiB.
#include "archive/unit_tPFFFile.h"
#include "browser/form_pffbrowser.h"
#include "core/entry_listing.h"
#include "platform/qt_text.h"
#include "run_program.h"
#include "widgets/form_SelectXtractdir.h"
#include "window_bench_main.h"
#include "writers.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTreeView>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

using namespace shx;
using namespace shx::fixtures;

namespace fs = std::filesystem;

namespace {

constexpr int EntriesPerArchive = 50000;
const char* const Extensions[] = {"wav", "tga", "bms", "trn", "pcx", "jpg", "3di", "pwf", "txt"};
const char* const FilterText = "KQX";

// Names of random capital letters, so that sorting has work to do; the
// entries hold no bytes, so each file is the header and the table.
std::string MakeArchiveFile(const fs::path& path, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> letter('A', 'Z');
    std::uniform_int_distribution<uint32_t> size(0, 4u << 20);
    std::string table;
    table.reserve(EntriesPerArchive * 36);
    for (int i = 0; i < EntriesPerArchive; ++i) {
        std::string name;
        for (int k = 0; k < 8; ++k)
            name += static_cast<char>(letter(random));
        name += std::string(".") + Extensions[i % 9];
        table += PffRecord(i % 97 == 0 ? 1 : 0, 20 + i * 4096u, size(random), 0, name, i % 5);
    }
    WriteFileBytes(path, PffHeader(EntriesPerArchive, 20) + table);
    return path.string();
}

struct Listing {
    Listing() {
        main.Open(MakeArchiveFile(dir.Path() / "SHvg.PFF", 1));
        terrain.Open(MakeArchiveFile(dir.Path() / "TERRAINS.PFF", 2));
        browser.MainArchive = &main;
        browser.TerrainArchive = &terrain;
        browser.show();
        QApplication::processEvents();

        // The yardstick's texts, made once outside its timing.
        std::vector<TviewableRec> rows;
        AppendRows(main, MainSourceLabel, rows);
        AppendRows(terrain, TerrainSourceLabel, rows);
        for (const TviewableRec& row : rows) {
            QStringList texts;
            for (int c = 0; c < ColCount; ++c)
                texts << AnsiToQString(RowText(row, c));
            yardstickTexts.push_back(texts);
        }
        tree.setColumnCount(ColCount);
        tree.setUniformRowHeights(true);
        tree.setRootIsDecorated(false);
        tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree.resize(660, 500);
        tree.show();
    }

    void FillYardstick() {
        tree.clear();
        QList<QTreeWidgetItem*> items;
        items.reserve(static_cast<qsizetype>(yardstickTexts.size()));
        for (const QStringList& texts : yardstickTexts)
            items.append(new QTreeWidgetItem(texts));
        tree.addTopLevelItems(items);
    }

    TempDir dir;
    tPFFFile main;
    tPFFFile terrain;
    Tfrm_pffbrowser browser;
    QTreeWidget tree;
    std::vector<QStringList> yardstickTexts;
};

// Made on first use and destroyed before the application object.
std::unique_ptr<Listing> listing;
Listing& TheListing() {
    if (!listing)
        listing = std::make_unique<Listing>();
    return *listing;
}

// Lets the view finish its layout and paint its visible rows.
void Paint(QAbstractItemView* view) {
    QApplication::processEvents();
    benchmark::DoNotOptimize(view->viewport()->grab());
}

void BM_BrowserFill(benchmark::State& state) {
    Listing& l = TheListing();
    for (auto _ : state) {
        l.browser.FillList();
        Paint(l.browser.ListView1);
    }
    state.counters["rows"] = l.browser.RowCount();
}

void BM_YardstickFill(benchmark::State& state) {
    Listing& l = TheListing();
    for (auto _ : state) {
        l.FillYardstick();
        Paint(&l.tree);
    }
    state.counters["rows"] = l.tree.topLevelItemCount();
}

// Each run sorts the order the previous one left, reversed (the header click
// alternates ascending and descending), for both lists alike.
void BrowserSort(benchmark::State& state, int column) {
    Listing& l = TheListing();
    l.browser.FillList();
    for (auto _ : state) {
        l.browser.ListView1ColumnClick(column);
        Paint(l.browser.ListView1);
    }
}

void YardstickSort(benchmark::State& state, int column) {
    Listing& l = TheListing();
    l.FillYardstick();
    bool ascending = true;
    for (auto _ : state) {
        l.tree.sortItems(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
        Paint(&l.tree);
    }
}

void BM_BrowserSortByName(benchmark::State& state) {
    BrowserSort(state, ColName);
}
void BM_YardstickSortByName(benchmark::State& state) {
    YardstickSort(state, ColName);
}
void BM_BrowserSortBySize(benchmark::State& state) {
    BrowserSort(state, ColSize);
}
void BM_YardstickSortBySize(benchmark::State& state) {
    YardstickSort(state, ColSize);
}

// The same with every tenth row selected: the selection follows its rows.
void SelectEveryTenth(QAbstractItemView* view) {
    QItemSelection selection;
    QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); row += 10)
        selection.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void BM_BrowserSortByNameWithSelection(benchmark::State& state) {
    Listing& l = TheListing();
    l.browser.FillList();
    SelectEveryTenth(l.browser.ListView1);
    for (auto _ : state) {
        l.browser.ListView1ColumnClick(ColName);
        Paint(l.browser.ListView1);
    }
    l.browser.ListView1->clearSelection();
}

void BM_YardstickSortByNameWithSelection(benchmark::State& state) {
    Listing& l = TheListing();
    l.FillYardstick();
    SelectEveryTenth(&l.tree);
    bool ascending = true;
    for (auto _ : state) {
        l.tree.sortItems(ColName, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
        Paint(&l.tree);
    }
    l.tree.clearSelection();
}

// From every row to the rows holding the text, as the user types it.
void BM_BrowserFilter(benchmark::State& state) {
    Listing& l = TheListing();
    l.browser.FillList();
    l.browser.Findentries1Click();
    for (auto _ : state) {
        state.PauseTiming();
        l.browser.FindEdit1->clear();
        QApplication::processEvents();
        state.ResumeTiming();
        l.browser.FindEdit1->setText(QString::fromLatin1(FilterText));
        Paint(l.browser.ListView1);
    }
    state.counters["shown"] = l.browser.RowCount();
}

void BM_YardstickFilter(benchmark::State& state) {
    Listing& l = TheListing();
    l.FillYardstick();
    const QString text = QString::fromLatin1(FilterText);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < l.tree.topLevelItemCount(); ++i)
            l.tree.topLevelItem(i)->setHidden(false);
        QApplication::processEvents();
        state.ResumeTiming();
        for (int i = 0; i < l.tree.topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = l.tree.topLevelItem(i);
            item->setHidden(!item->text(0).contains(text, Qt::CaseInsensitive));
        }
        Paint(&l.tree);
    }
}

// --- extraction ----------------------------------------------------------------

// Answers at once with the folder it is given, as a user pressing Ok would.
class FixedFolderDialog : public Tfrm_selectXtractdir {
public:
    std::string folder;
    int exec() override {
        XtractDir = folder;
        return QDialog::Accepted;
    }
};

// count entries of size bytes each, in an archive and as files in a folder,
// and the browser over the archive with every row selected.
struct ExtractionSetup {
    ExtractionSetup(int count, size_t size) : count(count), size(size) {
        fs::create_directories(source);
        fs::create_directories(target);
        std::string table;
        uint32_t offset = 20 + static_cast<uint32_t>(count) * 36;
        for (int i = 0; i < count; ++i) {
            const std::string name = "F" + std::to_string(i) + ".BIN";
            table += PffRecord(0, offset, static_cast<uint32_t>(size), 0, name);
            offset += static_cast<uint32_t>(size);
        }
        std::ofstream archive(dir.Path() / "SHvg.PFF", std::ios::binary);
        archive << PffHeader(static_cast<uint32_t>(count), 20) << table;
        for (int i = 0; i < count; ++i) {
            const std::string bytes(size, static_cast<char>('a' + i % 26));
            archive << bytes;
            WriteFileBytes(source / ("F" + std::to_string(i) + ".BIN"), bytes);
        }
        archive.close();
        main.Open((dir.Path() / "SHvg.PFF").string());
        folderDialog.folder = target.string();
        browser.frm_selectXtractdir = &folderDialog;
        browser.MainArchive = &main;
        browser.TerrainArchive = &terrain;
        browser.show();
        browser.Selectall1Click();
    }
    void EmptyTarget() {
        fs::remove_all(target);
        fs::create_directories(target);
    }
    int64_t Bytes() const { return int64_t{count} * static_cast<int64_t>(size); }

    int count;
    size_t size;
    TempDir dir;
    fs::path source = dir.Path() / "source";
    fs::path target = dir.Path() / "target";
    tPFFFile main;
    tPFFFile terrain;
    FixedFolderDialog folderDialog;
    Tfrm_pffbrowser browser;
};

// One setup at a time on disk: the large one holds a gigabyte twice.
std::unique_ptr<ExtractionSetup> extraction;
ExtractionSetup& TheExtraction(int count, size_t size) {
    if (!extraction || extraction->count != count || extraction->size != size) {
        extraction.reset();
        extraction = std::make_unique<ExtractionSetup>(count, size);
    }
    return *extraction;
}

// cp -r SOURCE/. TARGET, started as a program (no shell, no glob).
bool CopyFolder(const fs::path& source, const fs::path& target) {
    return RunProgram({"cp", "-r", (source / ".").string(), target.string()}) == 0;
}

// Many small files, a thousand of 100 KiB, ten large ones (count, bytes each);
// each beside cp -r of the same files, timed by the clock on the wall. Both
// sides first run once untimed: on the virtual machines this is measured on,
// the first copy of a gigabyte after the setup had written two was up to four
// times slower than every later one, however it was copied.
void ExtractionSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Args({64000, 1024})->Args({1000, 100 * 1024})->Args({10, 100 << 20});
    benchmark->MinWarmUpTime(0.1);
}

void BM_BrowserExtract(benchmark::State& state) {
    ExtractionSetup& e =
        TheExtraction(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        e.EmptyTarget();
        state.ResumeTiming();
        e.browser.Extract1Click();
    }
    state.SetBytesProcessed(state.iterations() * e.Bytes());
}

void BM_CpExtract(benchmark::State& state) {
    ExtractionSetup& e =
        TheExtraction(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        e.EmptyTarget();
        state.ResumeTiming();
        if (!CopyFolder(e.source, e.target))
            state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(state.iterations() * e.Bytes());
}

} // namespace

BENCHMARK(BM_BrowserFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserSortByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickSortByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserSortBySize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickSortBySize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserSortByNameWithSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickSortByNameWithSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserExtract)->Apply(ExtractionSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpExtract)->Apply(ExtractionSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    TWindowBenchmarks how;
    how.BeforeQuit = [] {
        listing.reset();
        extraction.reset();
    };
    return RunWindowBenchmarks(argc, argv, how);
}
