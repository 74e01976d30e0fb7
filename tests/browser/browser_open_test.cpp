// Taking entries out of the browser without the extraction dialog: "Open",
// "Open with..." (a stand-in for the desktop's handler of file URLs takes
// what the desktop would get), "Copy name", and what a drag of rows carries.
#include "browser/form_pffbrowser.h"
#include "core/entry_listing.h"
#include "media_writers.h"
#include "widgets/form_TGAPREVIEW.h"
#include "widgets/picture_windows.h"
#include "window_test_support.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

using namespace shx;
using namespace shx::fixtures;
using namespace shx::testing;

namespace fs = std::filesystem;

// Takes the file URLs that the browser hands to the desktop.
class StandInDesktop : public QObject {
    Q_OBJECT
public:
    // Registering this object for the "file" scheme makes every QDesktopServices::openUrl call
    // with a file URL invoke the Open slot instead of the platform; the destructor unregisters it,
    // so the handler lasts exactly as long as the local object in each test.
    StandInDesktop() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~StandInDesktop() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // Opened, Bytes and Permissions grow together, one element per handover in call order, so
    // index i of each describes the same file.
    QList<QUrl> Opened;
    // What each file held when it was handed over, and its permissions.
    QList<QByteArray> Bytes;
    QList<QFile::Permissions> Permissions;

public slots:
    // Content and permissions are read at the moment of handover, before anything can remove the
    // copy; a file that cannot be opened still adds the "(unreadable)" marker, keeping the three
    // lists aligned.
    void Open(const QUrl& url) {
        Opened << url;
        QFile file(url.toLocalFile());
        Bytes << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)"));
        Permissions << file.permissions();
    }
};

namespace {

// A 4x3 picture whose pixels follow their coordinates, e.g. pixel (3,2) is Rgb{180,160,200}; it
// must give the same bytes on every call, because tests compare what was handed over with a second
// call.
std::string Tga() {
    return TgaRaw(MakePicture(4, 3, [](int x, int y) {
        return Rgb{static_cast<uint8_t>(60 * x), static_cast<uint8_t>(80 * y), 200};
    }));
}

class BrowserOpenTest : public ::testing::Test {
protected:
    // The archive holds two entries both named NOTES.TXT, several script or program types, one
    // name without a dot and the name "..", so the tests can check duplicates, withheld types and
    // names that are not plain file names.
    void SetUp() override {
        PffWriter writer;
        writer.Add("NOTES.TXT", "first notes")
            .Add("NOTES.TXT", "second notes")
            .Add("MAP.TGA", Tga())
            .Add("RUN.SH", "#!/bin/sh\necho hi\n")
            .Add("GAME.DESKTOP", "[Desktop Entry]\nExec=sh\n")
            .Add("TOOL.EXE", "MZ")
            .Add("PLAIN", "no type")
            .Add("A.TGA.SH", "#!/bin/sh\n")
            .Add("GONE.TXT", "", 1)
            .Add("..", "parent");
        writer.WriteTo(dir.Path() / "SHvg.PFF");
        main.Open(dir.File("SHvg.PFF"));
        browser = std::make_unique<Tfrm_pffbrowser>();
        browser->MainArchive = &main;
        // Only with this registration does Open show a Targa picture in the program's own preview;
        // one test builds a browser without it.
        pictures.AddBase(preview);
        browser->RegisterViewer(EntryViewer::TargaPicture,
                                PictureViewer(pictures, PictureFormat::Targa));
        browser->show();
        // An ASSERT in SetUp stops the test before its body when the window never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
    }

