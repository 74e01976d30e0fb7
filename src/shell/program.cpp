#include "shell/program.h"

#include "browser/form_about_pffbrowser.h"
#include "browser/form_pffbrowser.h"
#include "missions/form_MissionManager.h"
#include "missions/form_missionviewer.h"
#include "missions/form_shxgamebinedit.h"
#include "platform/remembered_settings.h"
#include "shell/archive_windows.h"
#include "shell/form_main.h"
#include "shell/form_selshxdir.h"
#include "sound/form_PWFedit.h"
#include "terrain/form_selterrain.h"
#include "widgets/form_PCXPREVIEW.h"
#include "widgets/form_SelectXtractdir.h"
#include "widgets/form_TGAPREVIEW.h"
#include "widgets/form_jpgpreview.h"
#include "widgets/picture_preview.h"
#include "widgets/picture_windows.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QSettings>

#include <filesystem>
#include <system_error>

namespace shx {

template <typename Window> Window* WindowSet::Create(const char* name) {
    auto window = std::make_unique<Window>();
    window->setObjectName(QString::fromLatin1(name));
    Window* created = window.get();
    windows_.push_back(std::move(window));
    return created;
}

WindowSet::WindowSet() {
    mainForm_ = Create<TForm1>("Form1");
    mainForm_->frmSelectshxdir = Create<TfrmSelectshxdir>("frmSelectshxdir");
    mainForm_->frm_pffbrowser = Create<Tfrm_pffbrowser>("frm_pffbrowser");
    Create<TForm2>("Form2");
    mainForm_->frm_chooseterrain = Create<Tfrm_chooseterrain>("frm_chooseterrain");
    Tfrm_pffbrowser* browser = mainForm_->frm_pffbrowser;
    browser->frm_about_pffbrowser = Create<Tfrm_about_pffbrowser>("frm_about_pffbrowser");
    browser->frm_selectXtractdir = Create<Tfrm_selectXtractdir>("frm_selectXtractdir");
    auto* collection = Create<Tfrm_pwfedit>("frm_pwfedit");
    mainForm_->frm_missionmanager = Create<Tfrm_missionmanager>("frm_missionmanager");
    Create<Tfrm_shxgamebinedit>("frm_shxgamebinedit");
    auto* targa = Create<Tfrm_TGAPREVIEW>("frm_TGAPREVIEW");
    auto* pcx = Create<Tfrm_PCXPREVIEW>("frm_PCXPREVIEW");
    auto* jpeg = Create<Tfrm_JPGPREVIEW>("frm_JPGPREVIEW");
    pictures_ = std::make_unique<PictureWindows>();
    for (PicturePreviewWindow* base :
         {static_cast<PicturePreviewWindow*>(targa), static_cast<PicturePreviewWindow*>(pcx),
          static_cast<PicturePreviewWindow*>(jpeg)})
        pictures_->AddBase(*base);
    // Every browser, the game's and those of one archive each, opens its rows
    // in the same viewers and asks for folders in the same dialog.
    const auto equip = [this, browser, collection](Tfrm_pffbrowser& window) {
        window.frm_about_pffbrowser = browser->frm_about_pffbrowser;
        window.frm_selectXtractdir = browser->frm_selectXtractdir;
        window.RegisterViewer(EntryViewer::Sound, SoundPlayer());
        window.RegisterViewer(EntryViewer::SoundCollection, SoundCollectionViewer(*collection));
        window.RegisterViewer(EntryViewer::TargaPicture,
                              PictureViewer(*pictures_, PictureFormat::Targa));
        window.RegisterViewer(EntryViewer::PcxPicture,
                              PictureViewer(*pictures_, PictureFormat::Pcx));
        window.RegisterViewer(EntryViewer::JpegPicture,
                              PictureViewer(*pictures_, PictureFormat::Jpeg));
        if (&window == browser)
            return;
        // A window's own change, or its closing, leaves no picture window
        // naming an entry of its reader.
        QObject::connect(&window, &Tfrm_pffbrowser::ArchivesEdited, &window,
                         [pictures = pictures_.get()] { pictures->ForgetEntries(); });
        QObject::connect(&window, &QObject::destroyed, mainForm_,
                         [pictures = pictures_.get()] { pictures->ForgetEntries(); });
    };
    equip(*browser);
    archives_ = std::make_unique<ArchiveWindowSet>(equip);
    archives_->Serve(*browser);
    QObject::connect(mainForm_, &TForm1::ArchiveDropped, mainForm_, [this](const QString& path) {
        archives_->Open(QFile::encodeName(path).toStdString(), mainForm_);
    });
    QObject::connect(mainForm_, &TForm1::OpenArchiveAsked, mainForm_,
                     [this] { archives_->AskAndOpen(mainForm_); });
    QObject::connect(mainForm_, &TForm1::NewArchiveAsked, mainForm_,
                     [this] { archives_->AskAndCreate(mainForm_); });
    // An entry of the archives as they were is not the one of that index now.
    QObject::connect(mainForm_, &TForm1::ArchivesChanged, mainForm_,
                     [pictures = pictures_.get()] { pictures->ForgetEntries(); });
    mainForm_->frm_chooseterrain->frm_TGAPREVIEW = targa;
    // The sound viewer's exports ask for their folder in the extraction folder dialog.
    collection->frm_selectXtractdir = browser->frm_selectXtractdir;
    FollowTheArchives(*mainForm_, collection);
    for (QWidget* window : PlacedWindows())
        RestorePlace(*window);
}

// Every window but the picture viewers, which fit their picture each time.
std::vector<QWidget*> WindowSet::PlacedWindows() const {
    std::vector<QWidget*> placed;
    for (QWidget* window : Windows())
        if (!qobject_cast<PicturePreviewWindow*>(window))
            placed.push_back(window);
    return placed;
}

void FollowTheArchives(TForm1& mainForm, Tfrm_pwfedit* collectionViewer) {
    // The viewer lets go of its collection first; the chooser comes last,
    // since a colour map it cannot decode ends its listing with an error.
    if (collectionViewer)
        QObject::connect(&mainForm, &TForm1::ArchivesChanged, collectionViewer,
                         &Tfrm_pwfedit::FollowArchives);
    if (Tfrm_pffbrowser* browser = mainForm.frm_pffbrowser) {
        QObject::connect(&mainForm, &TForm1::ArchivesChanged, browser,
                         &Tfrm_pffbrowser::FollowArchives);
        // A change the browser makes reaches the other windows as the main
        // window's own news of the archives does.
        QObject::connect(browser, &Tfrm_pffbrowser::ArchivesEdited, &mainForm,
                         &TForm1::ArchivesChanged);
    }
    if (mainForm.frm_missionmanager)
        QObject::connect(&mainForm, &TForm1::ArchivesChanged, mainForm.frm_missionmanager,
                         &Tfrm_missionmanager::FollowArchives);
    if (mainForm.frm_chooseterrain)
        QObject::connect(&mainForm, &TForm1::ArchivesChanged, mainForm.frm_chooseterrain,
                         &Tfrm_chooseterrain::FollowArchives);
}

WindowSet::~WindowSet() {
    // The windows of one archive each go first, closing their files; then
    // the pictures opened beside the program's own viewers.
    archives_.reset();
    pictures_.reset();
    for (const QWidget* window : PlacedWindows())
        RememberPlace(*window);
    // A window that is still open keeps what it remembers as it closes.
    for (QWidget* window : Windows())
        window->hide();
    while (!windows_.empty())
        windows_.pop_back();
}

std::vector<QWidget*> WindowSet::Windows() const {
    std::vector<QWidget*> windows;
    for (const auto& window : windows_)
        windows.push_back(window.get());
    return windows;
}

std::optional<std::string> InformationRequested(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--")
            break;
        if (argument == "--version")
            return std::string("shxtools ") + SHX_VERSION + "\n";
        if (argument == "--help" || argument == "-h")
            return std::string(
                "Usage: shxtools [PATH]...\n"
                "Browses the PFF archives of Stormhold Vanguard in a window: extracts their\n"
                "files, plays their sounds, shows their pictures, lists the terrains and\n"
                "activates or deactivates missions.\n"
                "\n"
                "PATH is the game folder, or one of its two archives. Without it the archives\n"
                "are looked for in the current folder, then in the default install folder;\n"
                "\"Find SHVG Directory\" in the General menu picks another folder. Any other\n"
                "PFF file given opens in a content browser window of its own.\n"
                "\n"
                "  -h, --help     show this help and end\n"
                "      --version  show the version and end\n"
                "\n"
                "shxtool does the same from the command line.\n");
    }
    return std::nullopt;
}

