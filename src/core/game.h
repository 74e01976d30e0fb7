// The game as every front end sees it: its two archives, the labels their
// rows carry, and the reader a row's label names.
#pragma once

#include "archive/unit_tPFFFile.h"
#include "core/game_paths.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace shx {

// Which of the game's two archives a row comes from.
enum class ArchiveSource : uint8_t { Main = 0, Terrain = 1 };

inline constexpr const char* MainSourceLabel = "SHVG";
inline constexpr const char* TerrainSourceLabel = "TERRAINS";

// "SHVG" or "TERRAINS".
const char* SourceLabel(ArchiveSource source);
// The archive a label names; none for any other text.
std::optional<ArchiveSource> SourceOfLabel(std::string_view label);

// The label the rows of the archive file at path carry: "SHVG" for the main
// archive's file name, "TERRAINS" for the terrain archive's (ASCII case
// ignored), else the file name without its extension in upper case.
std::string SourceLabelForFile(const std::string& path);

// The game's two readers, borrowed from whoever owns them; either may be null.
struct GameReaders {
    tPFFFile* Main = nullptr;
    tPFFFile* Terrain = nullptr;

    tPFFFile* Reader(ArchiveSource source) const {
        return source == ArchiveSource::Main ? Main : Terrain;
    }
    // The reader of a row's label; null for a label of neither archive.
    tPFFFile* ReaderOfLabel(std::string_view label) const;
};

// How an archive is opened: ReadWrite holds it exclusively (missions may be
// rewritten); Read shares it with other readers and refuses every write; Walk
// opens as Read does but leaves the table in the file, for a PffTableWalk.
enum class ArchiveAccess : uint8_t { ReadWrite, Read, Walk };

// Opens reader on path and tells how that went (the reader's LastOpenStatus).
// A header that asks for a table too large to hold leaves the reader closed
// with TableTooLarge instead of raising.
PFFOpenStatus OpenGameArchive(tPFFFile& reader, const std::string& path,
                              ArchiveAccess access = ArchiveAccess::ReadWrite);

// Why the archive at path is not open (or, opened read-only, may not be
// changed), as the front ends say it: "cannot find archive: PATH", "archive
// is in use by another program: PATH", "no permission to read archive: PATH",
// "no permission to change archive: PATH", else the status text and the path.
std::string WhyArchiveNotOpen(PFFOpenStatus status, const std::string& path);

// Both archives of a game, opened and owned.
struct OpenedGame {
    GameArchives Paths;
    std::unique_ptr<tPFFFile> Main = std::make_unique<tPFFFile>();
    std::unique_ptr<tPFFFile> Terrain = std::make_unique<tPFFFile>();
    PFFOpenStatus MainStatus = PFFOpenStatus::NotOpened;
    PFFOpenStatus TerrainStatus = PFFOpenStatus::NotOpened;

    GameReaders Readers() const { return {Main.get(), Terrain.get()}; }
};

// Opens the archives at paths (an empty path leaves its reader unopened).
OpenedGame OpenGame(const GameArchives& paths, ArchiveAccess access = ArchiveAccess::ReadWrite);

} // namespace shx
