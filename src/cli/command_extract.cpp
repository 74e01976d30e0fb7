// shxtool extract and cat: the entries that the patterns choose, written by
// the core's extraction into a folder (each chosen entry from its own record,
// names that are not plain file names refused, every file whole or not at
// all, the later of two entries naming one file winning, an archive held open
// never replaced), or their bytes to standard output. A failed entry is
// named with the reason the windows give too (WriteFailureReason) and the
// run goes on; the exit status tells of it.
#include "archive/unit_tPFFFile.h"
#include "cli/archive_opening.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/overwrite_question.h"
#include "cli/progress_bar.h"
#include "core/extraction.h"
#include "core/write_failure.h"
#include "platform/errors.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace shx::cli {

namespace {

// The chosen entries in table order: one for each chosen stored record, then
// one run for the records past them. Those (a header may count millions more
// than a tiny file has) are all the same zero record, so one choice answers
// for all of them and the choice costs memory in proportion to the file.
struct Choice {
    std::vector<EntryRef> entries;
    bool endsWithUnstoredRun = false;
    bool everyPatternMatched = true;
};

Choice Choose(const tPFFFile& archive, const PatternOptions& patterns) {
    const ChosenEntries chosen = ChooseEntries(archive, patterns);
    for (const std::string& pattern : chosen.unmatched)
        Complain("no entry matches " + pattern);
    Choice choice;
    choice.everyPatternMatched = chosen.unmatched.empty();
    choice.entries.reserve(chosen.stored.size() + 1);
    for (const uint32_t index : chosen.stored)
        choice.entries.push_back({&archive, index, 1});
    if (chosen.unstoredCount > 0) {
        choice.entries.push_back({&archive, chosen.unstoredFirst, chosen.unstoredCount});
        choice.endsWithUnstoredRun = true;
    }
    return choice;
}

// Tells of each stored entry's outcome as the run passes it, so that what is
// said comes in table order: refusals and kept files on standard error, the
// files written on standard output when verbose.
class OutcomeReporter {
public:
    OutcomeReporter(const ExtractionReport& report, size_t storedChoices, ProgressBar& progress,
                    Verbosity verbosity)
        : report_(report), storedChoices_(storedChoices), progress_(progress),
          verbosity_(verbosity) {}

    // Tells of those before the entry at position end of the chosen ones.
    void Before(size_t end) {
        for (end = std::min(end, storedChoices_); next_ < end; ++next_) {
            const ExtractedEntry& entry = report_.Entries[next_];
            if (entry.Outcome == ExtractionOutcome::Refused) {
                progress_.Finish();
                Complain("refused to write an entry whose name is not a plain file name: " +
                         NameText(entry.Name));
                ++refused_;
            } else if (entry.Outcome == ExtractionOutcome::Written &&
                       verbosity_ == Verbosity::Verbose) {
                progress_.Finish();
                RowWriter out;
                out.Text(entry.Path).EndRow();
            }
        }
    }
    uint64_t Refused() const { return refused_; }

private:
    const ExtractionReport& report_;
    size_t storedChoices_;
    ProgressBar& progress_;
    Verbosity verbosity_;
    size_t next_ = 0;
    uint64_t refused_ = 0;
};

void PrintSummary(const ExtractionReport& report, uint64_t refused) {
    std::printf("%llu files, %llu bytes written, %llu names refused\n",
                static_cast<unsigned long long>(report.Files),
                static_cast<unsigned long long>(report.Bytes),
                static_cast<unsigned long long>(refused));
    std::fflush(stdout);
}

void PrepareFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error))
        throw CommandError("cannot make the folder " + folder);
}

void TellFailures(uint64_t failed, size_t chosen) {
    if (failed > 0)
        Complain(std::to_string(failed) + " of " + Counted(chosen, "entry", "entries") +
                 " could not be written");
}

