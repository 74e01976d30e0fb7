#include "archive/pff_format.h"
#include "core/archive_change_plan.h"
#include "core/archive_check.h"
#include "core/archive_edit.h"
#include "core/archive_edit_writing.h"
#include "core/decimal.h"
#include "core/game.h"
#include "platform/ansi_text.h"
#include "platform/file_facts.h"
#include "platform/file_output.h"

#include <cerrno>

namespace shx {

namespace edit {

namespace {

// The commit rewrites the header from its record count on: the count, the
// word after it (as it was) and the table offset.
constexpr uint64_t CommitFrom = PffCountAt;
constexpr int32_t CommitBytes = PffHeaderSize - PffCountAt;

// The change's bytes and table after the end of the file, then the commit;
// until the commit any failure cuts the file back to its old length.
void WriteChange(TFileStream& file, ChangePlan& plan, uint64_t oldSize, const EditOptions& options,
                 EditReport& report) {
    const std::string& path = file.FileName();
    std::vector<tPFFfatEntry>& table = plan.Table();
    const uint64_t tableOffset = oldSize + plan.NewBytes();
    const uint64_t end = tableOffset + table.size() * PffRecordSize;
    if (end > OffsetLimit || tableOffset >= OffsetLimit)
        throw EArchiveEdit(TooLarge(end, path));

    PffHeaderBytes oldHeader{};
    if (file.ReadAt(0, oldHeader.data(), PffHeaderSize) != static_cast<int32_t>(PffHeaderSize))
        throw EArchiveEdit("cannot read the header of " + path);
    report.Backup = MakeBackupOnce(file, options);

    CutBackOnSignal cutBack(file, static_cast<int64_t>(oldSize));
    bool headerTouched = false;
    const auto undo = [&] {
        if (headerTouched)
            (void)file.WriteAt(CommitFrom, oldHeader.data() + CommitFrom, CommitBytes);
        try {
            file.SetSize(static_cast<int64_t>(oldSize));
        } catch (const EStreamError&) {
            // The appended bytes stay; the header still names the old table,
            // so every reader sees the archive as it was.
        }
    };
    try {
        uint64_t position = oldSize;
        for (const auto& [record, source] : plan.Pieces()) {
            CopySource(*source, file, static_cast<int64_t>(position), options);
            table[record].DataOffset = static_cast<uint32_t>(position);
            position += source->Size;
        }
        const std::string bytes = EncodeTable(table);
        for (size_t done = 0; done < bytes.size(); done += static_cast<size_t>(Piece)) {
            Step(options, EditStep::Table);
            WriteExactly(file, static_cast<int64_t>(tableOffset + done), bytes.data() + done,
                         std::min<int64_t>(Piece, static_cast<int64_t>(bytes.size() - done)),
                         "the new table");
        }
        Step(options, EditStep::Sync);
        if (const int error = file.Sync(); error != 0)
            throw EArchiveEdit("cannot sync " + path + " to the disk: " + SystemReason(error));

        PffHeaderWords committed = DecodeHeader(oldHeader);
        committed.FatCount = static_cast<uint32_t>(table.size());
        committed.FatOffset = static_cast<uint32_t>(tableOffset);
        const PffHeaderBytes header = EncodeHeader(committed);
        const EndingSignalsHeld held;
        Step(options, EditStep::Commit);
        headerTouched = true;
        errno = 0;
        if (file.WriteAt(CommitFrom, header.data() + CommitFrom, CommitBytes) != CommitBytes)
            throw EArchiveEdit("cannot write the header of " + path + ": " + SystemReason(errno));
        cutBack.KeepAppended();
    } catch (const EArchiveEdit& error) {
        undo();
        throw EArchiveEdit(std::string(error.what()) + "; " + path + " is unchanged");
    } catch (const std::exception& error) {
        undo();
        throw EArchiveEdit(std::string(error.what()) + "; " + path + " is unchanged");
    } catch (...) {
        undo();
        throw;
    }
    try {
        Step(options, EditStep::CommitSync);
        // The commit rewrote bytes inside the file: its length is on the
        // disk since the sync before, so only the bytes need to go.
        if (const int error = file.SyncBytes(); error != 0)
            report.Warning = "the change is made, but syncing " + path +
                             " to the disk failed: " + SystemReason(error);
    } catch (const std::exception& error) {
        report.Warning = std::string("the change is made, but syncing it failed: ") + error.what();
    }
    report.Committed = true;
    report.FileSize = end;
}

// Why a damaged archive is not changed, in check's words, or "": a change
// after a table or an entry that lies outside the file, or over the header
// or the table, would write over what the damage still names, or make bytes
// that were never stored look whole.
std::string DamageProblem(const tBASEPFFFile& archive, const std::string& path) {
    const std::vector<ArchiveFinding> findings = CheckArchivePlaces(archive);
    if (findings.empty())
        return "";
    const ArchiveFinding& first = findings.front();
    std::string where = path + ": ";
    if (first.Index != 0)
        where += "entry " + Decimal(first.Index) + " (" + AnsiToUtf8(first.Name) + "): ";
    return where + first.Text + "; the archive is damaged and is left unchanged (shxtool check " +
           path + " lists what is wrong)";
}

} // namespace

} // namespace edit

EditReport EditArchive(tBASEPFFFile& archive, const std::vector<EditOperation>& change,
                       const EditOptions& options) {
    using namespace edit;
    TFileStream* file = archive.ArchiveStream();
    if (!file)
        throw EArchiveEdit("the archive is not open");
    const std::string& path = file->FileName();
    if (file->ReadOnly())
        throw EArchiveEdit("no permission to change archive: " + path);
    const uint64_t oldSize = FileSizeOf(*file);
    if (std::string problem = DamageProblem(archive, path); !problem.empty())
        throw EArchiveEdit(problem);
    RemoveAbandonedTemporaries(LinkTarget(path));

    EditReport report;
    const std::vector<tPFFfatEntry> original = CurrentTable(archive);
    ChangePlan plan(original);
    report.Operations.resize(change.size());
    bool refused = false;
    for (size_t i = 0; i < change.size(); ++i) {
        plan.Apply(change[i], report.Operations[i]);
        refused = refused || report.Operations[i].Outcome == EditOutcome::Refused;
    }
    if (refused) {
        report.Records = archive.FatCount;
        report.FileSize = oldSize;
        return report;
    }
    WriteChange(*file, plan, oldSize, options, report);
    const uint64_t tableOffset = report.FileSize - plan.Table().size() * PffRecordSize;
    archive.AdoptTable(static_cast<uint32_t>(tableOffset), plan.Table());
    report.Records = archive.FatCount;
    return report;
}

EditReport EditArchiveFile(const std::string& path, const std::vector<EditOperation>& change,
                           const EditOptions& options) {
    using namespace edit;
    tPFFFile reader;
    OpenForChange(reader, path);
    return EditArchive(reader, change, options);
}

} // namespace shx
