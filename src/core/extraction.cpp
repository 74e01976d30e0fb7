#include "core/extraction.h"

#include "core/write_failure.h"
#include "platform/ansi_text.h"
#include "platform/errors.h"
#include "platform/file_output.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>

namespace shx {

namespace {

// Reads an archive through a window of 1 MiB: entries that lie one after
// another, as most do, are read many at a time instead of one read each.
class ArchiveWindow {
public:
    ArchiveWindow() : buffer_(static_cast<char*>(std::aligned_alloc(PageSize, WindowSize))) {
        if (!buffer_)
            throw std::bad_alloc();
    }

    // Writes size bytes from offset of the archive into target, telling
    // copied (when given) how many are written after each piece; raises
    // EReadError when the archive ends first.
    void CopyTo(const tBASEPFFFile& archive, uint32_t offset, uint32_t size, TStream& target,
                const std::function<void(uint64_t written)>& copied) {
        if (&archive != archive_) {
            archive_ = &archive;
            start_ = end_ = 0;
        }
        int64_t position = offset;
        int64_t left = size;
        // A large entry that starts on a page of the archive goes from file
        // to file inside the kernel, as cp copies. One that starts inside a
        // page is copied faster through the page-aligned window: the kernel's
        // copy between two files pays for every page the two do not share an
        // offset in (about 1.6 times the aligned copy's time on ext4).
        auto* file = dynamic_cast<TFileStream*>(&target);
        // It goes in pieces, so that the progress of a large entry shows.
        if (left >= WindowSize && position % PageSize == 0 && file && archive.ArchiveStream()) {
            while (left > 0) {
                const int64_t piece = std::min(left, KernelCopyPiece);
                const int64_t moved =
                    file->CopyRangeFrom(*archive.ArchiveStream(), position, piece);
                position += moved;
                left -= moved;
                Tell(copied, size - left);
                if (moved < piece)
                    break;
            }
        }
        while (left > 0) {
            if (position < start_ || position >= end_)
                Load(position);
            const auto n = static_cast<int32_t>(std::min({left, end_ - position, WritePiece}));
            target.WriteBuffer(buffer_.get() + (position - start_), n);
            position += n;
            left -= n;
            Tell(copied, size - left);
        }
    }

private:
    static constexpr int32_t WindowSize = 1 << 20;
    static constexpr int64_t PageSize = 4096;
    // The page cache takes a write into pieces of memory as large as the
    // write: after much file traffic, finding 1 MiB pieces for 1 MiB writes
    // made copying large entries up to three times slower, where pieces of
    // 256 KiB cost nothing more.
    static constexpr int64_t WritePiece = 256 << 10;
    // A few hundredths of a second of copying on a common disk.
    static constexpr int64_t KernelCopyPiece = 16 << 20;
    static void Tell(const std::function<void(uint64_t)>& copied, int64_t written) {
        if (copied)
            copied(static_cast<uint64_t>(written));
    }
    void Load(int64_t position) {
        TStream* stream = archive_->ArchiveStream();
        const int32_t n = stream ? stream->ReadAt(position, buffer_.get(), WindowSize) : 0;
        if (n <= 0)
            throw EReadError();
        start_ = position;
        end_ = position + n;
    }
    const tBASEPFFFile* archive_ = nullptr;
    struct Free {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<char, Free> buffer_;
    int64_t start_ = 0;
    int64_t end_ = 0;
};

tPFFfatEntry RecordOf(const EntryRef& entry) {
    tPFFfatEntry record{};
    if (entry.Archive && entry.Index >= 1 && entry.Index <= entry.Archive->StoredCount())
        record = entry.Archive->Fat[entry.Index];
    return record;
}

// The first look at every chosen entry: its name, its file, or why it has none.
ExtractedEntry Planned(const EntryRef& entry, const std::string& folder) {
    const tPFFfatEntry record = RecordOf(entry);
    ExtractedEntry planned;
    planned.Name = tBASEPFFFile::EntryName(record.Name);
    if (IsEmptySpace(record)) {
        planned.Outcome = ExtractionOutcome::EmptySpace;
        return planned;
    }
    planned.Path = ExtractionTarget(folder, planned.Name);
    if (planned.Path.empty())
        planned.Outcome = ExtractionOutcome::Refused;
    return planned;
}

// Marks every entry whose file a later entry writes as superseded.
void MarkSuperseded(std::vector<ExtractedEntry>& entries) {
    std::unordered_map<std::string, size_t> lastOfPath;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].Outcome == ExtractionOutcome::NotReached)
            lastOfPath[entries[i].Path] = i;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].Outcome == ExtractionOutcome::NotReached && lastOfPath[entries[i].Path] != i)
            entries[i].Outcome = ExtractionOutcome::Superseded;
}

