// Any PFF file in a content browser window of its own: opened from the
// browser's File menu, the command line or a drop on the main window, or made
// anew; its rows carry its file name, and the window closes its file.
#include "browser/form_pffbrowser.h"
#include "shell/archive_windows.h"
#include "shell/form_main.h"
#include "shell/program.h"
#include "widgets/existing_file_question.h"
#include "widgets/folder_widgets.h"
#include "widgets/form_SelectXtractdir.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace shx;
using namespace shx::fixtures;
using namespace shx::testing;

namespace fs = std::filesystem;

namespace {

using Answer = std::function<void(QDialog&)>;

// Every stored entry of the archive at path as "NAME=bytes", read through a
// reader that holds the file alone; "not opened" when it cannot.
std::vector<std::string> ContentsOf(const fs::path& path) {
    // Uses a fresh reader. If a window still holds the file, the status is not Opened and the
    // single "not opened" line makes the comparison fail with the reason shown.
    tPFFFile reader;
    reader.Open(path.string());
    if (reader.LastOpenStatus() != PFFOpenStatus::Opened)
        return {"not opened: " + OpenStatusText(reader.LastOpenStatus())};
    std::vector<std::string> contents;
    // Entry indexes are 1-based, up to StoredCount inclusive.
    for (uint32_t index = 1; index <= reader.StoredCount(); ++index) {
        uint32_t status, offset, size, attributes, gameAttr;
        std::string name;
        reader.GetEntry(index, status, offset, size, attributes, gameAttr, name);
        std::string bytes(size, '\0');
        auto stream = tFilePartStream::CreateForIndex(&reader, index, 0);
        // A zero-size entry skips the read and is listed as just "NAME=".
        if (size > 0)
            stream->Read(bytes.data(), static_cast<int32_t>(size));
        contents.push_back(name + "=" + bytes);
    }
    return contents;
}

// An empty current folder and Wine prefix: the main window finds no game, and
// only the archives a test names open.
class ArchiveWindows : public ::testing::Test {
protected:
    // The members are built in declaration order, so the temporary folders exist before the
    // current folder and WINEPREFIX point into them. Every test starts with MYMOD.PFF holding
    // README.TXT and then BOOM.WAV, and the row checks rely on that order.
    ArchiveWindows() : here(startFolder.Path()), prefix("WINEPREFIX", winePrefix.Path().string()) {
        PffWriter mod;
        mod.Add("README.TXT", "read me").Add("BOOM.WAV", "not really a sound");
        mod.WriteTo(ModPath());
    }

    fs::path ModPath() const { return files.Path() / "MYMOD.PFF"; }

    // Runs the command, answering the dialogs it shows in turn; any other
    // dialog fails the test.
    void Run(const std::function<void()>& command, std::vector<Answer> answers) {
        // The count is taken before the answers are moved into ModalAnswers.
        const size_t expected = answers.size();
        ModalAnswers modal(std::move(answers));
        command();
        EXPECT_EQ(modal.Seen(), expected) << "fewer dialogs than answers";
        EXPECT_TRUE(modal.Unexpected().isEmpty())
            << "unexpected: " << modal.Unexpected().join(' ').toStdString();
    }
    // Types a path into the file dialog of that object name and accepts it.
    static Answer PickFile(const char* dialogName, const fs::path& picked) {
        // Both values are captured by copy, because the returned answer runs later, inside Run.
        return [dialogName, picked](QDialog& shown) {
            auto* dialog = qobject_cast<QFileDialog*>(&shown);
            ASSERT_NE(dialog, nullptr) << shown.objectName().toStdString();
            EXPECT_EQ(dialog->objectName(), dialogName);
            // The directory is set first and only the file name is typed, so the dialog resolves
            // that name against the directory.
            dialog->setDirectory(Native(picked.parent_path()));
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->setText(QString::fromStdString(picked.filename().string()));
            shown.accept();
        };
    }
    // Reads the message box of that object name into text and closes it.
    static Answer ReadBox(const char* boxName, std::string& text) {
        // The text is captured by reference, so the caller's string must outlive the Run call that
        // uses this answer.
        return [boxName, &text](QDialog& shown) {
            auto* box = qobject_cast<QMessageBox*>(&shown);
            ASSERT_NE(box, nullptr) << shown.objectName().toStdString();
            EXPECT_EQ(box->objectName(), boxName);
            text = box->text().toStdString();
            box->accept();
        };
    }

