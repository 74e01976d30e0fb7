#include "cli/archive_opening.h"

#include "cli/cli_output.h"
#include "platform/errors.h"
#include "platform/game_paths.h"

namespace shx::cli {

namespace {

// The reason the reader gives for staying closed, as the command says it.
std::string WhyClosed(PFFOpenStatus status, const std::string& path) {
    switch (status) {
    case PFFOpenStatus::NotFound:
        return "cannot find archive: " + path;
    case PFFOpenStatus::InUse:
        return "archive is in use by another program: " + path;
    case PFFOpenStatus::NoPermission:
        return "no permission to read archive: " + path;
    default:
        return OpenStatusText(status).empty() ? "cannot open archive: " + path
                                              : OpenStatusText(status) + ": " + path;
    }
}

} // namespace

std::unique_ptr<tPFFFile> OpenArchive(const std::string& path) {
    auto reader = std::make_unique<tPFFFile>();
    try {
        reader->Open(path);
    } catch (const EOutOfMemory&) {
        throw CommandError(WhyClosed(PFFOpenStatus::TableTooLarge, path));
    }
    if (!reader->IsOpen())
        throw CommandError(WhyClosed(reader->LastOpenStatus(), path));
    return reader;
}

GameReaders OpenGameArchives(const std::string& folder) {
    const GameArchives paths = GameArchivesIn(folder);
    GameReaders readers;
    readers.mainPath = paths.MainArchive;
    readers.terrainPath = paths.TerrainArchive;
    readers.main = std::make_unique<tPFFFile>();
    readers.terrain = std::make_unique<tPFFFile>();
    // An archive the folder does not hold stays closed; any other reason
    // for not opening is an error.
    for (auto* reader : {&readers.main, &readers.terrain}) {
        const std::string& path = reader == &readers.main ? readers.mainPath : readers.terrainPath;
        try {
            (*reader)->Open(path);
        } catch (const EOutOfMemory&) {
            throw CommandError(WhyClosed(PFFOpenStatus::TableTooLarge, path));
        }
        const PFFOpenStatus status = (*reader)->LastOpenStatus();
        if (!(*reader)->IsOpen() && status != PFFOpenStatus::NotFound)
            throw CommandError(WhyClosed(status, path));
    }
    if (!readers.main->IsOpen() && !readers.terrain->IsOpen())
        throw CommandError(std::string("no ") + MainArchiveFileName + " or " +
                           TerrainArchiveFileName + " in " + folder);
    return readers;
}

} // namespace shx::cli
