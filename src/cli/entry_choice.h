// Which entries the patterns typed on the command line choose. By default a
// pattern is a shell-style glob over the whole name, ASCII case ignored
// ("*.wav", "snd0[0-4]?.wav"); with --archive-wildcards it follows the
// archive's own 8.3 rules, as the game's searches do ("*.wav" there means
// "*.wav?..." in the padded form).
#pragma once

#include "archive/unit_tPFFFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shx::cli {

struct PatternOptions {
    std::vector<std::string> patterns; // as typed (UTF-8)
    bool archiveWildcards = false;
};

// The entries chosen, in table order: stored records one by one, and the
// records that the header counts past them (all alike: zero records) as one
// run, chosen all or none.
struct ChosenEntries {
    std::vector<uint32_t> stored;
    uint32_t unstoredFirst = 0;
    uint32_t unstoredCount = 0;
    std::vector<std::string> unmatched; // patterns that chose nothing
};

// Every entry that any pattern matches; without patterns every entry.
ChosenEntries ChooseEntries(const tBASEPFFFile& archive, const PatternOptions& options);

// Where a typed name means one entry: a pattern without wildcards chooses the
// entry that the name means (EntryNamed: the first of that name, ASCII case
// ignored, empty space too), a pattern with wildcards
// every entry it matches, as ChooseEntries does. Only stored entries count;
// keep says which entries may be chosen at all (missions).
std::vector<uint32_t>
ChooseNamed(const tBASEPFFFile& archive, const std::string& pattern, bool archiveWildcards,
            const std::function<bool(const std::string& name)>& keep = nullptr);

// Whether a typed pattern holds wildcards under the chosen rules.
bool IsWildcardPattern(const std::string& typed, bool archiveWildcards);

} // namespace shx::cli