    // The game's browser, shown from the main window as the user reaches it.
    Tfrm_pffbrowser& GameBrowser() {
        // The main window is shown before the action is triggered, so the browser opens as it
        // would for the user.
        windows.MainForm()->show();
        windows.MainForm()->BrowsePFFcontents1->trigger();
        return *windows.MainForm()->frm_pffbrowser;
    }
    Tfrm_pffbrowser* OnlyArchiveWindow() const {
        const std::vector<Tfrm_pffbrowser*> open = windows.Archives().Windows();
        // This uses EXPECT rather than ASSERT because the helper returns a value. It returns
        // nullptr so that callers can stop with ASSERT_NE.
        EXPECT_EQ(open.size(), 1u);
        return open.size() == 1 ? open.front() : nullptr;
    }
    static std::vector<std::string> Rows(const Tfrm_pffbrowser& window) {
        std::vector<std::string> rows;
        // Each row reads "name|archive file name", so tests check both columns in one comparison.
        for (int row = 0; row < window.RowCount(); ++row)
            rows.push_back(window.RowText(row, ColName) + "|" + window.RowText(row, ColPFF));
        return rows;
    }
    static int RowNamed(const Tfrm_pffbrowser& window, const std::string& name) {
        for (int row = 0; row < window.RowCount(); ++row)
            if (window.RowText(row, ColName) == name)
                return row;
        return -1;
    }

    // Destruction runs in reverse order, so windows goes before the temporary folders are removed,
    // and the environment and current folder are restored before the folders go.
    TempDir startFolder, winePrefix, files;
    ScopedCurrentFolder here;
    ScopedEnv prefix;
    WindowSet windows;
};

TEST_F(ArchiveWindows, OpenArchiveInTheBrowsersFileMenuShowsItUnderItsFileName) {
    Tfrm_pffbrowser& game = GameBrowser();
    // The browser's Open Archive action uses Ctrl+O.
    EXPECT_EQ(game.OpenArchive1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    Run([&] { game.OpenArchive1->trigger(); }, {PickFile("OpenArchiveDialog1", ModPath())});

    Tfrm_pffbrowser* window = OnlyArchiveWindow();
    ASSERT_NE(window, nullptr);
    // The archive opens in a separate window, not in the game's browser.
    EXPECT_NE(window, &game);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->HoldsArchive());
    EXPECT_EQ(Rows(*window),
              (std::vector<std::string>{"README.TXT|MYMOD.PFF", "BOOM.WAV|MYMOD.PFF"}));
    EXPECT_EQ(window->windowTitle(), "MYMOD.PFF - PFF Content browser");
    // The game's browser is as it was: its own window, with nothing open.
    EXPECT_EQ(game.RowCount(), 0);
    EXPECT_EQ(game.windowTitle(), "PFF Content browser");
    EXPECT_EQ(windows.MainForm()->Label4->text(), "CLOSED");
}

TEST_F(ArchiveWindows, TheMainWindowsGeneralMenuOpensAndMakesArchivesToo) {
    TForm1& main = *windows.MainForm();
    main.show();
    // Each Run shows exactly one file dialog. Windows are listed in opening order: first the
    // opened MYMOD.PFF, then the made one.
    EXPECT_EQ(main.OpenArchive1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    Run([&] { main.OpenArchive1->trigger(); }, {PickFile("OpenArchiveDialog1", ModPath())});
    Run([&] { main.NewArchive1->trigger(); },
        {PickFile("NewArchiveDialog1", files.Path() / "MADE.PFF")});
    const std::vector<Tfrm_pffbrowser*> open = windows.Archives().Windows();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(Rows(*open[0]).size(), 2u);
    EXPECT_EQ(open[1]->windowTitle(), "MADE.PFF - PFF Content browser");
    EXPECT_EQ(main.Label4->text(), "CLOSED");
}

TEST_F(ArchiveWindows, AWindowOfOneArchiveOpensAnotherFromItsOwnMenu) {
    PffWriter other;
    other.Add("OTHER.TXT", "x");
    other.WriteTo(files.Path() / "other.pff");
    // Archives().Open gives the new window, or nullptr when the file cannot be opened.
    Tfrm_pffbrowser* first = windows.Archives().Open(ModPath().string());
    ASSERT_NE(first, nullptr);
    Run([&] { first->OpenArchive1->trigger(); },
        {PickFile("OpenArchiveDialog1", files.Path() / "other.pff")});
    const std::vector<Tfrm_pffbrowser*> open = windows.Archives().Windows();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(Rows(*open[1]), (std::vector<std::string>{"OTHER.TXT|other.pff"}));
    // The first window keeps its own two rows after the second opens.
    EXPECT_EQ(Rows(*first).size(), 2u);
}

// Make prepares the path for one refusal, and Why is the reason expected inside the message.
struct RefusedCase {
    const char* Label;
    // Makes what is at the path; holds it open when the file is to be in use.
    std::function<void(const fs::path& path, tPFFFile& holder)> Make;
    const char* Why;
};
void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.Label;
}

class ArchiveNotOpened : public ArchiveWindows,
                         public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ArchiveNotOpened, SaysWhyAndOpensNoWindow) {
    const fs::path path = files.Path() / "BROKEN.PFF";
    // The holder lives in the test body, so in the InUse case the file stays open throughout the
    // Run.
    tPFFFile holder;
    GetParam().Make(path, holder);
    std::string text;
    Run([&] { EXPECT_EQ(windows.Archives().Open(path.string()), nullptr); },
        {ReadBox("ArchiveNotOpened1", text)});
    // For a missing file, for example, the message reads "Cannot open <path>: not found.".
    EXPECT_EQ(text, "Cannot open " + path.string() + ": " + GetParam().Why + ".");
    EXPECT_TRUE(windows.Archives().Windows().empty());
}

