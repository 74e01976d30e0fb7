// The same archives through the windows and through shxtool: both must list
// the same rows, write the same files with the same bytes, refuse the same
// names and fail on the same entries for the same reasons. Each front end only
// asks the core, so any difference here is a front end doing work of its own.
#include "browser/form_pffbrowser.h"
#include "core/entry_listing.h"
#include "format_writers.h"
#include "missions/form_MissionManager.h"
#include "platform/ansi_text.h"
#include "platform/errors.h"
#include "run_shxtool.h"
#include "widgets/form_SelectXtractdir.h"
#include "window_test_support.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>

using namespace shx;
using namespace shx::fixtures;
using namespace shx::testing;
namespace fs = std::filesystem;

namespace {

// What one front end gave for an archive.
struct Outcome {
    std::vector<std::string> rows;             // the seven columns, tab-separated
    std::map<std::string, std::string> files;  // written file name -> bytes
    std::set<std::string> refused;             // names refused, control bytes as "?"
    std::map<std::string, std::string> failed; // entries that could not be written -> why
};

// Control bytes as a row shows them: "?".
std::string AsRowText(const std::string& text) {
    std::string shown;
    for (char c : text)
        shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return shown;
}

// A refused name as the windows spell it ("\xNN" for a control byte) in the
// form shxtool shows it: "?" for each.
std::string AsShxtoolShowsIt(const std::string& spelt) {
    std::string shown;
    for (size_t i = 0; i < spelt.size(); ++i) {
        if (spelt.compare(i, 2, "\\x") == 0 && i + 3 < spelt.size()) {
            shown += '?';
            i += 3;
        } else {
            shown += spelt[i];
        }
    }
    return shown;
}

std::map<std::string, std::string> FilesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        files[fs::relative(item.path(), folder).string()] =
            item.is_regular_file() ? ReadFileBytes(item.path()) : "(folder)";
    return files;
}

struct FrontEndCase {
    const char* title;
    std::string archive;               // the main archive's bytes
    std::vector<std::string> inTheWay; // folders made where files would go, in both outputs
};

// The middle of a windows' line that names a refused entry; its reason follows.
const std::string RefusedLineMark = ": not a plain file name; ";

void PrintTo(const FrontEndCase& c, std::ostream* out) {
    *out << c.title;
}

class SameResults : public ::testing::TestWithParam<FrontEndCase> {
protected:
    void SetUp() override {
        fs::create_directories(game);
        fs::create_directories(windowsOut);
        fs::create_directories(toolOut);
        for (const std::string& name : GetParam().inTheWay) {
            fs::create_directories(windowsOut / name);
            fs::create_directories(toolOut / name);
        }
        WriteFileBytes(game / "SHvg.PFF", GetParam().archive);
    }

