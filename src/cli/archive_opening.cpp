#include "cli/archive_opening.h"

#include "cli/cli_output.h"
#include "platform/game_paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace shx::cli {

namespace {

namespace fs = std::filesystem;

// Why the reader stayed closed on an existing file: it asks the file the same
// questions the reader's open asks.
std::string ReasonOpenFailed(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return "cannot open archive for reading and writing (" + std::string(std::strerror(errno)) +
               "): " + path;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (held)
        return "archive is in use by another program: " + path;
    return "not a PFF archive: " + path;
}

} // namespace

std::unique_ptr<tPFFFile> OpenArchive(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status))
        throw CommandError("cannot find archive: " + path);
    if (!fs::is_regular_file(status))
        throw CommandError("not a file: " + path);
    auto reader = std::make_unique<tPFFFile>();
    reader->Open(path);
    if (!reader->IsOpen())
        throw CommandError(ReasonOpenFailed(path));
    return reader;
}

GameArchives OpenGameArchives(const std::string& folder) {
    GameArchives archives;
    const std::string mainName = FindNameNoCase(folder, MainArchiveName);
    const std::string terrainName = FindNameNoCase(folder, TerrainArchiveName);
    if (mainName.empty() && terrainName.empty())
        throw CommandError(std::string("no ") + MainArchiveName + " or " + TerrainArchiveName +
                           " in " + folder);
    archives.mainPath =
        (fs::path(folder) / (mainName.empty() ? MainArchiveName : mainName)).string();
    archives.terrainPath =
        (fs::path(folder) / (terrainName.empty() ? TerrainArchiveName : terrainName)).string();
    archives.main =
        mainName.empty() ? std::make_unique<tPFFFile>() : OpenArchive(archives.mainPath);
    archives.terrain =
        terrainName.empty() ? std::make_unique<tPFFFile>() : OpenArchive(archives.terrainPath);
    return archives;
}

} // namespace shx::cli