// There are three refusals: no file at all, a plain text file, and a valid archive already opened
// by another reader.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ArchiveNotOpened,
    ::testing::Values(RefusedCase{"Missing", [](const fs::path&, tPFFFile&) {}, "not found"},
                      RefusedCase{"NotAnArchive",
                                  [](const fs::path& path, tPFFFile&) {
                                      WriteFileBytes(path, "plain text, no archive at all");
                                  },
                                  "not a PFF archive"},
                      RefusedCase{"InUse",
                                  [](const fs::path& path, tPFFFile& holder) {
                                      PffWriter().Add("A.TXT", "a").WriteTo(path);
                                      holder.Open(path.string());
                                  },
                                  "in use by another program"}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST_F(ArchiveWindows, ClosingTheWindowClosesItsFile) {
    Tfrm_pffbrowser* window = windows.Archives().Open(ModPath().string());
    ASSERT_NE(window, nullptr);
    tPFFFile other;
    other.Open(ModPath().string());
    // While the window holds the file, a second reader is refused with InUse. After close it
    // opens, so the file is released at once, even though the window leaves the list only later.
    EXPECT_EQ(other.LastOpenStatus(), PFFOpenStatus::InUse);
    window->close();
    other.Open(ModPath().string());
    EXPECT_EQ(other.LastOpenStatus(), PFFOpenStatus::Opened);
    // The window goes once the event loop gets to it.
    EXPECT_TRUE(Eventually([&] { return windows.Archives().Windows().empty(); }));
}

TEST_F(ArchiveWindows, ExtractionAndChangesWorkOnItsOwnFile) {
    Tfrm_pffbrowser* window = windows.Archives().Open(ModPath().string());
    ASSERT_NE(window, nullptr);
    // The row is made current and selected with ClearAndSelect, so Extract1 acts on README.TXT
    // alone.
    window->ListView1->selectionModel()->setCurrentIndex(
        window->ListView1->model()->index(RowNamed(*window, "README.TXT"), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const fs::path out = files.Path() / "out";
    fs::create_directories(out);
    // The single dialog is the extraction folder picker: its folder is set to out and Button1
    // confirms it.
    Run([&] { window->Extract1->trigger(); }, {[&](QDialog& shown) {
            auto* picker = qobject_cast<Tfrm_selectXtractdir*>(&shown);
            ASSERT_NE(picker, nullptr) << shown.objectName().toStdString();
            picker->DirectoryListBox1->SetDirectory(Native(out));
            QTest::mouseClick(picker->Button1, Qt::LeftButton);
        }});
    EXPECT_EQ(ReadFileBytes(out / "README.TXT"), "read me");

    const fs::path added = files.Path() / "NEW.DAT";
    WriteFileBytes(added, "new bytes");
    window->AddFiles(window->MainArchive, {Native(added)});
    // rfind from position 0 checks that the message starts with this text; 9 bytes is the length
    // of "new bytes".
    EXPECT_EQ(window->StatusBar1->currentMessage().toStdString().rfind(
                  "Added 1 file (9 bytes) to MYMOD.PFF", 0),
              0u)
        << window->StatusBar1->currentMessage().toStdString();
    EXPECT_NE(RowNamed(*window, "NEW.DAT"), -1);
    EXPECT_EQ(window->RowText(RowNamed(*window, "NEW.DAT"), ColPFF), "MYMOD.PFF");
    // The window is closed first so that ContentsOf can open the file; the new entry comes after
    // the two existing ones.
    window->close();
    EXPECT_EQ(ContentsOf(ModPath()),
              (std::vector<std::string>{"README.TXT=read me", "BOOM.WAV=not really a sound",
                                        "NEW.DAT=new bytes"}));
}

TEST_F(ArchiveWindows, NewArchiveMakesAnEmptyArchiveAndOpensIt) {
    Tfrm_pffbrowser& game = GameBrowser();
    // A name without an extension gets ".pff".
    Run([&] { game.NewArchive1->trigger(); },
        {PickFile("NewArchiveDialog1", files.Path() / "FRESH")});
    const fs::path made = files.Path() / "FRESH.pff";
    ASSERT_TRUE(fs::exists(made));
    Tfrm_pffbrowser* window = OnlyArchiveWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->RowCount(), 0);
    EXPECT_EQ(window->windowTitle(), "FRESH.pff - PFF Content browser");
    // Adding files is enabled even when the archive has no entries.
    EXPECT_TRUE(window->AddFiles1->isEnabled());

    const fs::path added = files.Path() / "FIRST.TXT";
    WriteFileBytes(added, "first");
    window->AddFiles(window->MainArchive, {Native(added)});
    EXPECT_EQ(Rows(*window), (std::vector<std::string>{"FIRST.TXT|FRESH.pff"}));
    window->close();
    EXPECT_EQ(ContentsOf(made), (std::vector<std::string>{"FIRST.TXT=first"}));
}

TEST_F(ArchiveWindows, NewArchiveMadeEmptyReadsBackAsAnArchiveWithoutEntries) {
    const fs::path made = files.Path() / "EMPTY.PFF";
    // AskAndCreate is called with nullptr and still shows the new-archive dialog.
    Run([&] { windows.Archives().AskAndCreate(nullptr); }, {PickFile("NewArchiveDialog1", made)});
    Tfrm_pffbrowser* window = OnlyArchiveWindow();
    ASSERT_NE(window, nullptr);
    window->close();
    tPFFFile reader;
    reader.Open(made.string());
    EXPECT_EQ(reader.LastOpenStatus(), PFFOpenStatus::Opened);
    EXPECT_EQ(reader.StoredCount(), 0u);
}

TEST_F(ArchiveWindows, NewArchiveOverAFileThereAsksAndSkipKeepsIt) {
    const std::string before = ReadFileBytes(ModPath());
    // The second dialog is the ExistingFile1 question. Skip leaves the file's bytes untouched and
    // opens no window.
    Run([&] { windows.Archives().AskAndCreate(nullptr); },
        {PickFile("NewArchiveDialog1", ModPath()), [](QDialog& shown) {
             EXPECT_EQ(shown.objectName(), "ExistingFile1");
             auto* skip = shown.findChild<QPushButton*>(QStringLiteral("Skip1"));
             ASSERT_NE(skip, nullptr);
             QTest::mouseClick(skip, Qt::LeftButton);
         }});
    EXPECT_EQ(ReadFileBytes(ModPath()), before);
    EXPECT_TRUE(windows.Archives().Windows().empty());
}

TEST_F(ArchiveWindows, NewArchiveOverAFileThereReplacesItWhenTheUserSaysSo) {
    // Replace makes an empty archive in place of MYMOD.PFF.
    Run([&] { windows.Archives().AskAndCreate(nullptr); },
        {PickFile("NewArchiveDialog1", ModPath()), [](QDialog& shown) {
             auto* replace = shown.findChild<QPushButton*>(QStringLiteral("Replace1"));
             ASSERT_NE(replace, nullptr);
             QTest::mouseClick(replace, Qt::LeftButton);
         }});
    Tfrm_pffbrowser* window = OnlyArchiveWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->RowCount(), 0);
    window->close();
    // An empty result means the file opened with no entries; a failed open would have given one
    // "not opened" line.
    EXPECT_TRUE(ContentsOf(ModPath()).empty());
}

// --- the command line ---

struct StartCase {
    // GameFolder is empty when no argument names a game folder, and Archives keeps the argument
    // order.
    const char* Label;
    std::vector<std::string> Arguments; // folders that are there on every system
    std::string GameFolder;
    std::vector<std::string> Archives;
};
void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.Label;
}

