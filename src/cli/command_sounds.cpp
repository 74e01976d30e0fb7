// shxtool sounds: the sounds of a PWF collection entry, as the sound viewer
// lists them (name, size, offset), and their export as WAVE files.
#include "cli/archive_opening.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "formats/unit_PWFfile.h"
#include "platform/ansi_text.h"

namespace shx::cli {

int RunSounds(const SoundsOptions& options) {
    auto archive = OpenArchive(options.archive);
    const std::string entry = Utf8ToAnsi(options.entry);
    if (archive->IndexOf(entry) <= 0)
        throw CommandError("no entry " + options.entry + " in " + options.archive);
    auto stream = tFilePartStream::CreateForEntry(archive.get(), entry, 0);
    auto collection = tPWFFile::Create(*stream);
    if (!collection)
        throw CommandError("not a valid PWF sound collection: " + options.entry);

    if (options.exportFolder)
        throw CommandError("sounds --export is not available yet");

    if (options.json) {
        nlohmann::json document = nlohmann::json::array();
        for (uint32_t n = 1; n <= collection->FatCount; ++n) {
            const tPWFfatEntry& sound = collection->Fat[n];
            document.push_back({{"name", NameText(tPWFFile::SoundName(sound))},
                                {"size", sound.DataSize},
                                {"offset", sound.DataOffset}});
        }
        WriteJson(document);
        return ExitOk;
    }
    RowWriter out;
    for (uint32_t n = 1; n <= collection->FatCount; ++n) {
        const tPWFfatEntry& sound = collection->Fat[n];
        out.Text(NameText(tPWFFile::SoundName(sound))).Number(sound.DataSize);
        out.Number(sound.DataOffset).EndRow();
    }
    return ExitOk;
}

} // namespace shx::cli
