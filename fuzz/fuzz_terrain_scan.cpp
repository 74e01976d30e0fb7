// Scans a fuzzed terrain archive as the terrain chooser does: every "*.trn"
// entry becomes one descriptor, in table order, named by its entry.
#include "fuzz_support.h"

#include "archive/unit_tPFFFile.h"
#include "formats/unit_trnfile.h"
#include "platform/errors.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace shx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = shx::fuzz::WriteScratchFile("TERRAINS.PFF", bytes);
    tPFFFile terrains;
    try {
        terrains.Open(path);
    } catch (const EOutOfMemory&) {
        return 0;
    }
    if (terrains.FatCount > shx::fuzz::MaxWalkedRecords)
        return 0;

    std::vector<std::string> found;
    PFFSearchRec rec;
    for (int hit = terrains.FindFirst("*.trn", 0, rec); hit == 0; hit = terrains.FindNext(rec))
        found.push_back(rec.Name);

    TTRNcollection collection;
    collection.Scan(); // no archives set: nothing
    SHX_FUZZ_CHECK(collection.Items.empty());
    collection.MainArchive = &terrains;
    collection.TerrainArchive = &terrains;
    collection.Scan();
    collection.Scan(); // a second scan replaces the first
    SHX_FUZZ_CHECK(collection.Items.size() == found.size());
    for (size_t i = 0; i < found.size(); ++i)
        SHX_FUZZ_CHECK(collection.Items[i]->TerrainFile == found[i]);
    return 0;
}