class StartArguments : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartArguments, SplitIntoTheGameFolderAndArchivesOfTheirOwn) {
    // StartPaths only sorts the arguments; nothing is opened here.
    const StartFiles paths = StartPaths(GetParam().Arguments);
    EXPECT_EQ(paths.GameFolder, GetParam().GameFolder);
    EXPECT_EQ(paths.Archives, GetParam().Archives);
}

// A game archive, whatever its case, names its parent folder as the game folder. Other files
// become archives, only the first folder counts, and "--" is not kept.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, StartArguments,
    ::testing::Values(
        StartCase{"Nothing", {}, "", {}},
        StartCase{"TheGamesMainArchive", {"/game/SHVG.PFF"}, "/game", {}},
        StartCase{"TheGamesTerrainArchive", {"/game/terrains.pff"}, "/game", {}},
        StartCase{"AnotherArchive", {"/mods/MYMOD.PFF"}, "", {"/mods/MYMOD.PFF"}},
        StartCase{"AFolderAndTwoArchives",
                  {"/mods/a.pff", "/tmp", "/mods/B.Pff"},
                  "/tmp",
                  {"/mods/a.pff", "/mods/B.Pff"}},
        StartCase{"OnlyTheFirstFolderCounts", {"/tmp", "/usr"}, "/tmp", {}},
        StartCase{"AfterTheEndOfOptions", {"--", "/mods/MYMOD.PFF"}, "", {"/mods/MYMOD.PFF"}}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST_F(ArchiveWindows, TheCommandLineOpensTheGameAndEachArchiveInItsWindow) {
    const fs::path game = files.Path() / "game";
    fs::create_directories(game);
    WriteArchive(game / "SHVG.PFF", 3);
    PffWriter other;
    other.Add("OTHER.TXT", "x");
    other.WriteTo(files.Path() / "other.pff");
    // The arguments mix an archive, the game folder and another archive. The game opens in the
    // main window, and the archives open in argument order.
    StartWith(windows, {ModPath().string(), game.string(), (files.Path() / "other.pff").string()});
    EXPECT_TRUE(windows.MainForm()->isVisible());
    EXPECT_EQ(windows.MainForm()->Label4->text(), "OPEN");
    const std::vector<Tfrm_pffbrowser*> open = windows.Archives().Windows();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(Rows(*open[0]).front(), "README.TXT|MYMOD.PFF");
    EXPECT_EQ(Rows(*open[1]), (std::vector<std::string>{"OTHER.TXT|other.pff"}));
}

TEST_F(ArchiveWindows, AFileOnTheCommandLineWhateverItsNameIsOpenedAsAnArchive) {
    const fs::path named = files.Path() / "MOD.DAT";
    fs::copy_file(ModPath(), named);
    const fs::path text = files.Path() / "notes.txt";
    WriteFileBytes(text, "just text");
    // StartPaths takes any file as an archive whatever its extension; only opening rejects the
    // text file, with one message box and no window.
    EXPECT_EQ(StartPaths({named.string(), text.string()}).Archives,
              (std::vector<std::string>{named.string(), text.string()}));
    std::string why;
    Run(
        [&] {
            StartWith(windows, {named.string(), text.string()});
        },
        {ReadBox("ArchiveNotOpened1", why)});
    EXPECT_EQ(why, "Cannot open " + text.string() + ": not a PFF archive.");
    Tfrm_pffbrowser* window = OnlyArchiveWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Rows(*window).front(), "README.TXT|MOD.DAT");
}