// Each chosen entry's bytes, one after another, to standard output; nothing
// else goes there. An entry that the file does not hold whole writes nothing
// at all, so that no part of it can pass for the whole.
int WriteToStandardOutput(const tPFFFile& archive, const Choice& choice, Verbosity verbosity) {
    TStream& file = *archive.ArchiveStream();
    const uint64_t fileSize = static_cast<uint64_t>(file.Size());
    std::vector<char> buffer(1 << 20);
    uint64_t failed = 0, written = 0;
    for (const EntryRef& entry : choice.entries) {
        if (entry.Index > archive.StoredCount())
            continue; // zero records: no bytes
        const tPFFfatEntry& record = archive.Fat[entry.Index];
        const std::string name = tBASEPFFFile::EntryName(record.Name);
        if (IsEmptySpace(record))
            continue; // empty space holds no file
        if (uint64_t{record.DataOffset} + record.DataSize > fileSize) {
            Complain(NameText(name) + ": " + PastTheEndReason());
            ++failed;
            continue;
        }
        if (verbosity == Verbosity::Verbose)
            Complain(NameText(name) + " (" + Counted(record.DataSize, "byte", "bytes") + ")");
        uint64_t position = record.DataOffset;
        uint64_t left = record.DataSize;
        while (left > 0) {
            const auto n = static_cast<int32_t>(std::min<uint64_t>(left, buffer.size()));
            if (file.ReadAt(static_cast<int64_t>(position), buffer.data(), n) != n)
                throw EReadError();
            if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), stdout) !=
                static_cast<size_t>(n))
                throw CommandError("cannot write to standard output");
            position += static_cast<uint64_t>(n);
            left -= static_cast<uint64_t>(n);
        }
        ++written;
    }
    if (std::fflush(stdout) != 0)
        throw CommandError("cannot write to standard output");
    if (failed > 0)
        Complain(std::to_string(failed) + " of " + Counted(failed + written, "entry", "entries") +
                 " could not be written");
    return choice.everyPatternMatched && failed == 0 ? ExitOk : ExitFailed;
}

} // namespace

int RunExtract(const ExtractOptions& options) {
    const auto archive = OpenArchive(options.archive);
    if (options.toStandardOutput)
        return WriteToStandardOutput(*archive, Choose(*archive, options.patterns),
                                     options.verbosity);
    PrepareFolder(options.folder);
    const Choice choice = Choose(*archive, options.patterns);
    const size_t storedChoices = choice.entries.size() - (choice.endsWithUnstoredRun ? 1 : 0);

    ExtractionReport report;
    ProgressBar progress(storedChoices, options.verbosity != Verbosity::Quiet);
    OutcomeReporter outcomes(report, storedChoices, progress, options.verbosity);
    OverwriteQuestion overwrite(options.overwrite, options.folder, options.verbosity,
                                [&] { progress.Finish(); });
    ExtractionHooks hooks;
    hooks.Progress = [&](size_t done, size_t, const ExtractedEntry& next) {
        outcomes.Before(done);
        progress.Update(done, ShownName(next.Name));
        return true;
    };
    hooks.OnFailure = [&](const ExtractedEntry& failed) {
        progress.Finish();
        Complain(NameText(failed.Name) + ": " + failed.Reason);
        return true;
    };
    // Replacing is what the core does anyway: only keeping or asking needs
    // a look at each file first.
    if (overwrite.MayKeep())
        hooks.OnExisting = [&](ExtractedEntry& next) { return overwrite(next); };
    ExtractEntries(choice.entries, options.folder, report, hooks);
    progress.Finish();
    outcomes.Before(storedChoices);
    uint64_t refused = outcomes.Refused();
    if (choice.endsWithUnstoredRun) {
        // Zero records: their empty name is no file name.
        const uint32_t count = choice.entries.back().Count;
        Complain("refused to write " + std::to_string(count) +
                 " entries that the header counts past the end of the file");
        refused += count;
    }
    TellFailures(report.Failed, storedChoices);
    if (options.verbosity != Verbosity::Quiet)
        PrintSummary(report, refused);
    return choice.everyPatternMatched && refused == 0 && report.Failed == 0 ? ExitOk : ExitFailed;
}

int RunCat(const ExtractOptions& options) {
    ExtractOptions toOutput = options;
    toOutput.toStandardOutput = true;
    return RunExtract(toOutput);
}

} // namespace shx::cli
