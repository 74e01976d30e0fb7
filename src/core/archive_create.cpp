/*
 * Builds a new archive from added entries only. Each operation is checked by a ChangePlan that
 * starts from an empty table, and any refusal returns the report with nothing written. Data
 * offsets are laid out right after the header and table, in the order of the plan's pieces. The
 * whole file is then written through WriteFileWhole, with Step calls letting options.BeforeWrite
 * see each stage.
 */
#include "archive/pff_format.h"
#include "core/archive_change_plan.h"
#include "core/archive_edit.h"
#include "core/archive_edit_writing.h"
#include "core/write_failure.h"
#include "platform/file_facts.h"
#include "platform/file_output.h"

namespace shx {

EditReport CreateArchive(const std::string& path, const std::vector<EditOperation>& entries,
                         bool replace, const EditOptions& options) {
    using namespace edit;
    // Without replace, an existing path is refused before any source is measured.
    if (!replace && PathExists(path))
        throw EArchiveEdit("a file is there already: " + path);
    EditReport report;
    const std::vector<tPFFfatEntry> none;
    ChangePlan plan(none);
    report.Operations.resize(entries.size());
    // Every entry is still checked after a refusal, so the report gives a reason for each refused
    // operation, not only the first.
    bool refused = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].Kind != EditKind::Add) {
            report.Operations[i].Kind = entries[i].Kind;
            report.Operations[i].Outcome = EditOutcome::Refused;
            report.Operations[i].Reason = "a new archive is made of added entries only";
        } else {
            plan.Apply(entries[i], report.Operations[i]);
        }
        refused = refused || report.Operations[i].Outcome == EditOutcome::Refused;
    }
    if (refused)
        return report;

    std::vector<tPFFfatEntry>& table = plan.Table();
    const uint64_t dataStart = PffHeaderSize + table.size() * PffRecordSize;
    const uint64_t end = dataStart + plan.NewBytes();
    // An end equal to OffsetLimit passes, since then no byte lies at or past the 32-bit limit.
    if (end > OffsetLimit)
        throw EArchiveEdit(TooLarge(end, path));
    uint64_t position = dataStart;
    // Offsets follow the order of Pieces, the same order CopySource later writes them in: sizes 10
    // and 5 give offsets dataStart and dataStart + 10, and end is dataStart + 15.
    for (const auto& [record, source] : plan.Pieces()) {
        table[record].DataOffset = static_cast<uint32_t>(position);
        position += source->Size;
    }
    // A link keeps pointing at the archive: the file it names is the one
    // made anew, and a replaced file's owner, group and mode stay.
    const std::string target = LinkTarget(path);
    RemoveAbandonedTemporaries(target);
    // The replaced file's owner, group and mode are read before anything is written, so the new
    // file can take them.
    const Ownership replaced = OwnershipOfPath(target);
    try {
        WriteFileWhole(
            target,
            [&](TStream& out) {
                auto* file = dynamic_cast<TFileStream*>(&out);
                if (!file)
                    throw EArchiveEdit("cannot create file " + path);
                GiveOwnership(file->Handle(), replaced);
                PffHeaderWords header;
                // The table sits right after the header, so FatOffset is the header size; the
                // other header words keep PffHeaderWords' defaults.
                header.FatCount = static_cast<uint32_t>(table.size());
                header.FatOffset = static_cast<uint32_t>(PffHeaderSize);
                const PffHeaderBytes headerBytes = EncodeHeader(header);
                Step(options, EditStep::TemporaryFile);
                WriteExactly(*file, 0, headerBytes.data(), PffHeaderSize, path);
                const std::string bytes = EncodeTable(table);
                WriteExactly(*file, PffHeaderSize, bytes.data(), static_cast<int64_t>(bytes.size()),
                             path);
                for (const auto& [record, source] : plan.Pieces())
                    CopySource(*source, *file, table[record].DataOffset, options);
                // Synced by WriteFileWhole before it takes its name.
                Step(options, EditStep::Sync);
                Step(options, EditStep::Rename);
            },
            ExpectedFile::Unknown, Durability::Synced);
    } catch (const EArchiveEdit& error) {
        throw EArchiveEdit("cannot create " + path + ": " + error.what());
    } catch (const EFileNotSynced& error) {
        // Here the file is in place, so the message says the archive exists but may not survive a
        // power cut.
        throw EArchiveEdit(std::string("the archive is made, but not yet safe from a power cut: ") +
                           error.what());
    } catch (const Exception& error) {
        throw EArchiveEdit("cannot create " + path + ": " + WriteFailureReason(target, error, {}));
    }
    report.Committed = true;
    report.Records = static_cast<uint32_t>(table.size());
    // FileSize is the computed end, not a measure of the written file.
    report.FileSize = end;
    return report;
}

} // namespace shx