TEST_F(ArchiveWindows, AMissingArchiveOnTheCommandLineSaysWhyAndTheMainWindowStillStarts) {
    const fs::path missing = files.Path() / "GONE.PFF";
    std::string text;
    // The refusal appears in a message box while the main window still starts.
    Run([&] { StartWith(windows, {missing.string()}); }, {ReadBox("ArchiveNotOpened1", text)});
    EXPECT_EQ(text, "Cannot open " + missing.string() + ": not found.");
    EXPECT_TRUE(windows.MainForm()->isVisible());
    EXPECT_TRUE(windows.Archives().Windows().empty());
}

// --- a drop on the main window ---

TEST_F(ArchiveWindows, AnArchiveDroppedOnTheMainWindowOpensInItsOwnWindow) {
    windows.MainForm()->show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Native(ModPath()))});
    // The drag must be accepted on entering before the drop is sent. sendEvent delivers both at
    // once, without the event loop.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(windows.MainForm(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(windows.MainForm(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The opening comes after the drop is taken.
    ASSERT_TRUE(Eventually([&] { return windows.Archives().Windows().size() == 1; }));
    EXPECT_EQ(Rows(*windows.Archives().Windows().front()).front(), "README.TXT|MYMOD.PFF");
    // The game folder is not the archive's.
    EXPECT_EQ(windows.MainForm()->Label4->text(), "CLOSED");
    EXPECT_TRUE(windows.MainForm()->Label6->text().isEmpty());
}

} // namespace