    // Matching rows are counted with nth, which is only decremented when the name matches because
    // of the short-circuit &&: for nth = 1 the first NOTES.TXT turns 1 into 0 and fails, the
    // second passes. A missing name records a failure and returns row 0 so the test can go on.
    int RowNamed(const QString& name, int nth = 0) const {
        for (int row = 0; row < browser->RowCount(); ++row)
            if (QString::fromStdString(browser->RowText(row, ColName)) == name && nth-- == 0)
                return row;
        ADD_FAILURE() << "no row " << name.toStdString();
        return 0;
    }
    // Whole rows are selected after clearing the old selection; the first listed row becomes
    // current without changing the selection, so the list must not be empty.
    void Select(std::initializer_list<int> rows) {
        QItemSelectionModel* selection = browser->ListView1->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(browser->ListView1->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->setCurrentIndex(browser->ListView1->model()->index(*rows.begin(), 0),
                                   QItemSelectionModel::NoUpdate);
    }
    QAction* Action(const char* name) const {
        auto* action = browser->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
    // Separators become "|" so a menu's layout can be compared as one string list.
    static QStringList Names(const QList<QAction*>& actions) {
        QStringList names;
        for (const QAction* action : actions)
            names << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
        return names;
    }

    TempDir dir;
    tPFFFile main;
    Tfrm_TGAPREVIEW preview;
    PictureWindows pictures;
    // Members are destroyed in reverse order, so the browser goes before the pictures, the preview
    // and the archive it points to.
    std::unique_ptr<Tfrm_pffbrowser> browser;
};

// The row menu is checked in full order, with Open as its default action; the File menu is only
// checked to contain each command. Open has no shortcut of its own, while Open with... takes
// Shift+Return and Copy name the standard Copy keys.
TEST_F(BrowserOpenTest, TheRowsMenuAndTheFileMenuHoldTheCommands) {
    EXPECT_EQ(Names(browser->ListMenu1->actions()),
              QStringList({"Open1", "OpenWith1", "Extract1", "CopyName1", "|", "AddFiles1",
                           "ReplaceWith1", "Rename1", "Delete1"}));
    EXPECT_EQ(browser->ListMenu1->defaultAction(), browser->Open1);
    const QStringList file = Names(browser->File1->actions());
    for (const char* name : {"Open1", "OpenWith1", "Close1", "Extract1", "CopyName1", "StopSound1"})
        EXPECT_TRUE(file.contains(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(browser->Open1->shortcut().isEmpty());
    EXPECT_EQ(browser->OpenWith1->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Return));
    EXPECT_EQ(browser->CopyName1->shortcut(), QKeySequence(QKeySequence::Copy));
}

// The second NOTES.TXT is chosen, so the content proves the copy comes from the selected entry and
// not from the first of that name.
TEST_F(BrowserOpenTest, OpenWithHandsTheDesktopAReadOnlyCopyInAPrivateFolder) {
    StandInDesktop desktop;
    Select({RowNamed("NOTES.TXT", 1)});
    ASSERT_TRUE(browser->OpenWith1->isEnabled());
    browser->OpenWith1->trigger();

    ASSERT_EQ(desktop.Opened.size(), 1);
    const QString path = desktop.Opened.front().toLocalFile();
    EXPECT_EQ(QFileInfo(path).fileName(), "NOTES.TXT");
    EXPECT_EQ(desktop.Bytes.front(), "second notes");
    // Nobody else reaches it, nothing in it runs, and nothing is written back.
    const QFile::Permissions modeBits(0x7077); // owner, group and others; not "user"
    // Of the masked bits only owner-read may remain: no write, no execute and no access for group
    // or others.
    EXPECT_EQ(desktop.Permissions.front() & modeBits, QFile::ReadOwner);
    const QFileInfo folder(QFileInfo(path).absolutePath());
    const QFileInfo root(folder.absolutePath());
    // Both the copy's folder and the folder above it must deny group and others any access, and
    // the upper one lies under the system temp path.
    for (const QFileInfo& private_ : {folder, root})
        EXPECT_EQ(private_.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                  QFile::Permissions())
            << private_.absoluteFilePath().toStdString();
    EXPECT_TRUE(root.absoluteFilePath().startsWith(QDir::tempPath()));
}

TEST_F(BrowserOpenTest, TwoEntriesOfOneNameAreTwoCopies) {
    StandInDesktop desktop;
    // Opening the first entry again after the second yields a third URL different from the first,
    // so each handover writes a fresh copy and same-named entries never overwrite each other.
    for (int nth : {0, 1, 0}) {
        Select({RowNamed("NOTES.TXT", nth)});
        browser->OpenWith1->trigger();
    }
    ASSERT_EQ(desktop.Opened.size(), 3);
    EXPECT_EQ(desktop.Bytes, QList<QByteArray>({"first notes", "second notes", "first notes"}));
    EXPECT_NE(desktop.Opened[0], desktop.Opened[2]);
}

TEST_F(BrowserOpenTest, TheCopiesGoWithTheBrowser) {
    StandInDesktop desktop;
    Select({RowNamed("MAP.TGA")});
    browser->OpenWith1->trigger();
    ASSERT_EQ(desktop.Opened.size(), 1);
    // The folder two levels above the copy is the one removed with the browser.
    const QString root =
        QFileInfo(QFileInfo(desktop.Opened.front().toLocalFile()).absolutePath()).absolutePath();
    ASSERT_TRUE(QFileInfo::exists(root));
    // Destroying the browser removes that folder with every copy in it.
    browser.reset();
    EXPECT_FALSE(QFileInfo::exists(root));
}

struct WithheldCase {
    const char* Name;
    const char* Why; // a piece of the reason the command gives
    // A.TGA.SH is true here: its type is read up to the first dot as TGA, which has a viewer, yet
    // Open with... stays withheld.
    bool ViewerHere; // the game's type (by the first dot) has a viewer of its own
};
// gtest prints this name in failure messages instead of the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const WithheldCase& c) {
    return out << c.Name;
}

class WithheldFromTheDesktop : public BrowserOpenTest,
                               public ::testing::WithParamInterface<WithheldCase> {};

TEST_P(WithheldFromTheDesktop, IsNotOfferedAndNeverHandedOver) {
    StandInDesktop desktop;
    Select({RowNamed(QString::fromLatin1(GetParam().Name))});
    EXPECT_FALSE(browser->OpenWith1->isEnabled());
    EXPECT_TRUE(browser->OpenWith1->toolTip().contains(QString::fromLatin1(GetParam().Why)))
        << browser->OpenWith1->toolTip().toStdString();
    // Open shows such an entry only in a viewer of this program, if at all.
    EXPECT_EQ(browser->Open1->isEnabled(), GetParam().ViewerHere);
    // The slot is also called directly, so the check covers the command itself and not only the
    // disabled action.
    browser->OpenWith1->trigger();
    browser->OpenWith1Click();
    // Open is called directly only when it is disabled; with a viewer here it would show the entry
    // in that viewer, which is not what this test is about.
    if (!GetParam().ViewerHere)
        browser->Open1Click();
    EXPECT_TRUE(desktop.Opened.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Names, WithheldFromTheDesktop,
                         ::testing::Values(WithheldCase{"RUN.SH", "Only pictures", false},
                                           WithheldCase{"GAME.DESKTOP", "Only pictures", false},
                                           WithheldCase{"TOOL.EXE", "Only pictures", false},
                                           WithheldCase{"PLAIN", "Only pictures", false},
                                           WithheldCase{"A.TGA.SH", "Only pictures", true},
                                           WithheldCase{"<Empty space>", "Empty space", false}),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so e.g. "<Empty space>" becomes "_Empty_space_" and
                             // "A.TGA.SH" becomes "A_TGA_SH".
                             std::string name;
                             for (char c : std::string(info.param.Name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST_F(BrowserOpenTest, OpenShowsAPictureHereAndHandsTextToTheDesktop) {
    StandInDesktop desktop;
    Select({RowNamed("MAP.TGA")});
    ASSERT_TRUE(browser->Open1->isEnabled());
    browser->Open1->trigger();
    // The picture opens in the preview without blocking the browser, at the picture's own 4x3
    // size, and nothing reaches the desktop.
    EXPECT_TRUE(preview.isVisible());
    EXPECT_FALSE(preview.isModal());
    EXPECT_EQ(preview.Image->size(), QSize(4, 3));
    EXPECT_TRUE(desktop.Opened.isEmpty());

    Select({RowNamed("NOTES.TXT")});
    // The same command on a text row hands the first NOTES.TXT to the desktop.
    browser->Open1->trigger();
    ASSERT_EQ(desktop.Opened.size(), 1);
    EXPECT_EQ(desktop.Bytes.front(), "first notes");
}

// What opens a row here is the viewer registered for its kind: without one,
// a picture is handed to the desktop like any other data.
TEST_F(BrowserOpenTest, AKindWhoseViewerIsNotRegisteredOpensWithTheDesktop) {
    // This browser has no viewer registered, so the picture row is treated like any other data.
    browser = std::make_unique<Tfrm_pffbrowser>();
    browser->MainArchive = &main;
    browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
    StandInDesktop desktop;
    Select({RowNamed("MAP.TGA")});
    ASSERT_TRUE(browser->Open1->isEnabled());
    EXPECT_FALSE(browser->Open1->statusTip().contains("here"))
        << browser->Open1->statusTip().toStdString();
    bool modal = false;
    // Any modal dialog shown during the open sets the flag and is rejected, so the test cannot
    // hang on it.
    ModalAnswer none([&](QDialog& window) {
        modal = true;
        window.reject();
    });
    browser->Open1->trigger();
    EXPECT_FALSE(modal);
    ASSERT_EQ(desktop.Opened.size(), 1);
    // The desktop receives the raw archive bytes, the same as Tga() writes.
    EXPECT_EQ(desktop.Bytes.front(), QByteArray::fromStdString(Tga()));
    // Enter and a double click open nothing of their own, and say so.
    browser->ListView1DblClick();
    EXPECT_FALSE(modal);
    EXPECT_EQ(desktop.Opened.size(), 1);
    EXPECT_EQ(browser->statusBar()->currentMessage(),
              "MAP.TGA has no viewer here: Open with... (Shift+Enter) opens a copy with the "
              "desktop's program for its type");
}

// Shift+Enter hands the row to the desktop; Enter alone opens only a row
// with a viewer here.
TEST_F(BrowserOpenTest, ShiftReturnInTheListOpensTheRowWithTheDesktop) {
    StandInDesktop desktop;
    Select({RowNamed("NOTES.TXT", 1)});
    browser->ListView1->setFocus();
    QTest::keyClick(browser->ListView1, Qt::Key_Return, Qt::ShiftModifier);
    // Plain Return on a text row opens nothing, so exactly one handover is recorded.
    QTest::keyClick(browser->ListView1, Qt::Key_Return);
    EXPECT_EQ(desktop.Bytes, QList<QByteArray>({"second notes"}));
}

TEST_F(BrowserOpenTest, ADesktopWithoutAProgramIsToldInWords) {
    // Without a handler the offscreen desktop opens nothing.
    Select({RowNamed("NOTES.TXT")});
    // The check relies on the object name Qt gives a message box's text label.
    ModalAnswer answer([](QDialog& box) {
        EXPECT_TRUE(box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))
                        ->text()
                        .contains("No program of this desktop opens NOTES.TXT"));
        box.reject();
    });
    browser->OpenWith1->trigger();
    // Seen confirms the message box actually appeared.
    EXPECT_TRUE(answer.Seen());
}

TEST_F(BrowserOpenTest, CopyNamePutsTheSelectedNamesOnTheClipboard) {
    // The names are selected in the order MAP, NOTES, PLAIN, yet the clipboard lists NOTES.TXT
    // first, so the order does not follow the order of selection.
    Select({RowNamed("MAP.TGA"), RowNamed("NOTES.TXT", 1), RowNamed("PLAIN")});
    browser->ListView1->setFocus();
    QTest::keyClick(browser->ListView1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "NOTES.TXT\nMAP.TGA\nPLAIN");
    EXPECT_TRUE(browser->statusBar()->currentMessage().contains("3 names"));

    // In the find line Ctrl+C copies the line's own text.
    browser->Findentries1Click();
    browser->FindEdit1->setText(QStringLiteral("MAP"));
    browser->FindEdit1->selectAll();
    // With focus in the find line, Ctrl+C copies the selected text there instead of entry names.
    QTest::keyClick(browser->FindEdit1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "MAP");
}

TEST_F(BrowserOpenTest, ADragCarriesTheSelectedEntriesAsWholeFiles) {
    // Five rows are selected, but only three of them become files.
    Select({RowNamed("NOTES.TXT", 1), RowNamed("MAP.TGA"), RowNamed("RUN.SH"),
            RowNamed("<Empty space>"), RowNamed("..")});
    const std::unique_ptr<QMimeData> data = browser->DragData();
    ASSERT_NE(data, nullptr);
    QStringList names;
    QList<QByteArray> bytes;
    for (const QUrl& url : data->urls()) {
        ASSERT_TRUE(url.isLocalFile());
        QFile file(url.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        names << QFileInfo(file).fileName();
        bytes << file.readAll();
    }
    // Empty space holds no file, and a name that is not a plain file name is
    // never written, as in extraction.
    EXPECT_EQ(names, QStringList({"NOTES.TXT", "MAP.TGA", "RUN.SH"}));
    EXPECT_EQ(bytes, QList<QByteArray>({"second notes", QByteArray::fromStdString(Tga()),
                                        "#!/bin/sh\necho hi\n"}));
    const QFileInfo folder(QFileInfo(data->urls().front().toLocalFile()).absolutePath());
    // The drag folder denies others any access.
    EXPECT_EQ(folder.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());

    // A second drag writes into a folder of its own.
    const std::unique_ptr<QMimeData> again = browser->DragData();
    ASSERT_NE(again, nullptr);
    // A second drag gets a different first URL, so it does not reuse the first drag's files.
    EXPECT_NE(again->urls().front(), data->urls().front());
}

TEST_F(BrowserOpenTest, RowsDragOutButEmptySpaceDoesNot) {
    const QAbstractItemModel* model = browser->ListView1->model();
    EXPECT_TRUE(model->flags(model->index(RowNamed("MAP.TGA"), 0)) & Qt::ItemIsDragEnabled);
    // Empty space can be selected but is not drag-enabled.
    EXPECT_FALSE(model->flags(model->index(RowNamed("<Empty space>"), 0)) & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(browser->ListView1->dragEnabled());
    Select({RowNamed("<Empty space>")});
    // With nothing draggable selected, DragData returns no data at all.
    EXPECT_EQ(browser->DragData(), nullptr);
}

} // namespace

#include "browser_open_test.moc"
