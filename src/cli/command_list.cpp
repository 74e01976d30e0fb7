// shxtool list: the content browser's rows of one archive, in table order,
// with its seven columns and their text forms.
#include "archive/unit_tPFFFile.h"
#include "browser/entry_listing.h"
#include "cli/archive_opening.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "platform/ansi_text.h"

namespace shx::cli {

namespace {

void WriteRows(const std::vector<TviewableRec>& rows, bool header) {
    RowWriter out;
    if (header) {
        for (int column = 0; column < ColCount; ++column)
            out.Text(ListColumn(column).Caption);
        out.EndRow();
    }
    for (const TviewableRec& row : rows) {
        out.Text(AnsiToUtf8(row.Name));
        for (int column = ColSize; column < ColCount; ++column)
            out.Text(RowText(row, column));
        out.EndRow();
    }
}

void WriteJsonRows(const std::vector<TviewableRec>& rows) {
    nlohmann::json document = nlohmann::json::array();
    for (const TviewableRec& row : rows)
        document.push_back({{"name", AnsiToUtf8(row.Name)},
                            {"size", row.Size},
                            {"type", row.TypeName},
                            {"attr", row.Attr},
                            {"pff", row.SourcePFF},
                            {"gameattr", row.GameAttr},
                            {"offset", row.Offset}});
    WriteJson(document);
}

} // namespace

int RunList(const ListOptions& options) {
    const auto archive = OpenArchive(options.archive);
    std::vector<TviewableRec> rows;
    AppendRows(*archive, SourceLabelForFile(options.archive), rows);
    if (options.json)
        WriteJsonRows(rows);
    else
        WriteRows(rows, options.header);
    return ExitOk;
}

} // namespace shx::cli