// Up to this size a new file is written in one or a few writes.
constexpr uint32_t SmallFileBytes = 1 << 20;

bool PathTaken(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Asks the hook about every taken path the entry would write; false when the
// existing file is to stay.
bool MayWrite(ExtractedEntry& entry, const ExtractionHooks& hooks) {
    if (!hooks.OnExisting)
        return true;
    while (PathTaken(entry.Path)) {
        const std::string asked = entry.Path;
        if (hooks.OnExisting(entry) == ExistingFileAnswer::Keep)
            return false;
        if (entry.Path == asked)
            return true;
    }
    return true;
}

// The archives open while the entries are written: the entries' own and
// those the caller names, each once.
std::vector<const tBASEPFFFile*> ArchivesOpen(const std::vector<EntryRef>& entries,
                                              std::vector<const tBASEPFFFile*> open) {
    for (const EntryRef& entry : entries)
        if (entry.Archive && std::find(open.begin(), open.end(), entry.Archive) == open.end())
            open.push_back(entry.Archive);
    return open;
}

// The names of the files the run writes, for the temporary files that an
// earlier run ended by SIGKILL left beside them.
std::unordered_set<std::string> FilesToWrite(const std::vector<ExtractedEntry>& entries) {
    std::unordered_set<std::string> files;
    for (const ExtractedEntry& entry : entries)
        if (entry.Outcome == ExtractionOutcome::NotReached)
            files.insert(FileNameOfPath(entry.Path));
    return files;
}

// Why the file at path could not be written, for a failure held as an
// exception_ptr (a batch's).
std::string ReasonOf(const std::string& path, const std::exception_ptr& failure,
                     const WrittenFrom& from) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return WriteFailureReason(path, error, from);
    }
}

// A name with each C1 control character (U+0080 to U+009F: Windows-1252's
// undefined bytes become them) written as "_", as 7z writes them: the file
// is still written, and no terminal that lists the folder obeys them.
std::string WithoutC1Controls(std::string name) {
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        const auto lead = static_cast<unsigned char>(name[i]);
        const auto next = static_cast<unsigned char>(name[i + 1]);
        if (lead == 0xC2 && next >= 0x80 && next <= 0x9F)
            name.replace(i, 2, "_");
    }
    return name;
}

// One run over the chosen entries: each written in turn, the files that
// replace others waiting in a batch for their names, every outcome entered
// in the report once it is certain.
class ExtractionRun {
public:
    ExtractionRun(const std::vector<EntryRef>& entries, ExtractionReport& report,
                  const ExtractionHooks& hooks, const std::vector<const tBASEPFFFile*>& open,
                  const ReplacementLimits& replacements)
        : entries_(entries), report_(report),
          hooks_(hooks), from_{.OpenArchives = ArchivesOpen(entries, open)}, batch_(replacements),
          totalBytes_(BytesToWrite()) {}

