// shxtool terrains: the terrain chooser's rows, one per ".trn" descriptor of
// the terrain archive: descriptor file, terrain name, designer, colour map.
// Only the terrain archive is opened: the main archive may be busy.
#include "cli/archive_opening.h"
#include "cli/cli_output.h"
#include "cli/command_options.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/game_folder.h"
#include "formats/unit_trnfile.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace shx::cli {

int RunTerrains(const TerrainsOptions& options) {
    const OpenedGame game = OpenTerrainArchive(ChooseGameFolder(options.gameFolder));
    TTRNcollection terrains;
    terrains.MainArchive = game.Main.get(); // closed: the scan reads only the terrain archive
    terrains.TerrainArchive = game.Terrain.get();
    terrains.Scan();

    if (options.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& terrain : terrains.Items)
            list.push_back({{"file", NameText(terrain->TerrainFile)},
                            {"name", NameText(terrain->TerrainName)},
                            {"designer", NameText(terrain->TerrainCreator)},
                            {"colour_map", NameText(terrain->ColorMap + ".tga")}});
        WriteJson(JsonDocument({{"terrains", list}}));
        return ExitOk;
    }
    RowWriter out;
    if (options.verbosity == Verbosity::Verbose)
        out.Text("FILE").Text("TERRAIN").Text("DESIGNER").Text("COLOUR MAP").EndRow();
    for (const auto& terrain : terrains.Items) {
        out.Text(NameText(terrain->TerrainFile));
        if (options.verbosity != Verbosity::Quiet) {
            out.Text(NameText(terrain->TerrainName)).Text(NameText(terrain->TerrainCreator));
            out.Text(NameText(terrain->ColorMap + ".tga"));
        }
        out.EndRow();
    }
    return ExitOk;
}

extern const CommandRow TerrainsCommand{
    "terrains",
    "List the terrains of the terrain archive: terrain file, name, designer and colour "
    "map.",
    [](CLI::App& command) { return AddGameListingOptions(command, &RunTerrains); }};

} // namespace shx::cli
