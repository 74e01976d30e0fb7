#include "archive/pff_format.h"
#include "core/archive_edit.h"
#include "core/archive_edit_writing.h"
#include "core/decimal.h"
#include "core/game.h"
#include "platform/ansi_text.h"
#include "platform/file_calls.h"
#include "platform/file_facts.h"
#include "platform/file_output.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace shx {

namespace edit {

namespace {

// How much of the new file is copied before its disk writes are started and
// the step before it is waited for.
constexpr int64_t WritebackStep = int64_t{64} << 20;

} // namespace

namespace {

// The system's reason for a failed write or create, else the error's own
// words. (The archive being written anew is held by this program, so a look
// at who holds it would tell nothing.)
std::string SystemReasonOf(const Exception& error) {
    int code = 0;
    if (const auto* write = dynamic_cast<const EWriteError*>(&error))
        code = write->SystemError();
    else if (const auto* create = dynamic_cast<const EFCreateError*>(&error))
        code = create->SystemError();
    return code != 0 ? std::string(std::strerror(code)) : error.Message();
}

std::string TablePastEnd(const tBASEPFFFile& archive, uint64_t size, const std::string& path) {
    const uint64_t tableEnd =
        uint64_t{archive.FatOffset} + uint64_t{archive.FatCount} * PffRecordSize;
    if (archive.FatCount > 0 && tableEnd > size)
        return "the table of " + path + " runs past the end of the file (" + Decimal(tableEnd) +
               " of " + Decimal(size) + " bytes); it cannot be changed";
    return "";
}

} // namespace

} // namespace edit

CompactReport CompactArchive(const std::string& path, const EditOptions& options) {
    using namespace edit;
    tPFFFile reader;
    OpenForChange(reader, path);
    return CompactArchive(reader, options);
}

