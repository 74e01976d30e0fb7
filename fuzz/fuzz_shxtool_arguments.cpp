// shxtool's command line from fuzzed arguments: the input, split at its NUL
// bytes, is the argument list after the program's name. Each run is the
// program's own parsing and dispatch (RunShxtool), in a scratch folder that
// holds a small game (the main and the terrain archive), so that the commands
// find archives, missions, sounds and terrains to work on.
//
// Every run ends with 0, 1 or 2; the archives keep their bytes, except for the
// marker bytes of a mission that activate or deactivate rewrite; and no file
// is left in the folder but the archives, extracted entries and exported
// sounds under their own names (no partial or temporary file).
#include "fuzz_support.h"

#include "cli/shxtool_app.h"
#include "format_writers.h"
#include "writers.h"

#include <sanitizer/common_interface_defs.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

constexpr size_t MaxArguments = 24;

struct GameArchive {
    std::string fileName;
    PffWriter writer;
    std::string bytes;
};

struct Game {
    std::vector<GameArchive> archives;
    std::set<std::string> fileNames; // what extraction and the sound export may write
    // Where activate and deactivate may write: the marker bytes of each mission.
    std::vector<std::pair<std::string, uint32_t>> markers;
};

// The archives' entries: missions in both states and one with an unknown
// marker, a sound collection, terrain descriptors, and names that extraction
// must refuse or convert.
Game MakeGame() {
    Game game;
    PffWriter main;
    main.Add("M01.bms", BmsHeader("BMS", "Red Dawn", GameTypeDM | GameTypeCTF));
    main.Add("M02.bms", BmsHeader("FwO", "Night Watch", GameTypeCOOP));
    main.Add("ODD.bms", BmsHeader("XYZ", "Odd One", GameTypeSD));
    main.Add("README.TXT", "not a mission");
    main.Add("VOICE.PWF", PwfFile({{"HELLO", "RIFF"}, {"BYE", "RIFF!!"}, {"HELLO", "RIFF"}}));
    main.Add("../UP.TXT", "climbs");
    main.Add("CAF\xC9.TXT", "high byte");
    main.Add("EMPTY.DAT", "", 1);
    PffWriter terrain;
    terrain.Add("ROCK.trn", TrnText({{"terrain_name", "Black Rock"},
                                     {"terrain_creator", "Ann Smith"},
                                     {"color_map", "rock01"}}));
    terrain.Add("T01.bms", BmsHeader("FwO", "Hill Fight"));
    terrain.Add("rock01.tga", "not decoded here");
    for (auto& [fileName, writer] : {std::pair{"SHvg.PFF", main}, {"TERRAINS.PFF", terrain}}) {
        game.archives.push_back({fileName, writer, writer.Build()});
        for (size_t i = 0; i < writer.Entries().size(); ++i) {
            const std::string& name = writer.Entries()[i].name;
            game.fileNames.insert(name);
            if (name.ends_with(".bms"))
                game.markers.emplace_back(fileName, writer.DataOffsetOf(i));
        }
    }
    game.fileNames.insert("CAF\xC3\x89.TXT"); // the high byte's name as UTF-8
    return game;
}

struct Session {
    Game game = MakeGame();
    int realError = -1;
    int nothing = -1;
    int startFolder = -1; // where libFuzzer's own relative paths lead
    bool quiet = std::getenv("SHX_FUZZ_VERBOSE") == nullptr;
};

Session* TheSession = nullptr;

void WriteArchives(const Game& game) {
    for (const GameArchive& archive : game.archives)
        WriteFileBytes(shx::fuzz::ScratchFolder() / archive.fileName, archive.bytes);
}

// Only the first three bytes of a mission's data may differ.
bool OnlyMarkersDiffer(const Game& game, const GameArchive& archive, const std::string& now) {
    if (now.size() != archive.bytes.size())
        return false;
    for (size_t at = 0; at < now.size(); ++at) {
        if (now[at] == archive.bytes[at])
            continue;
        const bool marker =
            std::any_of(game.markers.begin(), game.markers.end(), [&](const auto& place) {
                return place.first == archive.fileName && at >= place.second &&
                       at < place.second + 3;
            });
        if (!marker)
            return false;
    }
    return true;
}

bool MayRewrite(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == "activate" || argument == "deactivate";
    });
}

