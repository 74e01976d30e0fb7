/*
 * Builds the shared game folder inside its temporary directory. The main archive gets three
 * missions, a text entry and a two-sound collection, in table order, and is written to SHvg.PFF.
 * The terrain archive gets two terrain descriptors, one mission and a colour-map image, and is
 * written to TERRAINS.PFF.
 */
#include "game_fixtures.h"

#include "format_writers.h"

namespace shx::testing {

using namespace shx::fixtures;

GameFixture::GameFixture() {
    main.Add("M01.bms", BmsHeader("BMS!", "Red Dawn", GameTypeDM | GameTypeCTF));
    main.Add("M02.bms", BmsHeader("FwO?", "Night Watch", GameTypeCOOP));
    main.Add("ODD.bms", BmsHeader("XYZ", "Odd One", GameTypeSD));
    main.Add("README.TXT", "not a mission");
    main.Add("VOICE.PWF", PwfFile({{"HELLO", "RIFF"}, {"BYE", "RIFF!!"}}));
    main.WriteTo(MainPath());

    terrain.Add("ROCK.trn", TrnText({{"terrain_name", "Black Rock"},
                                     {"terrain_creator", "Ann Smith"},
                                     {"color_map", "rock01"}}));
    terrain.Add("T01.bms", BmsHeader("FwO", "Hill Fight"));
    terrain.Add(
        "SAND.TRN",
        TrnText({{"terrain_name", "Dunes"}, {"terrain_creator", "Bo"}, {"color_map", "sand"}}));
    terrain.Add("rock01.tga", "not decoded here");
    terrain.WriteTo(TerrainPath());
}

} // namespace shx::testing