    Outcome ThroughWindows() {
        Outcome outcome;
        tPFFFile main, terrain;
        main.Open((game / "SHvg.PFF").string());
        Tfrm_selectXtractdir dialog;
        Tfrm_pffbrowser browser;
        browser.frm_selectXtractdir = &dialog;
        // The answers are for the questions; on a busy machine a progress
        // dialog could take one.
        browser.ProgressDelayMs = std::numeric_limits<int>::max();
        browser.MainArchive = &main;
        browser.TerrainArchive = &terrain;
        browser.show();
        for (int row = 0; row < browser.RowCount(); ++row) {
            std::string line = AsRowText(browser.RowText(row, 0));
            for (int column = 1; column < ColCount; ++column)
                line += "\t" + AsRowText(browser.RowText(row, column));
            outcome.rows.push_back(AnsiToUtf8(line));
        }
        browser.Selectall1->trigger();
        // After the folder: a question for each file that cannot be written
        // (skipped, as shxtool goes on) or is there already, then the list of
        // what was not written.
        std::vector<std::unique_ptr<ModalAnswer>> answers;
        std::function<void(QDialog&)> answer = [&](QDialog& box) {
            // The later of two entries of one name is asked about the
            // earlier one's file: replaced, the later one stays, as with
            // shxtool.
            if (box.objectName() == QLatin1String("ExistingFile1")) {
                answers.push_back(std::make_unique<ModalAnswer>(answer));
                QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("Replace1")),
                                  Qt::LeftButton);
                return;
            }
            auto* message = qobject_cast<QMessageBox*>(&box);
            ASSERT_NE(message, nullptr);
            if (message->objectName() == QLatin1String("WriteFailure1")) {
                // "\"NAME\" could not be written: REASON."
                const std::string text = message->text().toStdString();
                const std::string because = "\" could not be written: ";
                const size_t nameEnd = text.find(because);
                const size_t reasonStart = nameEnd + because.size();
                outcome.failed[text.substr(1, nameEnd - 1)] =
                    text.substr(reasonStart, text.size() - reasonStart - 1);
                answers.push_back(std::make_unique<ModalAnswer>(answer));
                QTest::mouseClick(message->findChild<QPushButton*>(QStringLiteral("Skip1")),
                                  Qt::LeftButton);
                return;
            }
            for (const QString& line : message->detailedText().split(QLatin1Char('\n'))) {
                const std::string text = line.toStdString();
                if (const size_t mark = text.rfind(RefusedLineMark); mark != std::string::npos)
                    outcome.refused.insert(AsShxtoolShowsIt(text.substr(0, mark)));
            }
            message->accept();
        };
        ModalAnswer pick([&](QDialog& shown) {
            auto* picker = qobject_cast<Tfrm_selectXtractdir*>(&shown);
            ASSERT_NE(picker, nullptr);
            picker->DirectoryListBox1->SetDirectory(Native(windowsOut));
            answers.push_back(std::make_unique<ModalAnswer>(answer));
            QTest::mouseClick(picker->Button1, Qt::LeftButton);
        });
        browser.Extract1Click();
        EXPECT_TRUE(pick.Seen());
        browser.close();
        outcome.files = FilesIn(windowsOut);
        return outcome;
    }

    Outcome ThroughShxtool() {
        Outcome outcome;
        const std::string archive = (game / "SHvg.PFF").string();
        const RunResult listed = RunShxtool({"list", archive});
        EXPECT_EQ(listed.status, 0) << listed.err;
        outcome.rows = Lines(listed.out);
        const RunResult extracted = RunShxtool({"extract", archive, "-o", toolOut.string()});
        const std::string refusedName =
            "shxtool: refused to write an entry whose name is not a plain file name: ";
        for (const std::string& line : Lines(extracted.err)) {
            if (line.rfind(refusedName, 0) == 0) {
                const std::string name = line.substr(refusedName.size());
                outcome.refused.insert(name.empty() ? "(empty name)" : name);
            } else if (line.find("entries that the header counts past the end of the file") !=
                       std::string::npos) {
                outcome.refused.insert("(empty name)");
            } else if (line.ends_with(" could not be written")) {
                continue; // the count of failed entries
            } else if (line.rfind("shxtool: ", 0) == 0) {
                // "shxtool: NAME: REASON"
                const size_t nameEnd = line.find(": ", 9);
                outcome.failed[line.substr(9, nameEnd - 9)] = line.substr(nameEnd + 2);
            }
        }
        outcome.files = FilesIn(toolOut);
        return outcome;
    }

    TempDir dir;
    fs::path game = dir.Path() / "game";
    fs::path windowsOut = dir.Path() / "windows";
    fs::path toolOut = dir.Path() / "shxtool";
};

TEST_P(SameResults, WindowsAndShxtoolAgree) {
    const Outcome windows = ThroughWindows();
    const Outcome tool = ThroughShxtool();
    EXPECT_EQ(windows.rows, tool.rows);
    EXPECT_EQ(windows.files, tool.files);
    EXPECT_EQ(windows.refused, tool.refused);
    EXPECT_EQ(windows.failed, tool.failed);
    // Nothing was written beside the chosen folders, and the archive is as it was.
    std::set<std::string> top;
    for (const auto& item : fs::directory_iterator(dir.Path()))
        top.insert(item.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"game", "windows", "shxtool"}));
    EXPECT_EQ(FilesIn(game),
              (std::map<std::string, std::string>{{"SHvg.PFF", GetParam().archive}}));
}