CompactReport CompactArchive(tBASEPFFFile& reader, const EditOptions& options) {
    using namespace edit;
    if (!reader.ArchiveStream())
        throw EArchiveEdit("the archive is not open");
    TFileStream& file = *reader.ArchiveStream();
    const std::string path = file.FileName();
    if (file.ReadOnly())
        throw EArchiveEdit("no permission to change archive: " + path);
    CompactReport report;
    report.OldSize = FileSizeOf(file);
    if (std::string problem = TablePastEnd(reader, report.OldSize, path); !problem.empty())
        throw EArchiveEdit(problem);

    std::vector<tPFFfatEntry> table;
    for (const tPFFfatEntry& record : CurrentTable(reader)) {
        if (IsEmptySpace(record)) {
            ++report.DroppedRecords;
            continue;
        }
        if (uint64_t{record.DataOffset} + record.DataSize > report.OldSize)
            throw EArchiveEdit("entry " + Decimal(table.size() + report.DroppedRecords + 1) + " (" +
                               AnsiToUtf8(StoredName(record)) +
                               "): its bytes run past the end of " + path +
                               "; nothing was written");
        table.push_back(record);
    }
    // Records that share their bytes keep sharing one copy of them. Ranges
    // that lie one after another in the old file, as most do, are copied as
    // one: a gigabyte then goes in a few calls, as cp copies it.
    std::unordered_map<uint64_t, uint32_t> placed; // old offset and size -> new offset
    placed.reserve(table.size());
    std::vector<std::pair<uint64_t, uint64_t>> copies; // old offset, size, in the new order
    uint64_t position = PffHeaderSize + table.size() * PffRecordSize;
    for (tPFFfatEntry& record : table) {
        const uint64_t key = uint64_t{record.DataOffset} << 32 | record.DataSize;
        const auto [at, inserted] = placed.emplace(key, 0);
        if (inserted) {
            if (position >= OffsetLimit)
                throw EArchiveEdit(TooLarge(position + record.DataSize, path));
            at->second = static_cast<uint32_t>(position);
            if (!copies.empty() && copies.back().first + copies.back().second == record.DataOffset)
                copies.back().second += record.DataSize;
            else
                copies.emplace_back(record.DataOffset, record.DataSize);
            position += record.DataSize;
        }
        record.DataOffset = at->second;
    }
    if (position > OffsetLimit)
        throw EArchiveEdit(TooLarge(position, path));

    PffHeaderBytes oldHeader{};
    if (file.ReadAt(0, oldHeader.data(), PffHeaderSize) != static_cast<int32_t>(PffHeaderSize))
        throw EArchiveEdit("cannot read the header of " + path);
    PffHeaderWords rewritten = DecodeHeader(oldHeader);
    rewritten.FatCount = static_cast<uint32_t>(table.size());
    rewritten.FatOffset = static_cast<uint32_t>(PffHeaderSize);
    const PffHeaderBytes header = EncodeHeader(rewritten);
    const Ownership ownership = OwnershipOf(file.Handle());
    // Through a link the file it names is written anew, and the link stays.
    const std::string written = LinkTarget(path);
    RemoveAbandonedTemporaries(written);
    // The backup is a copy of its own, complete on the disk before the new
    // file is begun: were it the old file under a second name, a compact
    // stopped between the naming and the rename would leave the live archive
    // and its "backup" one file.
    report.Backup = MakeBackupOnce(file, options);
    std::string notSynced;
    try {
        ReplaceHeldFileWhole(written, [&](TStream& out) {
            auto* target = dynamic_cast<TFileStream*>(&out);
            if (!target)
                throw EArchiveEdit("cannot create file " + path);
            GiveOwnership(target->Handle(), ownership);
            Step(options, EditStep::TemporaryFile);
            WriteExactly(*target, 0, header.data(), PffHeaderSize, path);
            const std::string bytes = EncodeTable(table);
            for (size_t done = 0; done < bytes.size(); done += static_cast<size_t>(Piece)) {
                Step(options, EditStep::TemporaryFile);
                WriteExactly(
                    *target, static_cast<int64_t>(PffHeaderSize + done), bytes.data() + done,
                    std::min<int64_t>(Piece, static_cast<int64_t>(bytes.size() - done)), path);
            }
            target->Seek(static_cast<int64_t>(PffHeaderSize + bytes.size()), soBeginning);
            std::vector<char> buffer;
            // The step whose disk writes were started last, and where the
            // bytes begin whose writes are not started yet.
            int64_t writingFrom = 0;
            int64_t writing = 0;
            int64_t unstartedFrom = target->Position();
            for (const auto& [offset, size] : copies) {
                int64_t done = 0;
                while (done < static_cast<int64_t>(size)) {
                    Step(options, EditStep::TemporaryFile);
                    const int64_t count =
                        std::min<int64_t>(Piece * 64, static_cast<int64_t>(size) - done);
                    int64_t copied =
                        target->CopyRangeFrom(file, static_cast<int64_t>(offset) + done, count);
                    if (copied < count) {
                        const auto rest = static_cast<int32_t>(std::min(count - copied, Piece));
                        buffer.resize(static_cast<size_t>(Piece));
                        if (file.ReadAt(static_cast<int64_t>(offset) + done + copied, buffer.data(),
                                        rest) != rest)
                            throw EReadError();
                        target->WriteBuffer(buffer.data(), rest);
                        copied += rest;
                    }
                    done += copied;
                    // Once a step's worth is copied, its disk writes start,
                    // while the next step is copied, and those of the step
                    // before are waited for: the copy and the disk keep pace,
                    // the pages waiting for the disk stay few, and the sync at
                    // the end waits for little more than the last step. Steps
                    // of many small entries are waited for once, not once an
                    // entry, so compacting many pieces costs what one run does.
                    const int64_t end = target->Position();
                    if (end - unstartedFrom < WritebackStep)
                        continue;
                    (void)Files().StartWriteback(target->Handle(), unstartedFrom,
                                                 end - unstartedFrom, SYNC_FILE_RANGE_WRITE);
                    if (writing > 0)
                        (void)Files().StartWriteback(target->Handle(), writingFrom, writing,
                                                     SYNC_FILE_RANGE_WAIT_BEFORE |
                                                         SYNC_FILE_RANGE_WRITE |
                                                         SYNC_FILE_RANGE_WAIT_AFTER);
                    writingFrom = unstartedFrom;
                    writing = end - unstartedFrom;
                    unstartedFrom = end;
                }
            }
            // Synced by ReplaceHeldFileWhole before it takes the name.
            Step(options, EditStep::Sync);
            Step(options, EditStep::Rename);
        });
    } catch (const EArchiveEdit& error) {
        throw EArchiveEdit(std::string(error.what()) + "; " + path + " is unchanged");
    } catch (const EFileNotSynced& error) {
        notSynced = error.what();
    } catch (const Exception& error) {
        throw EArchiveEdit("cannot write the new " + path + ": " + SystemReasonOf(error) + "; " +
                           path + " is unchanged");
    }
    report.NewSize = position;
    report.Records = static_cast<uint32_t>(table.size());
    // The reader still holds the old file, which has no name now: it moves
    // to the new one.
    reader.Close();
    reader.Open(path);
    if (!reader.IsOpen())
        throw EArchiveEdit("the archive is compacted, but could not be opened again: " +
                           WhyArchiveNotOpen(reader.LastOpenStatus(), path));
    if (!notSynced.empty())
        throw EArchiveEdit("the archive is compacted, but not yet safe from a power cut: " +
                           notSynced);
    return report;
}

