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

// Each row in turn, as the browser's listing makes it, without holding them all.
template <typename Write>
void ForEachRow(const tPFFFile& archive, const std::string& label, Write write) {
    uint32_t status = 0, dataOffset = 0, dataSize = 0, attributes = 0, gameAttr = 0;
    std::string name;
    for (uint32_t j = 1; j <= archive.FatCount; ++j) {
        archive.GetEntry(j, status, dataOffset, dataSize, attributes, gameAttr, name);
        write(MakeRow(status, dataOffset, dataSize, gameAttr, name, label));
    }
}

void WriteRows(const tPFFFile& archive, const std::string& label, bool header) {
    RowWriter out;
    if (header) {
        for (int column = 0; column < ColCount; ++column)
            out.Text(ListColumn(column).Caption);
        out.EndRow();
    }
    ForEachRow(archive, label, [&](const TviewableRec& row) {
        out.Text(NameText(row.Name));
        for (int column = ColSize; column < ColCount; ++column)
            out.Text(RowText(row, column));
        out.EndRow();
    });
}

void WriteJsonRows(const tPFFFile& archive, const std::string& label) {
    JsonArrayWriter document;
    ForEachRow(archive, label, [&](const TviewableRec& row) {
        document.Add({{"name", NameText(row.Name)},
                      {"size", row.Size},
                      {"type", row.TypeName},
                      {"attr", row.Attr},
                      {"pff", row.SourcePFF},
                      {"gameattr", row.GameAttr},
                      {"offset", row.Offset}});
    });
    document.Finish();
}

} // namespace

int RunList(const ListOptions& options) {
    const auto archive = OpenArchive(options.archive);
    const std::string label = SourceLabelForFile(options.archive);
    if (options.json)
        WriteJsonRows(*archive, label);
    else
        WriteRows(*archive, label, options.header);
    return ExitOk;
}

} // namespace shx::cli
