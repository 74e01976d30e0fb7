// shxtool list: the content browser's rows of one archive, in table order,
// with its seven columns and their text forms; patterns choose which.
#include "archive/unit_tPFFFile.h"
#include "cli/archive_opening.h"
#include "cli/cli_output.h"
#include "cli/command_options.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "core/entry_listing.h"

#include <CLI/CLI.hpp>

#include <cstring>
#include <memory>

namespace shx::cli {

namespace {

// Every record as the file holds it, a piece at a time: zero records wait
// until a record follows them, and those that end the table (with the ones
// the header counts past the file) stand as one row that many times, as in
// the browser.
template <typename Write> void ForEachTableRow(const tPFFFile& archive, Write write) {
    static const tPFFfatEntry zero{};
    PffTableWalk walk(archive);
    uint32_t zeros = 0;
    for (auto piece = walk.Next(); !piece.empty(); piece = walk.Next())
        for (const tPFFfatEntry& entry : piece) {
            if (std::memcmp(&entry, &zero, sizeof zero) == 0) {
                ++zeros;
                continue;
            }
            for (; zeros > 0; --zeros)
                write(zero, 1);
            write(entry, 1);
        }
    zeros += archive.FatCount - walk.Stored();
    if (zeros > 0)
        write(zero, zeros);
}

// Each row's record as the browser's listing shows it, with how many times it
// stands in a row, without holding them all: the chosen records one by one,
// then the run of zero records as one row that many times. Without patterns
// the table is walked from the file. False when a pattern chose nothing (it
// is reported).
template <typename Write>
bool ForEachRow(const tPFFFile& archive, const ListOptions& options, Write write) {
    static const tPFFfatEntry zero{};
    if (options.patterns.patterns.empty()) {
        ForEachTableRow(archive, write);
        return true;
    }
    const ChosenEntries chosen = ChooseEntries(archive, options.patterns);
    for (const std::string& pattern : chosen.unmatched)
        Complain("no entry matches " + pattern);
    for (const uint32_t j : chosen.stored)
        write(archive.Fat[j], 1);
    if (chosen.unstoredCount > 0)
        write(zero, chosen.unstoredCount);
    return chosen.unmatched.empty();
}

// The row's seven columns in the browser's order, each as RowText gives it;
// shownLabel is the source label as Shown shows it.
void WriteRowColumns(RowWriter& out, const RowFields& row, std::string_view shownLabel) {
    out.Name(row.Name).Number(row.Size).SafeText(row.TypeName).Number(row.Attr);
    out.SafeText(shownLabel);
    out.Number(row.GameAttr).Number(row.Offset);
}

bool WriteRows(const tPFFFile& archive, const ListOptions& options, const std::string& label) {
    RowWriter out;
    const bool namesOnly = options.verbosity == Verbosity::Quiet;
    if (!namesOnly && (options.header || options.verbosity == Verbosity::Verbose)) {
        for (int column = 0; column < ColCount; ++column)
            out.Text(ListColumn(column).Caption);
        out.EndRow();
    }
    const std::string shownLabel = Shown(label);
    return ForEachRow(archive, options, [&](const tPFFfatEntry& entry, uint32_t times) {
        const RowFields row = FieldsOfRecord(entry);
        if (namesOnly)
            out.Name(row.Name);
        else
            WriteRowColumns(out, row, shownLabel);
        out.EndRow(times);
    });
}

bool WriteJsonRows(const tPFFFile& archive, const ListOptions& options, const std::string& label) {
    JsonArrayWriter document(JsonDocument({{"archive", options.archive}, {"source", label}}),
                             "entries");
    const bool allMatched =
        ForEachRow(archive, options, [&](const tPFFfatEntry& entry, uint32_t times) {
            const RowFields row = FieldsOfRecord(entry);
            document.Add({{"name", NameText(std::string(row.Name))},
                          {"size", row.Size},
                          {"type", row.TypeName},
                          {"status", row.Attr},
                          {"source", label},
                          {"game_attribute", row.GameAttr},
                          {"offset", row.Offset}},
                         times);
        });
    document.Finish();
    return allMatched;
}

} // namespace

int RunList(const ListOptions& options) {
    // A listing of every entry only walks the table; patterns need it loaded.
    const auto archive =
        OpenArchive(options.archive,
                    options.patterns.patterns.empty() ? ArchiveAccess::Walk : ArchiveAccess::Read);
    const std::string label = SourceLabelForFile(options.archive);
    const bool allMatched = options.json ? WriteJsonRows(*archive, options, label)
                                         : WriteRows(*archive, options, label);
    return allMatched ? ExitOk : ExitFailed;
}

namespace {

CommandRun AddListOptions(CLI::App& command) {
    auto options = std::make_shared<ListOptions>();
    command.add_option("ARCHIVE", options->archive, "The PFF archive")->required();
    AddPatterns(command, options->patterns, "PATTERN", "Only the entries that match one", false);
    command.add_flag("--json", options->json, "Write one JSON document instead of rows");
    command.add_flag("--header", options->header, "Start with a line of column names");
    return [options](Verbosity verbosity) {
        options->verbosity = verbosity;
        return RunList(*options);
    };
}

} // namespace

extern const CommandRow ListCommand{
    "list",
    "List the entries of a PFF archive in table order: name, size, type, status, source, game "
    "attribute and offset, tab-separated.",
    AddListOptions};

} // namespace shx::cli
