#include "shell/form_main.h"

#include "browser/form_pffbrowser.h"
#include "core/game_paths.h"
#include "missions/form_MissionManager.h"
#include "platform/errors.h"
#include "platform/remembered_settings.h"
#include "shell/archive_windows.h"
#include "shell/form_selshxdir.h"
#include "terrain/form_selterrain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace shx {

namespace {

const QString OpenText = QStringLiteral("OPEN");
const QString ClosedText = QStringLiteral("CLOSED");

const char* const AboutText = "shxtools by the shxtools developers\n"
                              "\n"
                              "This tool is meant for useful and simple changes to the PFF file, "
                              "not for cheating.\n"
                              "\n"
                              "http://www.example.org/shxtools\n"
                              "http://www.example.com/stormhold-vanguard\n"
                              "\n"
                              "PWF sound collections are supported: double-click one in the "
                              "content browser to open it; its sounds can be exported.";

// An archive counts as open for this window only when it holds entries.
bool HasEntries(const tPFFFile& archive) {
    return archive.FatCount > 0;
}

// The panels' sizes at the desktop's font; a larger font makes them grow.
constexpr int WindowWidth = 697;
constexpr int StatusPanelHeight = 97;
constexpr int AboutPanelHeight = 104;
// Where the captions and the values start at the desktop's font.
constexpr int CaptionLeft = 8;
constexpr int FirstRowTop = 12;
constexpr int SecondRowTop = 40;
constexpr int ThirdRowTop = 64;
constexpr int ValueLeft = 160;
// Between the rows, and between a caption and its value.
constexpr int Gap = 8;

// The window takes the size the new text needs at once, not at the next
// round of events.
void SetCaption(QLabel* label, const QString& text) {
    label->setText(text);
    // Every layout from the label's up to the window's measures again now: a
    // layout activated since its last change would otherwise keep its size.
    for (QWidget* holder = label->parentWidget(); holder; holder = holder->parentWidget())
        if (QLayout* layout = holder->layout())
            layout->invalidate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = label->window()->layout())
        layout->activate();
}

// A label in the status panel's grid, lowered by drop; it takes the room
// its text needs.
QLabel* AddLabel(QGridLayout* grid, const char* name, int row, int column, const QString& text,
                 int drop = 0, int columns = 1) {
    auto* label = new QLabel(text, grid->parentWidget());
    label->setObjectName(QString::fromLatin1(name));
    auto* cell = new QVBoxLayout;
    cell->setSpacing(0);
    cell->addSpacing(drop);
    cell->addWidget(label, 0, Qt::AlignLeft | Qt::AlignTop);
    cell->addStretch(1);
    grid->addLayout(cell, row, column, 1, columns);
    return label;
}

// The height that shows every line of the about text at the least width of
// the window, in the memo's font of the day.
int AboutTextHeight(const QPlainTextEdit& memo) {
    const int frame = 2 * memo.frameWidth();
    const int margin = 2 * static_cast<int>(std::ceil(memo.document()->documentMargin()));
    const int scrollBar = memo.verticalScrollBar()->sizeHint().width();
    const int textWidth = WindowWidth - frame - margin - scrollBar;
    const QRect text = memo.fontMetrics().boundingRect(QRect(0, 0, textWidth, 1 << 20),
                                                       Qt::TextWordWrap, memo.toPlainText());
    // The text box keeps a line's room below the last one, as it scrolls
    // only once that room is taken.
    return text.height() + memo.fontMetrics().lineSpacing() + frame + margin;
}

QAction* AddItem(QMenu* menu, const char* name, const QString& caption, bool visible = true) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setVisible(visible);
    return action;
}

// Why an archive's status reads as it does: the reader's reason, and for an
// archive that opened without entries (which reads "CLOSED") that fact.
QString StatusReason(const tPFFFile& archive) {
    const PFFOpenStatus status = archive.LastOpenStatus();
    if ((status == PFFOpenStatus::Opened || status == PFFOpenStatus::OpenedReadOnly) &&
        !HasEntries(archive))
        return QStringLiteral("the archive holds no entries");
    return QString::fromStdString(OpenStatusText(status));
}

