// shxtool activate / deactivate: the mission manager's marker rewrite for
// each named mission, in the archive that holds it (the main archive first).
// A mission already in the asked state is not written at all.
#include "browser/entry_listing.h"
#include "cli/archive_opening.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/game_folder.h"
#include "formats/unit_bmsfile.h"
#include "platform/ansi_text.h"
#include "platform/bytes.h"
#include "platform/game_paths.h"

#include <cstring>

namespace shx::cli {

namespace {

// Only what the mission manager lists can be moved: entries matching "*.bms"
// under the archive's own wildcard rules.
bool IsMissionName(const std::string& name) {
    static const std::string mask = LowerAscii(tBASEPFFFile::NormalizeName("*.bms"));
    return tBASEPFFFile::MaskMatches(LowerAscii(tBASEPFFFile::NormalizeName(name)), mask);
}

struct Holder {
    tPFFFile* reader = nullptr;
    const char* label = "";
    const std::string* path = nullptr;
    std::string storedName;
};

bool FindIn(tPFFFile& reader, const std::string& name, Holder& holder) {
    const int index = reader.IndexOf(name);
    if (index <= 0)
        return false;
    uint32_t status = 0, offset = 0, size = 0, attributes = 0, gameAttr = 0;
    std::string stored;
    reader.GetEntry(static_cast<uint32_t>(index), status, offset, size, attributes, gameAttr,
                    stored);
    if (!IsMissionName(stored))
        return false;
    holder.reader = &reader;
    holder.storedName = stored;
    return true;
}

enum class Marker { Active, Inactive, Unknown };

Marker ReadMarker(TStream& stream) {
    tBMSFILE header;
    header.ReadHeader(stream);
    if (std::memcmp(header.Marker, "BMS", 3) == 0)
        return Marker::Active;
    if (std::memcmp(header.Marker, "FwO", 3) == 0)
        return Marker::Inactive;
    return Marker::Unknown;
}

// One name; false (and the reason on standard error) when it failed.
bool Rewrite(GameReaders& archives, const std::string& name, bool activate) {
    const std::string ansiName = Utf8ToAnsi(name);
    Holder holder;
    if (FindIn(*archives.main, ansiName, holder)) {
        holder.label = MainSourceLabel;
        holder.path = &archives.mainPath;
    } else if (FindIn(*archives.terrain, ansiName, holder)) {
        holder.label = TerrainSourceLabel;
        holder.path = &archives.terrainPath;
    } else {
        Complain(name + ": no such mission in " + MainArchiveFileName + " or " +
                 TerrainArchiveFileName);
        return false;
    }
    const std::string shownName = NameText(holder.storedName);
    auto stream = tFilePartStream::CreateForEntry(holder.reader, holder.storedName, 2);
    const Marker marker = ReadMarker(*stream);
    if (marker == Marker::Unknown) {
        Complain(shownName + ": unrecognised mission marker, left unchanged (" + holder.label +
                 ")");
        return false;
    }
    if ((marker == Marker::Active) == activate) {
        std::printf("%s\talready %s\t%s\n", shownName.c_str(), activate ? "active" : "inactive",
                    holder.label);
        return true;
    }
    tBMSFILE header;
    const bool written = activate ? header.Activate(*stream) : header.Deactivate(*stream);
    if (!written) {
        Complain(shownName + ": the archive refused the write: " + *holder.path);
        return false;
    }
    std::printf("%s\t%s\t%s\n", shownName.c_str(), activate ? "activated" : "deactivated",
                holder.label);
    return true;
}

} // namespace

int RunActivate(const ActivateOptions& options) {
    const FolderAndNames split = SplitFolderArgument(options.arguments);
    if (split.names.empty())
        throw UsageError("no mission named");
    GameReaders archives = OpenGameArchives(ChooseGameFolder(split.folder));
    bool allDone = true;
    for (const std::string& name : split.names)
        allDone = Rewrite(archives, name, options.activate) && allDone;
    std::fflush(stdout);
    return allDone ? ExitOk : ExitFailed;
}

} // namespace shx::cli
