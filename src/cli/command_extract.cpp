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
#include "cli/command_options.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/overwrite_question.h"
#include "cli/progress_bar.h"
#include "core/entry_copy.h"
#include "core/extraction.h"
#include "core/write_failure.h"
#include "platform/errors.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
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
    if (const std::string reason = MakeFolders(folder); !reason.empty())
        throw CommandError("cannot make the folder " + folder + ": " + reason);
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
    const auto toStandardOutput = [](const char* data, size_t size) {
        if (std::fwrite(data, 1, size, stdout) != size)
            throw CommandError("cannot write to standard output");
    };
    uint64_t failed = 0, written = 0;
    for (const EntryRef& entry : choice.entries) {
        const EntryCopy copy = EntryCopyOf(archive, entry.Index);
        if (copy == EntryCopy::NoFile)
            continue; // empty space and zero records hold no file
        const tPFFfatEntry& record = archive.Fat[entry.Index];
        const std::string name = tBASEPFFFile::EntryName(record.Name);
        if (copy == EntryCopy::PastTheEnd) {
            Complain(NameText(name) + ": " + PastTheEndReason());
            ++failed;
            continue;
        }
        if (verbosity == Verbosity::Verbose)
            Complain(NameText(name) + " (" + Counted(record.DataSize, "byte", "bytes") + ")");
        CopyEntryBytes(archive, entry.Index, toStandardOutput);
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
    hooks.BytesPassed = [&](uint64_t done, uint64_t total) { progress.UpdateBytes(done, total); };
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

namespace {

CommandRun AddExtractOptions(CLI::App& command) {
    struct Line {
        ExtractOptions options;
        bool noClobber = false;
        bool force = false;
    };
    auto line = std::make_shared<Line>();
    command.add_option("ARCHIVE", line->options.archive, "The PFF archive")->required();
    AddPatterns(command, line->options.patterns, "PATTERN", "Entries to extract", false);
    command.add_option("-o,--output", line->options.folder, "Folder to write into")
        ->capture_default_str();
    auto* noClobber = command.add_flag("-n,--no-clobber", line->noClobber,
                                       "Keep every file that is already there, and say so");
    command
        .add_flag("-f,--force", line->force,
                  "Replace every file that is already there without asking (without -n or "
                  "-f a terminal is asked; otherwise files are replaced)")
        ->excludes(noClobber);
    command.add_flag("-p,--to-stdout", line->options.toStandardOutput,
                     "Write the entries' bytes to standard output, one after another, and "
                     "nothing else there");
    return [line](Verbosity verbosity) {
        line->options.verbosity = verbosity;
        line->options.overwrite = line->noClobber ? Overwrite::Never
                                  : line->force   ? Overwrite::Always
                                                  : Overwrite::AskOnATerminal;
        return RunExtract(line->options);
    };
}

CommandRun AddCatOptions(CLI::App& command) {
    auto options = std::make_shared<ExtractOptions>();
    command.add_option("ARCHIVE", options->archive, "The PFF archive")->required();
    AddPatterns(command, options->patterns, "NAME", "Entries to write", true);
    return [options](Verbosity verbosity) {
        options->verbosity = verbosity;
        return RunCat(*options);
    };
}

} // namespace

extern const CommandRow ExtractCommand{
    "extract",
    "Write the entries that match any PATTERN (none: every entry) into a folder, or to standard "
    "output.",
    AddExtractOptions};

extern const CommandRow CatCommand{
    "cat",
    "Write the bytes of the entries that match any NAME to standard output, in table order (as "
    "extract -p).",
    AddCatOptions};

} // namespace shx::cli