    // Writes every entry not yet settled; whatever ends the run, the files
    // that wait take their names before it ends.
    void WriteAll(const std::unordered_set<std::string>& present) {
        try {
            WriteInTurn(present);
            PlaceWaiting();
        } catch (...) {
            ending_ = true;
            PlaceWaiting();
            throw;
        }
    }

private:
    void WriteInTurn(const std::unordered_set<std::string>& present) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            ExtractedEntry& outcome = report_.Entries[i];
            if (outcome.Outcome != ExtractionOutcome::NotReached)
                continue;
            if (hooks_.Progress && !hooks_.Progress(Settled(i), entries_.size(), outcome)) {
                report_.Cancelled = true;
                return;
            }
            if (!MayWrite(outcome, hooks_)) {
                outcome.Outcome = ExtractionOutcome::Kept;
                ++report_.Kept;
                Pass(i);
                continue;
            }
            // A new name that the hook gave may be one that a file waits
            // for: that file takes it first, and this one replaces it.
            if (batch_.Waits(outcome.Path) && !PlaceWaiting())
                return;
            if (!Write(i, present) || (batch_.Full() && !PlaceWaiting()))
                return;
        }
    }

    // Writes entry i, or leaves it waiting in the batch; false when its
    // failure stops the run.
    bool Write(size_t i, const std::unordered_set<std::string>& present) {
        const tPFFfatEntry record = RecordOf(entries_[i]);
        const std::string& path = report_.Entries[i].Path;
        // A small new file is written in place (large ones stay unnamed
        // until whole, whatever ends the program).
        const bool newSmall =
            record.DataSize <= SmallFileBytes && !present.contains(FileNameOfPath(path));
        std::function<void(uint64_t)> copied;
        if (hooks_.BytesPassed)
            copied = [this](uint64_t written) {
                hooks_.BytesPassed(passedBytes_ + written, totalBytes_);
            };
        bool waits = false;
        try {
            waits = batch_.Write(
                path,
                [&](TStream& file) {
                    window_.CopyTo(*entries_[i].Archive, record.DataOffset, record.DataSize, file,
                                   copied);
                },
                newSmall ? ExpectedFile::NewSmall : ExpectedFile::Unknown, i);
        } catch (const Exception&) {
            Pass(i);
            MarkFailed(i, std::current_exception());
            if (!hooks_.OnFailure)
                throw;
            return hooks_.OnFailure(report_.Entries[i]);
        }
        Pass(i);
        if (!waits)
            MarkWritten(i);
        else if (!firstWaiting_)
            firstWaiting_ = i;
        return true;
    }

    // Gives the waiting files their names and enters their outcomes; false
    // when a failure among them stops the run. Without a failure hook the
    // first failure is raised once every outcome is in.
    bool PlaceWaiting() {
        if (batch_.Empty())
            return true;
        firstWaiting_.reset();
        bool goOn = true;
        std::exception_ptr unheard;
        for (const ReplacementBatch::Placed& placed : batch_.PlaceAll()) {
            if (!placed.Failure) {
                MarkWritten(placed.Tag);
                continue;
            }
            MarkFailed(placed.Tag, placed.Failure);
            if (!hooks_.OnFailure)
                unheard = unheard ? unheard : placed.Failure;
            else if (goOn)
                goOn = hooks_.OnFailure(report_.Entries[placed.Tag]);
        }
        if (unheard && !ending_)
            std::rethrow_exception(unheard);
        return goOn;
    }

    // The bytes of the entries that the run is to write.
    uint64_t BytesToWrite() const {
        uint64_t bytes = 0;
        for (size_t i = 0; i < entries_.size(); ++i)
            if (report_.Entries[i].Outcome == ExtractionOutcome::NotReached)
                bytes += RecordOf(entries_[i]).DataSize;
        return bytes;
    }

    // The run is past entry i, whatever became of it.
    void Pass(size_t i) {
        passedBytes_ += RecordOf(entries_[i]).DataSize;
        if (hooks_.BytesPassed)
            hooks_.BytesPassed(passedBytes_, totalBytes_);
    }

    // How many entries from the first have their outcomes.
    size_t Settled(size_t next) const { return firstWaiting_.value_or(next); }

    void MarkWritten(size_t i) {
        const uint32_t bytes = RecordOf(entries_[i]).DataSize;
        ExtractedEntry& outcome = report_.Entries[i];
        outcome.Outcome = ExtractionOutcome::Written;
        outcome.Bytes = bytes;
        ++report_.Files;
        report_.Bytes += bytes;
    }

    void MarkFailed(size_t i, const std::exception_ptr& failure) {
        ExtractedEntry& outcome = report_.Entries[i];
        outcome.Outcome = ExtractionOutcome::Failed;
        from_.OwnArchive = entries_[i].Archive;
        outcome.Reason = ReasonOf(outcome.Path, failure, from_);
        ++report_.Failed;
    }

    const std::vector<EntryRef>& entries_;
    ExtractionReport& report_;
    const ExtractionHooks& hooks_;
    WrittenFrom from_;
    ArchiveWindow window_;
    ReplacementBatch batch_;
    uint64_t totalBytes_;
    uint64_t passedBytes_ = 0;
    std::optional<size_t> firstWaiting_; // the first entry that waits in the batch
    bool ending_ = false;                // an error ends the run: raise nothing more
};

} // namespace

std::string ExtractionTarget(const std::string& folder, const std::string& storedName) {
    if (!IsPlainFileName(storedName))
        return std::string();
    return JoinPath(folder, WithoutC1Controls(AnsiToUtf8(storedName)));
}

void ExtractEntries(const std::vector<EntryRef>& entries, const std::string& folder,
                    ExtractionReport& report, const ExtractionHooks& hooks,
                    const std::vector<const tBASEPFFFile*>& openArchives,
                    const ReplacementLimits& replacements) {
    report = ExtractionReport();
    report.Entries.reserve(entries.size());
    for (const EntryRef& entry : entries) {
        report.Entries.push_back(Planned(entry, folder));
        if (report.Entries.back().Outcome == ExtractionOutcome::Refused)
            report.RefusedRecords += entry.Count;
    }
    MarkSuperseded(report.Entries);

    // Most files to write do not exist yet: one look at the folder saves a
    // lookup for each of them.
    const std::unordered_set<std::string> present = FileNamesIn(folder);
    RemoveAbandonedTemporaries(folder, present, FilesToWrite(report.Entries));
    ExtractionRun(entries, report, hooks, openArchives, replacements).WriteAll(present);
}

} // namespace shx
