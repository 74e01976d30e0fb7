// A small game folder built byte by byte: the main archive and the terrain
// archive with missions in several states, terrain descriptors and a sound
// collection. Tests read the entries' offsets back to check single bytes.
#pragma once

#include "writers.h"

#include <filesystem>
#include <string>

namespace shx::testing {

// Main archive "SHvg.PFF", in table order:
//   M01.bms  active    "Red Dawn"     DM, CTF
//   M02.bms  inactive  "Night Watch"  COOP
//   ODD.bms  marker "XYZ"  (unrecognised) "Odd One"
//   README.TXT  not a mission
//   VOICE.PWF   two sounds: HELLO (4 bytes), BYE (6 bytes)
// Terrain archive "TERRAINS.PFF":
//   ROCK.trn (Black Rock, Ann Smith, colour map rock01), T01.bms inactive
//   "Hill Fight" (no game types), SAND.TRN (Dunes, Bo, sand), rock01.tga
struct GameFixture {
    GameFixture();

    std::filesystem::path Folder() const { return dir.Path(); }
    std::filesystem::path MainPath() const { return dir.Path() / "SHvg.PFF"; }
    std::filesystem::path TerrainPath() const { return dir.Path() / "TERRAINS.PFF"; }

    fixtures::TempDir dir;
    fixtures::PffWriter main;
    fixtures::PffWriter terrain;
};

} // namespace shx::testing
