// shxtool extract: the entries whose names match any mask (the archive's own
// wildcard rules) into a folder, by the browser's extraction rules: each
// target is named by the entry's stored name and holds the bytes of the first
// entry of that name; names that are not plain file names are refused; every
// file is written whole or not at all, and an archive held open is never
// replaced.
#include "archive/unit_tPFFFile.h"
#include "cli/archive_opening.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/progress_bar.h"
#include "platform/ansi_text.h"
#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/file_output.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace shx::cli {

namespace {

// How many of the table's records the reader holds in Fat.
uint32_t StoredEntries(const tPFFFile& archive) {
    return archive.Fat.empty() ? 0
                               : std::min<uint32_t>(archive.FatCount,
                                                    static_cast<uint32_t>(archive.Fat.size() - 1));
}

// The records past those the file holds (a header may count millions more
// than a tiny file has) are all the same zero record: one choice answers for
// all of them, so the choice costs memory in proportion to the file.
struct Choice {
    std::vector<uint32_t> stored; // chosen stored entries, in table order
    uint32_t unstored = 0;        // how many of the zero records past them are chosen
};

// The entries to extract, in table order: those matching any mask as
// FindFirst/FindNext find them. Empty-space entries are not files and are
// never extracted. A mask that matches nothing is reported.
Choice ChooseEntries(const tPFFFile& archive, const std::vector<std::string>& masks,
                     bool& everyMaskMatched) {
    const uint32_t stored = StoredEntries(archive);
    std::vector<bool> chosen(size_t{stored} + 1, masks.empty());
    bool restChosen = masks.empty();
    everyMaskMatched = true;
    for (const std::string& mask : masks) {
        PFFSearchRec rec;
        bool matched = false;
        for (int found = archive.FindFirst(Utf8ToAnsi(mask), 0, rec); found == 0;
             found = archive.FindNext(rec)) {
            matched = true;
            const auto index = static_cast<uint32_t>(rec.Index);
            if (index > stored) { // and so every zero record after it
                restChosen = true;
                break;
            }
            chosen[index] = true;
        }
        if (!matched) {
            Complain("no entry matches " + mask);
            everyMaskMatched = false;
        }
    }
    Choice choice;
    for (uint32_t i = 1; i <= stored; ++i)
        if (chosen[i] && archive.Fat[i].Status != 1)
            choice.stored.push_back(i);
    if (restChosen)
        choice.unstored = archive.FatCount - stored;
    return choice;
}

// Index of the first entry of each name (ASCII case ignored): the entry that
// a lookup by name, and so the browser's extraction, takes.
class FirstOfName {
public:
    explicit FirstOfName(const tPFFFile& archive) {
        const uint32_t stored = StoredEntries(archive);
        firsts_.reserve(stored);
        for (uint32_t i = 1; i <= stored; ++i)
            firsts_.emplace(LowerAscii(tBASEPFFFile::EntryName(archive.Fat[i].Name)), i);
    }
    uint32_t operator()(const std::string& name) const { return firsts_.at(LowerAscii(name)); }

private:
    std::unordered_map<std::string, uint32_t> firsts_;
};

struct Tally {
    uint64_t files = 0;
    uint64_t bytes = 0;
    uint64_t refused = 0;
};

// Reads the archive through a window of 1 MiB: entries that lie one after
// another, as most do, are read many at a time instead of one read each.
class ArchiveWindow {
public:
    explicit ArchiveWindow(TStream& archive) : archive_(archive), buffer_(WindowSize) {}

    // Writes size bytes from offset of the archive into target; raises
    // EReadError when the archive ends first.
    void CopyTo(uint32_t offset, uint32_t size, TStream& target) {
        int64_t position = offset;
        int64_t left = size;
        while (left > 0) {
            if (position < start_ || position >= end_)
                Load(position);
            const auto n = static_cast<int32_t>(std::min(left, end_ - position));
            target.WriteBuffer(buffer_.data() + (position - start_), n);
            position += n;
            left -= n;
        }
    }

private:
    static constexpr int32_t WindowSize = 1 << 20;
    void Load(int64_t position) {
        const int32_t n = archive_.ReadAt(position, buffer_.data(), WindowSize);
        if (n <= 0)
            throw EReadError();
        start_ = position;
        end_ = position + n;
    }
    TStream& archive_;
    std::vector<char> buffer_;
    int64_t start_ = 0;
    int64_t end_ = 0;
};

void PrintSummary(const Tally& tally) {
    std::printf("%llu files, %llu bytes written, %llu names refused\n",
                static_cast<unsigned long long>(tally.files),
                static_cast<unsigned long long>(tally.bytes),
                static_cast<unsigned long long>(tally.refused));
    std::fflush(stdout);
}

void PrepareFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error))
        throw CommandError("cannot make the folder " + folder);
}

} // namespace

int RunExtract(const ExtractOptions& options) {
    const auto archive = OpenArchive(options.archive);
    PrepareFolder(options.folder);
    bool everyMaskMatched = true;
    const Choice choice = ChooseEntries(*archive, options.masks, everyMaskMatched);
    const std::vector<uint32_t>& entries = choice.stored;
    const FirstOfName firstOfName(*archive);

    Tally tally;
    ArchiveWindow window(*archive->ArchiveStream());
    ProgressBar progress(entries.size());
    std::unordered_set<std::string> written;
    try {
        for (size_t n = 0; n < entries.size(); ++n) {
            const std::string name = tBASEPFFFile::EntryName(archive->Fat[entries[n]].Name);
            progress.Update(n, NameText(name));
            if (!IsPlainFileName(name)) {
                progress.Finish();
                Complain("refused to write an entry whose name is not a plain file name: " +
                         NameText(name));
                ++tally.refused;
                continue;
            }
            if (!written.insert(name).second)
                continue; // the same target again, with the same first entry's bytes
            const uint32_t source = firstOfName(name);
            const tPFFfatEntry& entry = archive->Fat[source];
            WriteFileWhole(JoinPath(options.folder, NameText(name)), [&](TStream& file) {
                window.CopyTo(entry.DataOffset, entry.DataSize, file);
            });
            ++tally.files;
            tally.bytes += archive->Fat[source].DataSize;
        }
    } catch (const Exception&) {
        progress.Finish();
        PrintSummary(tally);
        throw;
    }
    progress.Finish();
    if (choice.unstored > 0) {
        // Zero records: their empty name is no file name.
        Complain("refused to write " + std::to_string(choice.unstored) +
                 " entries that the header counts past the end of the file");
        tally.refused += choice.unstored;
    }
    PrintSummary(tally);
    return everyMaskMatched && tally.refused == 0 ? ExitOk : ExitFailed;
}

} // namespace shx::cli