// An archive whose second entry claims 1000 bytes that the file does not hold.
std::string EntryPastTheEnd() {
    std::string bytes =
        PffWriter().Add("A.TXT", "aaa").Add("B.TXT", "bbb").Add("C.TXT", "ccc").Build();
    return bytes.replace(20 + 36 + 8, 4, Le32(1000));
}

// A header that counts three records more than the file stores.
std::string RecordsPastTheEnd() {
    return PffHeader(5, 20) + PffRecord(0, 92, 3, 0, "A.TXT") + PffRecord(0, 95, 2, 0, "B.TXT") +
           "aaabb";
}

INSTANTIATE_TEST_SUITE_P(
    Archives, SameResults,
    ::testing::Values(
        FrontEndCase{"TwoEntriesOfOneName",
                     PffWriter().Add("SAME.TXT", "one").Add("SAME.TXT", "second").Build()},
        FrontEndCase{"NamesThatDifferOnlyInCase", PffWriter()
                                                      .Add("DUP.TXT", std::string(42, 'A'))
                                                      .Add("dup.txt", std::string(43, 'b'))
                                                      .Build()},
        FrontEndCase{"EntryNamedLikeTheArchive",
                     PffWriter().Add("SHvg.PFF", "first").Add("shvg.pff", "second").Build()},
        FrontEndCase{"HostileNames", PffWriter()
                                         .Add("../ESCAPE", "up")
                                         .Add("a/b.txt", "sub")
                                         .Add("..", "dots")
                                         .Add("bell\x07.txt", "bell")
                                         .Add("OK.TXT", "fine")
                                         .Build()},
        FrontEndCase{"EmptySpaceAndOrdinaryEntries",
                     PffWriter().Add("GAP", std::string(8, '\0'), 1).Add("A.WAV", "wave").Build()},
        FrontEndCase{"EntryPastTheEndOfTheFile", EntryPastTheEnd()},
        FrontEndCase{"AFolderWhereAFileWouldGo",
                     PffWriter().Add("A.TXT", "a").Add("B.TXT", "b").Build(),
                     {"B.TXT"}},
        FrontEndCase{"RecordsCountedPastTheEndOfTheFile", RecordsPastTheEnd()}),
    [](const auto& info) { return std::string(info.param.title); });

// The mission manager's two lists and shxtool missions: the same missions,
// each with its own header, also when two entries share a name.
TEST(SameMissions, ManagerAndShxtoolListEachEntrysOwnHeader) {
    TempDir dir;
    PffWriter()
        .Add("ALPHA.BMS", BmsHeader("BMS", "Alpha", GameTypeDM))
        .Add("beta.bms", BmsHeader("FwO", "Beta", GameTypeCOOP))
        .Add("ALPHA.BMS", BmsHeader("FwO", "Alpha two", GameTypeCTF))
        .WriteTo(dir.Path() / "SHvg.PFF");

    std::multiset<std::string> managed;
    {
        tPFFFile main, terrain;
        main.Open(dir.File("SHvg.PFF"));
        Tfrm_missionmanager manager;
        manager.MainArchive = &main;
        manager.TerrainArchive = &terrain;
        manager.Button1Click();
        for (auto [view, state] :
             {std::pair{manager.ListView1, "active"}, std::pair{manager.ListView2, "inactive"}}) {
            const QAbstractItemModel* model = view->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                auto text = [&](int column) {
                    return model->index(row, column).data().toString().toStdString();
                };
                managed.insert(text(0) + "\t" + text(1) + "\t" + text(2) + "\t" + state + "\t" +
                               text(3));
            }
        }
    }
    const RunResult listed = RunShxtool({"missions", dir.Path().string()});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::vector<std::string> lines = Lines(listed.out);
    const std::multiset<std::string> tool(lines.begin(), lines.end());
    EXPECT_EQ(managed, tool);
    EXPECT_EQ(tool.count("ALPHA.BMS\tAlpha two\tCTF\tinactive\tSHVG"), 1u);
}

} // namespace