// The archives as they were, or else checks that the run was allowed to change
// them and puts them back.
void CheckAndRestoreArchives(const std::vector<std::string>& arguments) {
    const Game& game = TheSession->game;
    for (const GameArchive& archive : game.archives) {
        const std::string now =
            shx::fuzz::ReadWholeFile(shx::fuzz::ScratchFolder() / archive.fileName);
        if (now == archive.bytes)
            continue;
        SHX_FUZZ_CHECK(MayRewrite(arguments));
        SHX_FUZZ_CHECK(OnlyMarkersDiffer(game, archive, now));
        WriteFileBytes(shx::fuzz::ScratchFolder() / archive.fileName, archive.bytes);
    }
}

bool IsArchive(const fs::path& path) {
    return path.parent_path() == shx::fuzz::ScratchFolder() &&
           (path.filename() == "SHvg.PFF" || path.filename() == "TERRAINS.PFF");
}

// Every file that a run left must be an entry or a sound under its own name;
// all of it goes again, so that each run starts from the same folder.
void CheckAndClearWrittenFiles() {
    std::error_code error;
    std::vector<fs::path> made;
    for (auto it = fs::recursive_directory_iterator(shx::fuzz::ScratchFolder(), error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        if (IsArchive(path))
            continue;
        if (it->is_regular_file()) {
            const std::string name = path.filename().string();
            SHX_FUZZ_CHECK(TheSession->game.fileNames.count(name) == 1 || name.ends_with(".wav"));
        }
        if (path.parent_path() == shx::fuzz::ScratchFolder())
            made.push_back(path);
    }
    for (const fs::path& path : made)
        fs::remove_all(path, error);
}

// Arguments that could name a place outside the scratch folder are not run:
// the commands take paths from their arguments (archives, game folders, the
// extraction and export folders), and a fuzzed run must never write to, or
// rewrite an archive in, the machine's real folders. Relative paths without
// "..", which stay inside the scratch folder (it holds no links), are kept.
bool MayReachOutside(const std::string& argument) {
    if (argument.find("..") != std::string::npos)
        return true;
    if (argument.starts_with('/') || argument.find("=/") != std::string::npos)
        return true;
    // An option with its value attached ("-o/tmp", "-o~"): no path in it at all.
    if (argument.starts_with('-') &&
        (argument.find('/') != std::string::npos || argument.find('~') != std::string::npos))
        return true;
    return argument.starts_with('~');
}

std::vector<std::string> SplitArguments(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.empty())
        return arguments;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\0', start), text.size());
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (text.back() == '\0')
        arguments.pop_back(); // a closing NUL ends the last argument, as in seeds
    return arguments;
}

int Run(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"shxtool"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    std::fflush(stderr);
    if (TheSession->quiet)
        ::dup2(TheSession->nothing, STDERR_FILENO);
    if (::chdir(shx::fuzz::ScratchFolder().c_str()) != 0)
        std::abort();
    const int status = shx::cli::RunShxtool(static_cast<int>(argv.size() - 1), argv.data());
    if (::fchdir(TheSession->startFolder) != 0)
        std::abort();
    std::fflush(stdout);
    std::fflush(stderr);
    if (TheSession->quiet)
        ::dup2(TheSession->realError, STDERR_FILENO);
    return status;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TheSession = new Session;
    const fs::path& folder = shx::fuzz::ScratchFolder();
    // The default game folder is looked for in the Wine prefix: keep it inside.
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("WINEPREFIX", (folder / "wine").c_str(), 1);
    TheSession->startFolder = ::open(".", O_RDONLY | O_DIRECTORY);
    if (TheSession->startFolder < 0)
        std::abort();
    WriteArchives(TheSession->game);
    // The commands' rows and complaints would drown the fuzzer's own report:
    // standard output goes nowhere, standard error only while a command runs;
    // the sanitizers report on the real standard error all the same.
    TheSession->nothing = ::open("/dev/null", O_WRONLY);
    TheSession->realError = ::dup(STDERR_FILENO);
    ::dup2(TheSession->nothing, STDOUT_FILENO);
    __sanitizer_set_report_fd(
        reinterpret_cast<void*>(static_cast<intptr_t>(TheSession->realError)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> arguments = SplitArguments(data, size);
    if (arguments.size() > MaxArguments ||
        std::any_of(arguments.begin(), arguments.end(), MayReachOutside))
        return -1; // not kept in the corpus
    const int status = Run(arguments);
    SHX_FUZZ_CHECK(status == 0 || status == 1 || status == 2);
    CheckAndRestoreArchives(arguments);
    CheckAndClearWrittenFiles();
    return 0;
}