QString DisplayPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("SHVG TOOLS V1.1"));
    BuildPanels();
    BuildMenu();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // A game folder, or an archive in it, dropped from a file manager opens.
    setAcceptDrops(true);
    FormCreate();
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::BuildPanels() {
    auto* client = new QWidget(this);
    setCentralWidget(client);
    auto* panels = new QVBoxLayout(client);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(0);

    Panel1 = new QFrame(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setMinimumSize(WindowWidth, StatusPanelHeight);
    auto* grid = new QGridLayout(Panel1);
    const int inside = CaptionLeft - Panel1->frameWidth();
    grid->setContentsMargins(inside, FirstRowTop - Panel1->frameWidth(), inside, Gap);
    grid->setHorizontalSpacing(Gap);
    grid->setVerticalSpacing(Gap);
    // The values start where they did when the window had no layout, further
    // right when a caption needs the room.
    grid->setColumnMinimumWidth(0, ValueLeft - CaptionLeft - Gap);
    grid->setColumnStretch(2, 1);
    // The rows as high as they were at the desktop's font, the folder a
    // little lower than its caption there.
    grid->setRowMinimumHeight(0, SecondRowTop - FirstRowTop - Gap);
    grid->setRowMinimumHeight(1, ThirdRowTop - SecondRowTop - Gap);
    grid->setRowMinimumHeight(2, ThirdRowTop - SecondRowTop - Gap);
    // Room the panel has beyond its rows stays below them.
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
    grid->setRowStretch(3, 1);
    Label1 = AddLabel(grid, "Label1", 0, 0, QStringLiteral("SHVG Directory"));
    // The folder spans the statuses' column and that of their reasons.
    Label6 = AddLabel(grid, "Label6", 0, 1, QString(), 4, 2);
    Label2 = AddLabel(grid, "Label2", 1, 0, QStringLiteral("SHVG.PFF status"));
    Label4 = AddLabel(grid, "Label4", 1, 1, ClosedText);
    MainReason1 = AddLabel(grid, "MainReason1", 1, 2, QString());
    Label3 = AddLabel(grid, "Label3", 2, 0, QStringLiteral("TERRRAINS.PFF status"));
    Label5 = AddLabel(grid, "Label5", 2, 1, ClosedText);
    TerrainReason1 = AddLabel(grid, "TerrainReason1", 2, 2, QString());
    panels->addWidget(Panel1);

    Panel2 = new QFrame(client);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* fill = new QVBoxLayout(Panel2);
    fill->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(Panel2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette buttonFace = Memo1->palette();
    buttonFace.setColor(QPalette::Base, buttonFace.color(QPalette::Button));
    Memo1->setPalette(buttonFace);
    Memo1->setPlainText(QString::fromLatin1(AboutText));
    fill->addWidget(Memo1);
    panels->addWidget(Panel2);
    FitAboutText();
}

// The window keeps the size its texts need; the about text shows whole.
void TForm1::FitAboutText() {
    Memo1->setFixedHeight(std::max(AboutPanelHeight, AboutTextHeight(*Memo1)));
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitAboutText();
}

void TForm1::BuildMenu() {
    QMenuBar* mainMenu = menuBar();
    mainMenu->setObjectName(QStringLiteral("MainMenu1"));

    File1 = mainMenu->addMenu(QStringLiteral("&General"));
    File1->setObjectName(QStringLiteral("File1"));
    // The game folder item says why it is disabled while archives are open.
    File1->setToolTipsVisible(true);
    FindSHXDirectory1 = AddItem(File1, "FindSHXDirectory1", QStringLiteral("&Find SHVG Directory"));
    OpenArchive1 = AddItem(File1, "OpenArchive1", QStringLiteral("Open &archive..."));
    OpenArchive1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    NewArchive1 = AddItem(File1, "NewArchive1", QStringLiteral("&New archive..."));
    BuildRecentFolders();
    // As in every desktop program, the item that ends the run comes last.
    Closefiles1 = AddItem(File1, "Closefiles1", QStringLiteral("&Close files"));
    File1->addSeparator();
    Closeallfiles1 = AddItem(File1, "Closeallfiles1", QStringLiteral("&Exit"));
    Closeallfiles1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    Edit1 = mainMenu->addMenu(QStringLiteral("&Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Editwebnames1 =
        AddItem(Edit1, "Editwebnames1", QStringLiteral("&Edit game and region namess"), false);
    // Its only item is hidden: an empty menu that opens would look broken.
    Edit1->menuAction()->setEnabled(false);

    Mission1 = mainMenu->addMenu(QStringLiteral("&Missions"));
    Mission1->setObjectName(QStringLiteral("Mission1"));
    MissionBrowser1 =
        AddItem(Mission1, "MissionBrowser1", QStringLiteral("&Mission Manager"), false);
    DeActivatemissions1 =
        AddItem(Mission1, "DeActivatemissions1", QStringLiteral("(De)&Activate missions"));

    Information1 = mainMenu->addMenu(QStringLiteral("&Information"));
    Information1->setObjectName(QStringLiteral("Information1"));
    // The only way to the terrain chooser; T, since B opens the browser.
    Browselandscapes1 =
        AddItem(Information1, "Browselandscapes1", QStringLiteral("Browse &Terrains (landscapes)"));
    Browselandscapes1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    BrowsePFFcontents1 =
        AddItem(Information1, "BrowsePFFcontents1", QStringLiteral("&Browse PFF contents"));

    connect(FindSHXDirectory1, &QAction::triggered, this, &TForm1::FindSHXDirectory1Click);
    connect(OpenArchive1, &QAction::triggered, this, &TForm1::OpenArchiveAsked);
    connect(NewArchive1, &QAction::triggered, this, &TForm1::NewArchiveAsked);
    connect(Closeallfiles1, &QAction::triggered, this, &TForm1::Closeallfiles1Click);
    connect(Closefiles1, &QAction::triggered, this, &TForm1::Closefiles1Click);
    connect(DeActivatemissions1, &QAction::triggered, this, &TForm1::DeActivatemissions1Click);
    connect(Browselandscapes1, &QAction::triggered, this, &TForm1::Browselandscapes1Click);
    connect(BrowsePFFcontents1, &QAction::triggered, this, &TForm1::BrowsePFFcontents1Click);
    ShowFindState();
}

void TForm1::FormCreate() {
    MainArchive = std::make_unique<tPFFFile>();
    TerrainArchive = std::make_unique<tPFFFile>();
}

void TForm1::FormDestroy() {
    MainArchive.reset();
    TerrainArchive.reset();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm1::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit Closed();
}

// Game folder discovery: the current folder, then the default install folder.
void TForm1::FormShow() {
    if (!StartFolder.empty()) {
        GameFolder = StartFolder;
        const GameArchives chosen = GameArchivesIn(GameFolder);
        OpenArchives(chosen.MainArchive, chosen.TerrainArchive);
        SetCaption(Label6, DisplayPath(GameFolder));
        NoteRecentFolder();
        return;
    }
    const GameArchives found = FindGameArchives();
    GameFolder = found.Folder;
    if (!found.Found()) {
        const QString notFound = QString::fromStdString(OpenStatusText(PFFOpenStatus::NotFound));
        ShowReason(Label4, notFound);
        ShowReason(Label5, notFound);
        return;
    }
    OpenArchives(found.MainArchive, found.TerrainArchive);
    if (!GameFolder.empty())
        SetCaption(Label6, DisplayPath(GameFolder));
    NoteRecentFolder();
}

void TForm1::FindSHXDirectory1Click() {
    if (ArchivesOpen())
        return;
    if (!frmSelectshxdir || frmSelectshxdir->exec() != QDialog::Accepted)
        return;
    OpenGameFolder(
        QFile::encodeName(frmSelectshxdir->DirectoryListBox1->Directory()).toStdString());
}

void TForm1::OpenGameFolder(const std::string& folder) {
    if (ArchivesOpen())
        Closefiles1Click();
    else
        ReleaseArchivesWithoutEntries();
    GameFolder = folder;
    const GameArchives chosen = GameArchivesIn(GameFolder);
    OpenArchives(chosen.MainArchive, chosen.TerrainArchive);
    SetCaption(Label6, DisplayPath(GameFolder));
    NoteRecentFolder();
}

// --- recent game folders ---------------------------------------------------------

void TForm1::BuildRecentFolders() {
    File1->addSeparator();
    for (int i = 1; i <= MaxRecentFolders; ++i) {
        QAction* item =
            AddItem(File1, QStringLiteral("RecentFolder%1").arg(i).toLatin1().constData(),
                    QStringLiteral("&%1").arg(i));
        connect(item, &QAction::triggered, this, [this, item] {
            OpenGameFolder(QFile::encodeName(item->data().toString()).toStdString());
        });
        RecentFolders1 << item;
    }
    File1->addSeparator();
    connect(File1, &QMenu::aboutToShow, this, &TForm1::ShowRecentFolders);
    ShowRecentFolders();
}

// A folder that is gone stays in the list, disabled, so that the user sees
// what became of it (a drive not mounted comes back).
void TForm1::ShowRecentFolders() {
    const QStringList folders = RecentFolders();
    for (int i = 0; i < RecentFolders1.size(); ++i) {
        QAction* item = RecentFolders1[i];
        item->setVisible(i < folders.size());
        if (i >= folders.size())
            continue;
        const QString& folder = folders[i];
        const bool there = QFileInfo(folder).isDir();
        const QString shown =
            QDir::toNativeSeparators(folder).replace(QLatin1Char('&'), QStringLiteral("&&"));
        item->setText(QStringLiteral("&%1 %2%3")
                          .arg(i + 1)
                          .arg(shown, there ? QString() : QStringLiteral(" (gone)")));
        item->setData(folder);
        item->setEnabled(there);
        item->setToolTip(there ? QString() : QStringLiteral("This folder is not there any more"));
    }
}

// A folder joins the recent ones when one of its archives opened.
void TForm1::NoteRecentFolder() {
    if (!ArchivesOpen())
        return;
    const QString folder = QFile::decodeName(GameFolder.empty() ? "." : GameFolder.c_str());
    AddRecentFolder(QFileInfo(folder).absoluteFilePath());
    ShowRecentFolders();
}

// --- dropping a game folder -----------------------------------------------------

namespace {

// The one local file or folder that dropped data names; "" for anything else
// (several items, a remote place).
QString DroppedPath(const QMimeData* data) {
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return {};
    return urls.front().toLocalFile();
}

// A PFF file that is not one of the game's archives, which opens in a window
// of its own; "" for anything else.
QString DroppedArchive(const QMimeData* data) {
    const QString path = DroppedPath(data);
    return !path.isEmpty() && QFileInfo(path).isFile() &&
                   OpensInItsOwnWindow(QFile::encodeName(path).toStdString())
               ? path
               : QString();
}

// The game folder that dropped data names: a folder, or the folder of one of
// the game's archives; "" for anything else (other files, an archive that
// opens in a window of its own).
QString DroppedGameFolder(const QMimeData* data) {
    const QString path = DroppedPath(data);
    if (path.isEmpty() || !DroppedArchive(data).isEmpty())
        return {};
    const QFileInfo dropped(path);
    if (dropped.isDir())
        return dropped.absoluteFilePath();
    if (dropped.isFile() &&
        dropped.suffix().compare(QLatin1String("pff"), Qt::CaseInsensitive) == 0)
        return dropped.absolutePath();
    return {};
}

} // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedGameFolder(event->mimeData()).isEmpty() &&
        DroppedArchive(event->mimeData()).isEmpty())
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QString archive = DroppedArchive(event->mimeData());
    const QString folder = DroppedGameFolder(event->mimeData());
    if (folder.isEmpty() && archive.isEmpty())
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (!archive.isEmpty()) {
        QTimer::singleShot(0, this, [this, archive] { emit ArchiveDropped(archive); });
        return;
    }
    // The file manager waits until the drop is taken; the opening, and any
    // message it shows, come after.
    QTimer::singleShot(0, this,
                       [this, folder] { OpenGameFolder(QFile::encodeName(folder).toStdString()); });
}

void TForm1::Closefiles1Click() {
    // A reader that holds an archive without entries counts as closed here
    // but still keeps its file locked; close it as well.
    if (MainArchive->IsOpen())
        MainArchive->Close();
    if (TerrainArchive->IsOpen())
        TerrainArchive->Close();
    if (!HasEntries(*MainArchive)) {
        SetCaption(Label4, ClosedText);
        ShowReason(Label4, QString());
    }
    if (!HasEntries(*TerrainArchive)) {
        SetCaption(Label5, ClosedText);
        ShowReason(Label5, QString());
    }
    SetCaption(Label6, QString());
    ArchivesOpenedOrClosed();
}

// "&Exit" ends the run as closing the window does.
void TForm1::Closeallfiles1Click() {
    close();
}

void TForm1::BrowsePFFcontents1Click() {
    if (!frm_pffbrowser)
        return;
    frm_pffbrowser->MainArchive = MainArchive.get();
    frm_pffbrowser->TerrainArchive = TerrainArchive.get();
    frm_pffbrowser->show();
    frm_pffbrowser->raise();
    frm_pffbrowser->activateWindow();
}

void TForm1::Browselandscapes1Click() {
    if (!frm_chooseterrain)
        return;
    frm_chooseterrain->MainArchive = MainArchive.get();
    frm_chooseterrain->TerrainArchive = TerrainArchive.get();
    frm_chooseterrain->exec();
}

void TForm1::DeActivatemissions1Click() {
    if (!frm_missionmanager)
        return;
    frm_missionmanager->MainArchive = MainArchive.get();
    frm_missionmanager->TerrainArchive = TerrainArchive.get();
    frm_missionmanager->exec();
}

// Opens both archives; a status turns "OPEN" only for an archive with entries.
// The tool windows hear of it also when a table too large to hold ends it.
void TForm1::OpenArchives(const std::string& mainPath, const std::string& terrainPath) {
    try {
        OpenArchive(*MainArchive, mainPath, Label4);
        OpenArchive(*TerrainArchive, terrainPath, Label5);
    } catch (...) {
        ArchivesOpenedOrClosed();
        throw;
    }
    ArchivesOpenedOrClosed();
}

bool TForm1::ArchivesOpen() const {
    return HasEntries(*MainArchive) || HasEntries(*TerrainArchive);
}

// Another game folder can be chosen only while no archive is open.
void TForm1::ShowFindState() {
    const bool open = MainArchive && TerrainArchive && ArchivesOpen();
    FindSHXDirectory1->setEnabled(!open);
    FindSHXDirectory1->setToolTip(
        open ? QStringLiteral("Close the files first (General, Close files) to choose another "
                              "game folder")
             : QStringLiteral("Choose the game folder and open its archives"));
}

void TForm1::ArchivesOpenedOrClosed() {
    ShowFindState();
    emit ArchivesChanged();
}

// The status label shows the reason as its tooltip, also when a table too
// large to hold ends the command.
void TForm1::OpenArchive(tPFFFile& archive, const std::string& path, QLabel* status) {
    try {
        archive.Open(path);
    } catch (const EOutOfMemory&) {
        ShowReason(status, StatusReason(archive));
        throw;
    }
    if (HasEntries(archive))
        SetCaption(status, OpenText);
    ShowReason(status, StatusReason(archive));
}

// The reason follows the status's own text, which keeps its place and words.
void TForm1::ShowReason(QLabel* status, const QString& why) {
    status->setToolTip(why);
    QLabel* reason = status == Label4 ? MainReason1 : TerrainReason1;
    SetCaption(reason, why.isEmpty() ? QString() : QStringLiteral("\u2014 ") + why);
    reason->setToolTip(why);
}

// An archive without entries reads "CLOSED", so the folder the user picks must
// replace it rather than be ignored by a reader that still holds that file.
void TForm1::ReleaseArchivesWithoutEntries() {
    if (!HasEntries(*MainArchive))
        MainArchive->Close();
    if (!HasEntries(*TerrainArchive))
        TerrainArchive->Close();
}

} // namespace shx
