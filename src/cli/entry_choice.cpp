#include "cli/entry_choice.h"

#include "core/name_pattern.h"
#include "core/typed_name.h"
#include "platform/ansi_text.h"
#include "platform/bytes.h"

namespace shx::cli {

namespace {

// A typed glob compared with stored names: both in the archive's code page.
// Without wildcards it is a name, equal to a stored one in any letter case.
class Glob {
public:
    explicit Glob(const std::string& typed)
        : ansi_(Utf8ToAnsi(typed)), wildcard_(HasGlobCharacters(ansi_)),
          folded_(LowerAscii(ansi_)) {}

    bool Wildcard() const { return wildcard_; }
    bool Matches(const std::string& name) const {
        if (!wildcard_)
            return name.size() == folded_.size() && LowerAscii(name) == folded_;
        return GlobMatches(name, ansi_);
    }

private:
    std::string ansi_;
    bool wildcard_;
    std::string folded_;
};

// The indices the archive's own search finds for a mask, in table order; an
// index past the stored records stands for all of them.
template <typename Visit>
void SearchArchive(const tBASEPFFFile& archive, const std::string& typed, Visit visit) {
    PFFSearchRec rec;
    for (int found = archive.FindFirst(Utf8ToAnsi(typed), 0, rec); found == 0;
         found = archive.FindNext(rec))
        if (!visit(static_cast<uint32_t>(rec.Index)))
            return;
}

ChosenEntries ChooseByArchiveWildcards(const tBASEPFFFile& archive, const PatternOptions& options) {
    const uint32_t stored = archive.StoredCount();
    std::vector<bool> chosen(size_t{stored} + 1, false);
    bool restChosen = false;
    ChosenEntries result;
    for (const std::string& typed : options.patterns) {
        bool matched = false;
        SearchArchive(archive, typed, [&](uint32_t index) {
            matched = true;
            if (index > stored) { // and so every zero record after it
                restChosen = true;
                return false;
            }
            chosen[index] = true;
            return true;
        });
        if (!matched)
            result.unmatched.push_back(typed);
    }
    for (uint32_t j = 1; j <= stored; ++j)
        if (chosen[j])
            result.stored.push_back(j);
    if (restChosen && archive.FatCount > stored) {
        result.unstoredFirst = stored + 1;
        result.unstoredCount = archive.FatCount - stored;
    }
    return result;
}

} // namespace

ChosenEntries ChooseEntries(const tBASEPFFFile& archive, const PatternOptions& options) {
    const uint32_t stored = archive.StoredCount();
    ChosenEntries chosen;
    if (options.patterns.empty()) {
        chosen.stored.reserve(stored);
        for (uint32_t j = 1; j <= stored; ++j)
            chosen.stored.push_back(j);
        if (archive.FatCount > stored) {
            chosen.unstoredFirst = stored + 1;
            chosen.unstoredCount = archive.FatCount - stored;
        }
        return chosen;
    }
    if (options.archiveWildcards)
        return ChooseByArchiveWildcards(archive, options);
    std::vector<Glob> globs;
    for (const std::string& typed : options.patterns)
        globs.emplace_back(typed);
    std::vector<bool> matchedOnce(globs.size(), false);
    const auto matches = [&](const std::string& name) {
        bool any = false;
        for (size_t p = 0; p < globs.size(); ++p)
            if (globs[p].Matches(name)) {
                any = true;
                matchedOnce[p] = true;
            }
        return any;
    };
    for (uint32_t j = 1; j <= stored; ++j)
        if (matches(tBASEPFFFile::EntryName(archive.Fat[j].Name)))
            chosen.stored.push_back(j);
    // The records past the stored ones read as zero records, of an empty
    // name: one answer for all of them.
    if (archive.FatCount > stored && matches(std::string())) {
        chosen.unstoredFirst = stored + 1;
        chosen.unstoredCount = archive.FatCount - stored;
    }
    for (size_t p = 0; p < globs.size(); ++p)
        if (!matchedOnce[p])
            chosen.unmatched.push_back(options.patterns[p]);
    return chosen;
}

bool IsWildcardPattern(const std::string& typed, bool archiveWildcards) {
    return archiveWildcards ? typed.find_first_of("*?") != std::string::npos
                            : HasGlobCharacters(typed);
}

std::vector<uint32_t> ChooseNamed(const tBASEPFFFile& archive, const std::string& typed,
                                  bool archiveWildcards,
                                  const std::function<bool(const std::string& name)>& keep) {
    const uint32_t stored = archive.StoredCount();
    const bool wildcard = IsWildcardPattern(typed, archiveWildcards);
    const auto kept = [&](uint32_t j) {
        return !keep || keep(tBASEPFFFile::EntryName(archive.Fat[j].Name));
    };
    std::vector<uint32_t> chosen;
    if (archiveWildcards) {
        SearchArchive(archive, typed, [&](uint32_t j) {
            if (j > stored)
                return false;
            if (kept(j))
                chosen.push_back(j);
            return wildcard; // a name: its first entry only
        });
        return chosen;
    }
    if (!wildcard) {
        // A name: its first entry only, and that one when it may be chosen.
        if (const uint32_t j = EntryNamed(archive, Utf8ToAnsi(typed)); j != 0 && kept(j))
            chosen.push_back(j);
        return chosen;
    }
    const Glob glob(typed);
    for (uint32_t j = 1; j <= stored; ++j)
        if (glob.Matches(tBASEPFFFile::EntryName(archive.Fat[j].Name)) && kept(j))
            chosen.push_back(j);
    return chosen;
}

} // namespace shx::cli