namespace {

// The bytes that ranges given in ascending order of their starts cover,
// each byte once.
class Coverage {
public:
    void Add(uint64_t start, uint64_t end) {
        const uint64_t from = std::max(start, reached_);
        if (end > from)
            covered_ += end - from;
        reached_ = std::max(reached_, end);
    }
    uint64_t Covered() const { return covered_; }

private:
    uint64_t covered_ = 0;
    uint64_t reached_ = 0;
};

} // namespace

uint64_t UnusedBytes(const tBASEPFFFile& archive) {
    using namespace edit;
    TFileStream* file = archive.ArchiveStream();
    if (!file)
        return 0;
    const uint64_t size = FileSizeOf(*file);
    const auto clipped = [&](uint64_t start, uint64_t length) {
        return std::pair<uint64_t, uint64_t>{start, std::min(start + length, size)};
    };
    // The header and the live table, in order of their starts.
    std::array<std::pair<uint64_t, uint64_t>, 2> fixed = {
        clipped(0, PffHeaderSize),
        clipped(archive.FatOffset, uint64_t{archive.FatCount} * PffRecordSize)};
    std::sort(fixed.begin(), fixed.end());
    const uint32_t stored = archive.StoredCount();
    const auto live = [&](uint32_t i) { return !IsEmptySpace(archive.Fat[i]); };

    // An archive's entries mostly lie in table order: then one pass over the
    // table, with no copy of it and no sort, which a browser at millions of
    // entries makes at every listing.
    bool ordered = true;
    for (uint32_t i = 1, last = 0; i <= stored && ordered; ++i)
        if (live(i)) {
            ordered = archive.Fat[i].DataOffset >= last;
            last = archive.Fat[i].DataOffset;
        }
    Coverage coverage;
    if (ordered) {
        size_t next = 0;
        for (uint32_t i = 1; i <= stored; ++i) {
            if (!live(i))
                continue;
            const auto [start, end] = clipped(archive.Fat[i].DataOffset, archive.Fat[i].DataSize);
            for (; next < fixed.size() && fixed[next].first <= start; ++next)
                coverage.Add(fixed[next].first, fixed[next].second);
            coverage.Add(start, end);
        }
        for (; next < fixed.size(); ++next)
            coverage.Add(fixed[next].first, fixed[next].second);
        return size - coverage.Covered();
    }
    std::vector<std::pair<uint64_t, uint64_t>> used(fixed.begin(), fixed.end()); // [start, end)
    used.reserve(stored + fixed.size());
    for (uint32_t i = 1; i <= stored; ++i)
        if (live(i))
            used.push_back(clipped(archive.Fat[i].DataOffset, archive.Fat[i].DataSize));
    std::sort(used.begin(), used.end());
    for (const auto& [start, end] : used)
        coverage.Add(start, end);
    return size - coverage.Covered();
}

} // namespace shx