std::string GameFolderFromArgument(const std::string& path) {
    std::error_code error;
    if (path.empty() || std::filesystem::is_directory(path, error))
        return path;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

StartFiles StartPaths(const std::vector<std::string>& arguments) {
    StartFiles paths;
    bool folderGiven = false;
    for (const std::string& argument : arguments) {
        if (argument == "--")
            continue;
        std::error_code error;
        if (OpensInItsOwnWindow(argument) ||
            (!IsGameArchiveName(argument) && std::filesystem::is_regular_file(argument, error)))
            paths.Archives.push_back(argument);
        else if (!folderGiven) {
            folderGiven = true;
            paths.GameFolder = GameFolderFromArgument(argument);
        }
    }
    return paths;
}

void StartWith(WindowSet& windows, const std::vector<std::string>& arguments) {
    const StartFiles paths = StartPaths(arguments);
    windows.MainForm()->StartFolder = paths.GameFolder;
    windows.MainForm()->show();
    for (const std::string& archive : paths.Archives)
        windows.Archives().Open(archive, windows.MainForm());
}

int RunProgram(const std::vector<std::string>& arguments) {
    // The run ends with the main window, even while a tool window is open.
    QApplication::setQuitOnLastWindowClosed(false);
    // In the desktop's place for settings: ~/.config/shxtools/shxtools.conf.
    SetRememberedSettings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                      QStringLiteral("shxtools"),
                                                      QStringLiteral("shxtools")));
    // A session without a desktop's icon theme (a bare window manager, a
    // virtual display) still finds the entries' type icons.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    WindowSet windows;
    QObject::connect(windows.MainForm(), &TForm1::Closed, qApp, &QCoreApplication::quit);
    StartWith(windows, arguments);
    return QApplication::exec();
}

ViewerOpener SoundCollectionViewer(Tfrm_pwfedit& window) {
    return [&window](const ViewedEntry& entry) {
        window.Archive = entry.Archive;
        window.PWFName = entry.Name;
        window.PWFIndex = entry.Index;
        window.exec();
    };
}

} // namespace shx
