// shxtool missions: every ".bms" entry of both archives, as the mission
// manager finds them, with its header's name, game types and state.
#include "browser/entry_listing.h"
#include "cli/archive_opening.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/game_folder.h"
#include "formats/unit_bmsfile.h"
#include "platform/ansi_text.h"
#include "platform/game_paths.h"

namespace shx::cli {

namespace {

struct MissionRow {
    std::string file;
    std::string name;
    std::string gameTypes;
    bool active = false;
    const char* archive = "";
};

void CollectMissions(tPFFFile& reader, const char* label, std::vector<MissionRow>& rows) {
    PFFSearchRec rec;
    for (int found = reader.FindFirst("*.bms", 0, rec); found == 0; found = reader.FindNext(rec)) {
        auto stream = tFilePartStream::CreateForEntry(&reader, rec.Name, 0);
        tBMSFILE header;
        header.ReadHeader(*stream);
        rows.push_back({NameText(rec.Name), NameText(header.MissionName), header.GameTypeText(),
                        !header.Deactivated, label});
    }
}

const char* StateText(bool active) {
    return active ? "active" : "inactive";
}

} // namespace

int RunMissions(const MissionsOptions& options) {
    const GameReaders archives = OpenGameArchives(ChooseGameFolder(options.gameFolder));
    std::vector<MissionRow> rows;
    CollectMissions(*archives.main, MainSourceLabel, rows);
    CollectMissions(*archives.terrain, TerrainSourceLabel, rows);

    if (options.json) {
        nlohmann::json document = nlohmann::json::array();
        for (const MissionRow& row : rows)
            document.push_back({{"file", row.file},
                                {"name", row.name},
                                {"gametypes", row.gameTypes},
                                {"state", StateText(row.active)},
                                {"archive", row.archive}});
        WriteJson(document);
        return ExitOk;
    }
    RowWriter out;
    for (const MissionRow& row : rows) {
        out.Text(row.file).Text(row.name).Text(row.gameTypes).Text(StateText(row.active));
        out.Text(row.archive).EndRow();
    }
    return ExitOk;
}

} // namespace shx::cli
