// Terrain descriptors (".trn" entries of the terrain archive): one "key value"
// per line, naming the terrain, its designer and the files that make it up.
#pragma once

#include "archive/unit_tPFFFile.h"
#include "platform/streams.h"

#include <memory>
#include <string>
#include <vector>

namespace shx {

class TTRNfile {
public:
    // Reads the text from the stream's position to its end (a NUL ends it
    // early), splits it at CR, LF and CR LF into Lines and fills the fields of
    // the keys it finds. Any text is accepted; TerrainFile is left alone.
    void Parse(TStream& stream);

    std::string TerrainFile; // the entry the descriptor came from
    std::string TerrainName;
    std::string TerrainCreator;
    std::string ColorMap; // entry name of the colour-map picture, without ".tga"
    std::string ElevMap;
    std::string DetailMap;
    std::string DetailColor;
    std::string DetailElev;
    std::string CharData;
    std::string SkyMap;
    std::string SkyPalette;
    std::string SkyHeight;
    std::string Horizon;
    std::string WaterMap;
    std::string WaterHeight;
    std::string Filter;
    std::string Gamma;
    std::string Saturation;
    std::string SunSlope;
    std::vector<std::string> Lines;
};

class TTRNcollection {
public:
    // Rebuilds Items from the "*.trn" entries of TerrainArchive, in table
    // order. Leaves Items empty unless both archives are set. An error opening
    // or reading an entry reaches the caller; Items keeps what came before it.
    void Scan();

    tPFFFile* MainArchive = nullptr;    // borrowed
    tPFFFile* TerrainArchive = nullptr; // borrowed
    std::vector<std::unique_ptr<TTRNfile>> Items;
};

} // namespace shx
