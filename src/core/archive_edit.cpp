#include "core/archive_edit.h"

#include "core/archive_check.h"
#include "core/game.h"
#include "core/write_failure.h"
#include "platform/ansi_text.h"
#include "platform/bytes.h"
#include "platform/file_calls.h"
#include "platform/file_output.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace shx {

namespace {

constexpr uint64_t HeaderSize = 20;
constexpr uint64_t RecordSize = sizeof(tPFFfatEntry);
// Offsets and sizes in the header and the table are 32-bit words: no byte of
// an archive may lie at or past 4 GiB.
constexpr uint64_t OffsetLimit = uint64_t{1} << 32;
// Writes go in pieces of this size, each one a point where a change can stop.
constexpr int64_t Piece = int64_t{1} << 20;
constexpr uint32_t EmptySpaceStatus = 1;

std::string Decimal(uint64_t value) {
    return std::to_string(value);
}

std::string Quoted(const std::string& utf8) {
    return "\"" + utf8 + "\"";
}

std::string StoredName(const tPFFfatEntry& record) {
    return tBASEPFFFile::EntryName(record.Name);
}

std::string ExtensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : LowerAscii(name.substr(dot + 1));
}

bool IsOrdinary(const tPFFfatEntry& record) {
    return record.Status != EmptySpaceStatus;
}

void SetName(tPFFfatEntry& record, const std::string& ansi) {
    std::memset(record.Name, 0, sizeof record.Name);
    std::memcpy(record.Name, ansi.data(), std::min(ansi.size(), sizeof record.Name));
}

void PutLe32(char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>(value >> (8 * i));
}

// The records as the file holds them: 36 little-endian bytes each.
std::string TableBytes(const std::vector<tPFFfatEntry>& table) {
    std::string bytes(table.size() * RecordSize, '\0');
    char* at = bytes.data();
    for (const tPFFfatEntry& record : table) {
        PutLe32(at, record.Status);
        PutLe32(at + 4, record.DataOffset);
        PutLe32(at + 8, record.DataSize);
        PutLe32(at + 12, record.Attributes);
        std::memcpy(at + 16, record.Name, sizeof record.Name);
        PutLe32(at + 28, record.GameAttr);
        PutLe32(at + 32, record.Spare);
        at += RecordSize;
    }
    return bytes;
}

std::string SystemReason(int error) {
    return error != 0 ? std::strerror(error) : "the write was cut short";
}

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

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Writes count bytes at position, raising EArchiveEdit with the system's
// reason ("No space left on device") when fewer go.
void WriteExactly(TFileStream& file, int64_t position, const char* data, int64_t count,
                  const std::string& what) {
    while (count > 0) {
        const auto n = static_cast<int32_t>(std::min(count, Piece));
        errno = 0;
        if (file.WriteAt(position, data, n) != n)
            throw EArchiveEdit("cannot write " + what + ": " + SystemReason(errno));
        position += n;
        data += n;
        count -= n;
    }
}

void Step(const EditOptions& options, EditStep step) {
    if (options.BeforeWrite)
        options.BeforeWrite(step);
}

// An operation's bytes: a file, measured when the change is checked and
// opened again only when its turn to be copied comes (a change of thousands
// of files never holds them all open), or bytes in memory.
struct Source {
    std::string Path;
    const std::string* Bytes = nullptr;
    std::string Label; // the file's path, for messages
    uint64_t Size = 0;
};

// What kind of thing, other than a file, path names.
std::string NotAFileKind(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// Why the file cannot be opened for reading, in words.
std::string OpenProblem(const std::string& path, const EFOpenError& error) {
    const int code = error.SystemError();
    if (code == ENOENT || code == ENOTDIR)
        return Quoted(path) + ": no such file";
    if (code == EISDIR)
        return Quoted(path) + ": not a file";
    if (code == EWOULDBLOCK)
        return Quoted(path) + ": in use by another program";
    return Quoted(path) + ": cannot be read: " + std::strerror(code);
}

// Measures the source, or says why it cannot be read. Only a regular file is
// taken: a FIFO or a device would be waited on or read without end.
std::string MeasureSource(const EditSource& given, Source& source) {
    if (given.Bytes) {
        source.Bytes = &*given.Bytes;
        source.Size = given.Bytes->size();
        source.Label = "(bytes)";
        return "";
    }
    source.Label = given.Path;
    source.Path = given.Path;
    if (given.Path.empty())
        return "no file given";
    struct stat info {};
    if (::stat(given.Path.c_str(), &info) != 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR)
            return Quoted(given.Path) + ": no such file";
        return Quoted(given.Path) + ": cannot be read: " + std::strerror(code);
    }
    if (!S_ISREG(info.st_mode))
        return Quoted(given.Path) + ": " + NotAFileKind(info.st_mode) +
               ", not a file; only files can be added";
    try {
        (void)TFileStream::OpenShared(given.Path);
    } catch (const EFOpenError& error) {
        return OpenProblem(given.Path, error);
    }
    if (static_cast<uint64_t>(info.st_size) >= OffsetLimit)
        return Quoted(given.Path) + ": larger than the 4 GiB an archive can hold";
    source.Size = static_cast<uint64_t>(info.st_size);
    return "";
}

// The source file opened again for its copy; it must still be the size it
// was measured at, or the table would not describe what was copied.
std::unique_ptr<TFileStream> OpenMeasured(const Source& source) {
    std::unique_ptr<TFileStream> file;
    try {
        file = TFileStream::OpenShared(source.Path);
    } catch (const EFOpenError& error) {
        throw EArchiveEdit(OpenProblem(source.Path, error));
    }
    if (file->Size() != static_cast<int64_t>(source.Size))
        throw EArchiveEdit(Quoted(source.Label) + ": it changed while the change was made (" +
                           Decimal(source.Size) + " bytes when checked, " +
                           Decimal(static_cast<uint64_t>(std::max<int64_t>(file->Size(), 0))) +
                           " now)");
    return file;
}

// Copies the source's bytes to position of the archive file: inside the
// kernel where it can, else through a buffer.
void CopySource(const Source& source, TFileStream& archive, int64_t position,
                const EditOptions& options) {
    const auto size = static_cast<int64_t>(source.Size);
    if (source.Bytes) {
        for (int64_t done = 0; done < size; done += Piece) {
            Step(options, EditStep::Data);
            WriteExactly(archive, position + done, source.Bytes->data() + done,
                         std::min(Piece, size - done), "the new bytes");
        }
        return;
    }
    const std::unique_ptr<TFileStream> file = OpenMeasured(source);
    std::vector<char> buffer;
    for (int64_t done = 0; done < size;) {
        Step(options, EditStep::Data);
        const int64_t count = std::min(Piece, size - done);
        archive.Seek(position + done, soBeginning);
        int64_t copied = archive.CopyRangeFrom(*file, done, count);
        if (copied < count) {
            buffer.resize(static_cast<size_t>(Piece));
            const auto rest = static_cast<int32_t>(count - copied);
            errno = 0;
            const int32_t n = file->ReadAt(done + copied, buffer.data(), rest);
            if (n != rest)
                throw EArchiveEdit("cannot read " + Quoted(source.Label) + ": " +
                                   (errno ? std::strerror(errno)
                                          : std::string("it ended before its ") +
                                                Decimal(source.Size) + " bytes"));
            WriteExactly(archive, position + done + copied, buffer.data(), rest, "the new bytes");
            copied = count;
        }
        done += copied;
    }
}

// The words a new record takes by default: those most common among the
// archive's ordinary entries of the extension, else among all of them.
class WordDefaults {
public:
    explicit WordDefaults(const std::vector<tPFFfatEntry>& table) : table_(table) {}

    tPFFfatEntry For(const std::string& name) {
        const std::string ext = ExtensionOf(name);
        auto found = byExtension_.find(ext);
        if (found == byExtension_.end())
            found = byExtension_.emplace(ext, Compute(&ext)).first;
        if (found->second)
            return *found->second;
        if (!all_)
            all_ = Compute(nullptr);
        return all_->value_or(tPFFfatEntry{});
    }

private:
    std::optional<tPFFfatEntry> Compute(const std::string* ext) const {
        struct Tally {
            std::unordered_map<uint32_t, std::pair<uint64_t, size_t>>
                counts; // value -> count, first
            void Count(uint32_t value, size_t at) {
                auto [it, inserted] = counts.emplace(value, std::make_pair(0, at));
                ++it->second.first;
            }
            uint32_t Most() const {
                uint32_t best = 0;
                std::pair<uint64_t, size_t> bestCount{0, 0};
                for (const auto& [value, count] : counts)
                    if (count.first > bestCount.first ||
                        (count.first == bestCount.first && count.second < bestCount.second)) {
                        best = value;
                        bestCount = count;
                    }
                return best;
            }
        } status, attributes, gameAttr, spare;
        bool any = false;
        for (size_t i = 0; i < table_.size(); ++i) {
            const tPFFfatEntry& record = table_[i];
            if (!IsOrdinary(record) || (ext && ExtensionOf(StoredName(record)) != *ext))
                continue;
            any = true;
            status.Count(record.Status, i);
            attributes.Count(record.Attributes, i);
            gameAttr.Count(record.GameAttr, i);
            spare.Count(record.Spare, i);
        }
        if (!any)
            return std::nullopt;
        tPFFfatEntry words{};
        words.Status = status.Most();
        words.Attributes = attributes.Most();
        words.GameAttr = gameAttr.Most();
        words.Spare = spare.Most();
        return words;
    }

    const std::vector<tPFFfatEntry>& table_;
    std::unordered_map<std::string, std::optional<tPFFfatEntry>> byExtension_;
    std::optional<std::optional<tPFFfatEntry>> all_;
};

// The words of an empty-space record that a removal leaves: those most common
// among the archive's empty-space records, else zero. It has no name, so that
// no lookup by name ever finds it.
tPFFfatEntry EmptySpaceWords(const std::vector<tPFFfatEntry>& table) {
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint64_t> counts;
    std::tuple<uint32_t, uint32_t, uint32_t> best{0, 0, 0};
    uint64_t bestCount = 0;
    for (const tPFFfatEntry& record : table) {
        if (IsOrdinary(record))
            continue;
        const auto key = std::make_tuple(record.Attributes, record.GameAttr, record.Spare);
        const uint64_t count = ++counts[key];
        if (count > bestCount) {
            best = key;
            bestCount = count;
        }
    }
    tPFFfatEntry words{};
    words.Status = EmptySpaceStatus;
    std::tie(words.Attributes, words.GameAttr, words.Spare) = best;
    return words;
}

// A change worked out on a copy of the table: the records it ends with, and
// the bytes each changed record takes (written in this order after the end of
// the file).
class Plan {
public:
    // original: the archive's table as the change finds it, for the default
    // words; it must outlive the plan.
    explicit Plan(const std::vector<tPFFfatEntry>& original)
        : original_(original), table_(original), defaults_(original) {}

    // Checks and applies one operation to the table; fills result.
    void Apply(const EditOperation& op, EditResult& result) {
        result.Kind = op.Kind;
        result.Index = op.Index;
        result.Outcome = EditOutcome::Refused;
        switch (op.Kind) {
        case EditKind::Add:
            return Add(op, result);
        case EditKind::Replace:
            return Replace(op, result);
        case EditKind::Rename:
            return Rename(op, result);
        case EditKind::Remove:
            return Remove(op, result);
        }
    }

    const std::vector<tPFFfatEntry>& Table() const { return table_; }
    std::vector<tPFFfatEntry>& Table() { return table_; }
    // The records that take new bytes (0-based), with their sources, in order.
    const std::vector<std::pair<size_t, const Source*>>& Pieces() const { return pieces_; }
    uint64_t NewBytes() const {
        uint64_t total = 0;
        for (const auto& [record, source] : pieces_)
            total += source->Size;
        return total;
    }

private:
    // A stored ordinary record at a 1-based index; "" or why not.
    std::string RecordProblem(uint32_t index) const {
        if (index == 0 || index > table_.size())
            return "record " + Decimal(index) + ": no such record (the table has " +
                   Decimal(table_.size()) + ")";
        if (!IsOrdinary(table_[index - 1]))
            return "record " + Decimal(index) + ": empty space, not an entry";
        return "";
    }

    std::string Label(uint32_t index) const {
        return "entry " + Decimal(index) + " (" + AnsiToUtf8(StoredName(table_[index - 1])) + ")";
    }

    // How many ordinary records have each name, folded; made when first
    // needed (replacing or removing needs no names).
    std::unordered_map<std::string, uint32_t>& Names() {
        if (!namesMade_) {
            names_.reserve(table_.size() + 16);
            for (const tPFFfatEntry& record : table_)
                if (IsOrdinary(record))
                    ++names_[LowerAscii(StoredName(record))];
            namesMade_ = true;
        }
        return names_;
    }

    // The first ordinary record named so (ASCII case ignored), 1-based, or 0.
    uint32_t FindName(const std::string& ansi) {
        if (Names().find(LowerAscii(ansi)) == Names().end())
            return 0;
        const std::string folded = LowerAscii(ansi);
        for (size_t i = 0; i < table_.size(); ++i)
            if (IsOrdinary(table_[i]) && LowerAscii(StoredName(table_[i])) == folded)
                return static_cast<uint32_t>(i + 1);
        return 0;
    }

    void Forget(const std::string& ansi) {
        if (!namesMade_)
            return;
        auto it = names_.find(LowerAscii(ansi));
        if (it != names_.end() && --it->second == 0)
            names_.erase(it);
    }

    // Opens the operation's source; false (and the reason) when it cannot.
    const Source* TakeSource(const EditOperation& op, EditResult& result) {
        auto source = std::make_unique<Source>();
        const std::string problem = MeasureSource(op.Source, *source);
        if (!problem.empty()) {
            result.Reason = problem;
            return nullptr;
        }
        sources_.push_back(std::move(source));
        return sources_.back().get();
    }

    // The record (0-based) takes the source's bytes; a record given bytes
    // twice in one change writes only the last.
    void GiveBytes(size_t record, const Source* source) {
        const auto known = pieceOf_.find(record);
        if (known != pieceOf_.end()) {
            pieces_[known->second].second = source;
        } else {
            pieceOf_.emplace(record, pieces_.size());
            pieces_.emplace_back(record, source);
        }
        table_[record].DataSize = static_cast<uint32_t>(source->Size);
    }

    void Add(const EditOperation& op, EditResult& result) {
        std::string typed = op.Name;
        if (typed.empty())
            typed = op.Source.Bytes ? std::string() : FileNameOfPath(op.Source.Path);
        const std::string problem = EntryNameProblem(typed);
        if (!problem.empty()) {
            result.Reason = Quoted(typed) + ": " + problem;
            return;
        }
        const std::string ansi = Utf8ToAnsi(typed);
        result.Name = ansi;
        const uint32_t existing = FindName(ansi);
        if (existing != 0 && !op.Force) {
            result.Reason = Quoted(typed) + ": the archive holds " + Label(existing) + " already";
            return;
        }
        const Source* source = TakeSource(op, result);
        if (!source)
            return;
        result.Bytes = source->Size;
        result.Outcome = EditOutcome::Done;
        if (existing != 0) {
            result.Replaced = true;
            result.Index = existing;
            result.Name = StoredName(table_[existing - 1]);
            GiveBytes(existing - 1, source);
            return;
        }
        tPFFfatEntry record = defaults_.For(ansi);
        if (op.Words.Status)
            record.Status = *op.Words.Status;
        if (op.Words.Attributes)
            record.Attributes = *op.Words.Attributes;
        if (op.Words.GameAttr)
            record.GameAttr = *op.Words.GameAttr;
        if (op.Words.Spare)
            record.Spare = *op.Words.Spare;
        SetName(record, ansi);
        table_.push_back(record);
        if (IsOrdinary(record))
            ++Names()[LowerAscii(ansi)];
        result.Index = static_cast<uint32_t>(table_.size());
        GiveBytes(table_.size() - 1, source);
    }

    void Replace(const EditOperation& op, EditResult& result) {
        if (std::string problem = RecordProblem(op.Index); !problem.empty()) {
            result.Reason = problem;
            return;
        }
        result.Name = StoredName(table_[op.Index - 1]);
        const Source* source = TakeSource(op, result);
        if (!source)
            return;
        result.Bytes = source->Size;
        result.Outcome = EditOutcome::Done;
        GiveBytes(op.Index - 1, source);
    }

    void Rename(const EditOperation& op, EditResult& result) {
        if (std::string problem = RecordProblem(op.Index); !problem.empty()) {
            result.Reason = problem;
            return;
        }
        tPFFfatEntry& record = table_[op.Index - 1];
        result.Bytes = record.DataSize;
        result.OldName = StoredName(record);
        result.Name = result.OldName;
        if (const std::string problem = EntryNameProblem(op.Name); !problem.empty()) {
            result.Reason = Quoted(op.Name) + ": " + problem;
            return;
        }
        const std::string ansi = Utf8ToAnsi(op.Name);
        const uint32_t existing = FindName(ansi);
        if (existing != 0 && existing != op.Index) {
            result.Reason = Quoted(op.Name) + ": the archive holds " + Label(existing) + " already";
            return;
        }
        Forget(result.OldName);
        SetName(record, ansi);
        ++Names()[LowerAscii(ansi)];
        result.Name = ansi;
        result.Outcome = EditOutcome::Done;
    }

    void Remove(const EditOperation& op, EditResult& result) {
        if (std::string problem = RecordProblem(op.Index); !problem.empty()) {
            result.Reason = problem;
            return;
        }
        tPFFfatEntry& record = table_[op.Index - 1];
        result.Name = StoredName(record);
        result.Bytes = record.DataSize;
        Forget(result.Name);
        if (!emptyWords_)
            emptyWords_ = EmptySpaceWords(original_);
        tPFFfatEntry empty = *emptyWords_;
        empty.DataOffset = record.DataOffset;
        empty.DataSize = record.DataSize;
        record = empty;
        result.Outcome = EditOutcome::Done;
    }

    const std::vector<tPFFfatEntry>& original_;
    std::vector<tPFFfatEntry> table_;
    WordDefaults defaults_;
    std::optional<tPFFfatEntry> emptyWords_;
    std::unordered_map<std::string, uint32_t> names_;
    bool namesMade_ = false;
    std::vector<std::unique_ptr<Source>> sources_;
    std::vector<std::pair<size_t, const Source*>> pieces_;
    std::unordered_map<size_t, size_t> pieceOf_;
};

// The archive's table, as a change starts from it.
std::vector<tPFFfatEntry> CurrentTable(const tBASEPFFFile& archive) {
    const uint32_t stored = archive.StoredCount();
    if (stored == 0)
        return {};
    return std::vector<tPFFfatEntry>(archive.Fat.begin() + 1, archive.Fat.begin() + 1 + stored);
}

// The reader takes the table just committed, as loading it from the file
// would give it.
void AdoptTable(tBASEPFFFile& archive, uint32_t fatOffset, const std::vector<tPFFfatEntry>& table) {
    const auto count = static_cast<uint32_t>(table.size());
    const auto step = static_cast<uint64_t>(tBASEPFFFile::DefaultFatStep);
    const uint64_t capacity = (uint64_t{count} + step) / step * step;
    tPFFfat::Records& records = archive.Fat.Fresh();
    records.assign(static_cast<size_t>(capacity), tPFFfatEntry{});
    std::copy(table.begin(), table.end(), records.begin() + 1);
    archive.FatCount = count;
    archive.FatOffset = fatOffset;
    archive.FatStep = tBASEPFFFile::DefaultFatStep;
    archive.FatCapacity = static_cast<int32_t>(capacity);
}

// The file a path names once symbolic links are followed: an archive in a
// game folder may be a link to one shared by several, and the archive that
// is written anew, and its backup, are the shared one. A dangling link names
// the file it would make.
std::string LinkTarget(const std::string& path) {
    std::string target = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return target;
        std::string link(static_cast<size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n <= 0)
            return target;
        link.resize(static_cast<size_t>(n));
        const size_t slash = target.rfind('/');
        target = link.front() == '/' || slash == std::string::npos
                     ? link
                     : target.substr(0, slash + 1) + link;
    }
    return target;
}

std::string BackupPathOf(const std::string& archivePath) {
    return LinkTarget(archivePath) + ".bak";
}

// Who owns a file and who may read it, to be given to a file that takes its
// place or stands beside it as its copy.
struct Ownership {
    bool Known = false;
    mode_t Mode = 0;
    uid_t Owner = 0;
    gid_t Group = 0;
};

Ownership OwnershipFrom(const struct stat& info) {
    return {true, info.st_mode & 0777, info.st_uid, info.st_gid};
}

Ownership OwnershipOf(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? OwnershipFrom(info) : Ownership{};
}

Ownership OwnershipOfPath(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? OwnershipFrom(info)
                                                                     : Ownership{};
}

// Gives file the owner, group and mode of the original, as far as this user
// may: where the group cannot be given, its members get no more than every
// other user had, so that the file is never readable by more than was.
void GiveOwnership(TFileStream& file, const Ownership& original) {
    if (!original.Known)
        return;
    if (Files().ChangeOwner(file.Handle(), original.Owner, original.Group) != 0)
        (void)Files().ChangeOwner(file.Handle(), static_cast<uid_t>(-1), original.Group);
    mode_t mode = original.Mode;
    struct stat now {};
    if (::fstat(file.Handle(), &now) != 0 || now.st_gid != original.Group)
        mode = (mode & ~mode_t{070}) | (mode & 070 & ((mode & 07) << 3));
    (void)Files().ChangeMode(file.Handle(), mode);
}

// Copies the whole archive file to backup, as a reflink where the file system
// can. The copy is made without a name, synced, and only then named backup
// (the folder synced too): a backup that exists is complete on the disk, and
// it is always a file of its own, never a second name of the archive.
void WriteBackup(TFileStream& archive, const std::string& backup, const EditOptions& options) {
    Step(options, EditStep::Backup);
    const int64_t size = archive.Size();
    const Ownership ownership = OwnershipOf(archive.Handle());
    WriteFileWhole(
        backup,
        [&](TStream& out) {
            auto* file = dynamic_cast<TFileStream*>(&out);
            if (file)
                GiveOwnership(*file, ownership);
            if (file && file->CloneFrom(archive))
                return;
            int64_t done = 0;
            if (file) {
                file->Seek(0, soBeginning);
                done = file->CopyRangeFrom(archive, 0, size);
            }
            std::vector<char> buffer(
                static_cast<size_t>(std::min(Piece, std::max<int64_t>(size, 1))));
            while (done < size) {
                Step(options, EditStep::Backup);
                const auto n = static_cast<int32_t>(std::min(Piece, size - done));
                if (archive.ReadAt(done, buffer.data(), n) != n)
                    throw EReadError();
                out.Seek(done, soBeginning);
                out.WriteBuffer(buffer.data(), n);
                done += n;
            }
        },
        ExpectedFile::Unknown, Durability::Synced);
}

std::string MakeBackupOnce(TFileStream& archive, const EditOptions& options) {
    const std::string backup = BackupPathOf(archive.FileName());
    if (!options.Backup || PathExists(backup))
        return "";
    try {
        WriteBackup(archive, backup, options);
    } catch (const EArchiveEdit&) {
        throw;
    } catch (const Exception& error) {
        throw EArchiveEdit("cannot keep a backup copy " + backup + ": " +
                           WriteFailureReason(backup, error, {}) +
                           "; the archive is unchanged (--no-backup changes it without one)");
    }
    return backup;
}

std::string TooLarge(uint64_t end, const std::string& path) {
    return "the change would make " + path + " " + Decimal(end) +
           " bytes long, past 4 GiB, the most that the archive's 32-bit offsets can address; "
           "nothing was written";
}

uint64_t FileSizeOf(TFileStream& file) {
    const int64_t size = file.Size();
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

// The change's bytes and table after the end of the file, then the commit;
// until the commit any failure cuts the file back to its old length.
void WriteChange(TFileStream& file, Plan& plan, uint64_t oldSize, const EditOptions& options,
                 EditReport& report) {
    const std::string& path = file.FileName();
    std::vector<tPFFfatEntry>& table = plan.Table();
    const uint64_t tableOffset = oldSize + plan.NewBytes();
    const uint64_t end = tableOffset + table.size() * RecordSize;
    if (end > OffsetLimit || tableOffset >= OffsetLimit)
        throw EArchiveEdit(TooLarge(end, path));

    unsigned char oldHeader[12];
    if (file.ReadAt(8, oldHeader, sizeof oldHeader) != sizeof oldHeader)
        throw EArchiveEdit("cannot read the header of " + path);
    report.Backup = MakeBackupOnce(file, options);

    CutBackOnSignal cutBack(file, static_cast<int64_t>(oldSize));
    bool headerTouched = false;
    const auto undo = [&] {
        if (headerTouched)
            (void)file.WriteAt(8, oldHeader, sizeof oldHeader);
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
        const std::string bytes = TableBytes(table);
        for (size_t done = 0; done < bytes.size(); done += static_cast<size_t>(Piece)) {
            Step(options, EditStep::Table);
            WriteExactly(file, static_cast<int64_t>(tableOffset + done), bytes.data() + done,
                         std::min<int64_t>(Piece, static_cast<int64_t>(bytes.size() - done)),
                         "the new table");
        }
        Step(options, EditStep::Sync);
        if (const int error = file.Sync(); error != 0)
            throw EArchiveEdit("cannot sync " + path + " to the disk: " + SystemReason(error));

        char header[12];
        PutLe32(header, static_cast<uint32_t>(table.size()));
        std::memcpy(header + 4, oldHeader + 4, 4); // the word at offset 12 stays
        PutLe32(header + 8, static_cast<uint32_t>(tableOffset));
        const EndingSignalsHeld held;
        Step(options, EditStep::Commit);
        headerTouched = true;
        errno = 0;
        if (file.WriteAt(8, header, sizeof header) != sizeof header)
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

std::string TablePastEnd(const tBASEPFFFile& archive, uint64_t size, const std::string& path) {
    const uint64_t tableEnd = uint64_t{archive.FatOffset} + uint64_t{archive.FatCount} * RecordSize;
    if (archive.FatCount > 0 && tableEnd > size)
        return "the table of " + path + " runs past the end of the file (" + Decimal(tableEnd) +
               " of " + Decimal(size) + " bytes); it cannot be changed";
    return "";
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

// Opens path alone for writing, or raises EArchiveEdit why not.
void OpenForChange(tPFFFile& reader, const std::string& path) {
    try {
        reader.Open(path);
    } catch (const EOutOfMemory&) {
        throw EArchiveEdit(WhyArchiveNotOpen(PFFOpenStatus::TableTooLarge, path));
    }
    if (!reader.IsOpen() || reader.IsReadOnly())
        throw EArchiveEdit(WhyArchiveNotOpen(reader.LastOpenStatus(), path));
}

} // namespace

EditOperation EditOperation::Add(std::string name, EditSource source, RecordWords words,
                                 bool force) {
    EditOperation op;
    op.Kind = EditKind::Add;
    op.Name = std::move(name);
    op.Source = std::move(source);
    op.Words = words;
    op.Force = force;
    return op;
}

EditOperation EditOperation::Replace(uint32_t index, EditSource source) {
    EditOperation op;
    op.Kind = EditKind::Replace;
    op.Index = index;
    op.Source = std::move(source);
    return op;
}

EditOperation EditOperation::Rename(uint32_t index, std::string name) {
    EditOperation op;
    op.Kind = EditKind::Rename;
    op.Index = index;
    op.Name = std::move(name);
    return op;
}

EditOperation EditOperation::Remove(uint32_t index) {
    EditOperation op;
    op.Kind = EditKind::Remove;
    op.Index = index;
    return op;
}

std::string EntryNameProblem(const std::string& name) {
    if (name.empty())
        return "an entry needs a name";
    const std::string ansi = Utf8ToAnsi(name);
    if (AnsiToUtf8(ansi) != name)
        return "the name holds characters that the archive's code page (Windows-1252) cannot "
               "hold";
    if (ansi.size() > sizeof(tPFFfatEntry::Name))
        return "the name is " + Decimal(ansi.size()) +
               " bytes long, longer than the 12 bytes of an entry's name";
    if (!IsPlainFileName(ansi))
        return "the name is not a plain file name";
    return "";
}

EditReport EditArchive(tBASEPFFFile& archive, const std::vector<EditOperation>& change,
                       const EditOptions& options) {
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
    Plan plan(original);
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
    const uint64_t tableOffset = report.FileSize - plan.Table().size() * RecordSize;
    AdoptTable(archive, static_cast<uint32_t>(tableOffset), plan.Table());
    report.Records = archive.FatCount;
    return report;
}

EditReport EditArchiveFile(const std::string& path, const std::vector<EditOperation>& change,
                           const EditOptions& options) {
    tPFFFile reader;
    OpenForChange(reader, path);
    return EditArchive(reader, change, options);
}

EditReport CreateArchive(const std::string& path, const std::vector<EditOperation>& entries,
                         bool replace, const EditOptions& options) {
    if (!replace && PathExists(path))
        throw EArchiveEdit("a file is there already: " + path);
    EditReport report;
    const std::vector<tPFFfatEntry> none;
    Plan plan(none);
    report.Operations.resize(entries.size());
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
    const uint64_t dataStart = HeaderSize + table.size() * RecordSize;
    const uint64_t end = dataStart + plan.NewBytes();
    if (end > OffsetLimit)
        throw EArchiveEdit(TooLarge(end, path));
    uint64_t position = dataStart;
    for (const auto& [record, source] : plan.Pieces()) {
        table[record].DataOffset = static_cast<uint32_t>(position);
        position += source->Size;
    }
    // A link keeps pointing at the archive: the file it names is the one
    // made anew, and a replaced file's owner, group and mode stay.
    const std::string target = LinkTarget(path);
    RemoveAbandonedTemporaries(target);
    const Ownership replaced = OwnershipOfPath(target);
    try {
        WriteFileWhole(
            target,
            [&](TStream& out) {
                auto* file = dynamic_cast<TFileStream*>(&out);
                if (!file)
                    throw EArchiveEdit("cannot create file " + path);
                GiveOwnership(*file, replaced);
                char header[HeaderSize] = {0, 0, 0, 0, 'P', 'F', 'F', '3'};
                PutLe32(header + 8, static_cast<uint32_t>(table.size()));
                PutLe32(header + 12, static_cast<uint32_t>(RecordSize));
                PutLe32(header + 16, static_cast<uint32_t>(HeaderSize));
                Step(options, EditStep::TemporaryFile);
                WriteExactly(*file, 0, header, HeaderSize, path);
                const std::string bytes = TableBytes(table);
                WriteExactly(*file, HeaderSize, bytes.data(), static_cast<int64_t>(bytes.size()),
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
        throw EArchiveEdit(std::string("the archive is made, but not yet safe from a power cut: ") +
                           error.what());
    } catch (const Exception& error) {
        throw EArchiveEdit("cannot create " + path + ": " + WriteFailureReason(target, error, {}));
    }
    report.Committed = true;
    report.Records = static_cast<uint32_t>(table.size());
    report.FileSize = end;
    return report;
}

CompactReport CompactArchive(const std::string& path, const EditOptions& options) {
    tPFFFile reader;
    OpenForChange(reader, path);
    return CompactArchive(reader, options);
}

CompactReport CompactArchive(tBASEPFFFile& reader, const EditOptions& options) {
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
        if (!IsOrdinary(record)) {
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
    uint64_t position = HeaderSize + table.size() * RecordSize;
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

    char header[HeaderSize];
    if (file.ReadAt(0, header, HeaderSize) != static_cast<int32_t>(HeaderSize))
        throw EArchiveEdit("cannot read the header of " + path);
    PutLe32(header + 8, static_cast<uint32_t>(table.size()));
    PutLe32(header + 16, static_cast<uint32_t>(HeaderSize));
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
            GiveOwnership(*target, ownership);
            Step(options, EditStep::TemporaryFile);
            WriteExactly(*target, 0, header, HeaderSize, path);
            const std::string bytes = TableBytes(table);
            for (size_t done = 0; done < bytes.size(); done += static_cast<size_t>(Piece)) {
                Step(options, EditStep::TemporaryFile);
                WriteExactly(*target, static_cast<int64_t>(HeaderSize + done), bytes.data() + done,
                             std::min<int64_t>(Piece, static_cast<int64_t>(bytes.size() - done)),
                             path);
            }
            target->Seek(static_cast<int64_t>(HeaderSize + bytes.size()), soBeginning);
            std::vector<char> buffer;
            // The piece whose disk writes were started last.
            int64_t writingFrom = 0;
            int64_t writing = 0;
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
                    // The disk writes of this piece start now, while the next
                    // piece is copied, and those of the piece before are
                    // waited for: the copy and the disk keep pace, the pages
                    // waiting for the disk stay few, and the sync at the end
                    // waits for little more than the last piece.
                    const int64_t end = target->Position();
                    (void)Files().StartWriteback(target->Handle(), end - copied, copied,
                                                 SYNC_FILE_RANGE_WRITE);
                    if (writing > 0)
                        (void)Files().StartWriteback(target->Handle(), writingFrom, writing,
                                                     SYNC_FILE_RANGE_WAIT_BEFORE |
                                                         SYNC_FILE_RANGE_WRITE |
                                                         SYNC_FILE_RANGE_WAIT_AFTER);
                    writingFrom = end - copied;
                    writing = copied;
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

uint64_t UnusedBytes(const tBASEPFFFile& archive) {
    TFileStream* file = archive.ArchiveStream();
    if (!file)
        return 0;
    const uint64_t size = FileSizeOf(*file);
    std::vector<std::pair<uint64_t, uint64_t>> used; // [start, end)
    const auto use = [&](uint64_t start, uint64_t length) {
        const uint64_t end = std::min(start + length, size);
        if (start < end)
            used.emplace_back(start, end);
    };
    use(0, HeaderSize);
    use(archive.FatOffset, uint64_t{archive.FatCount} * RecordSize);
    const uint32_t stored = archive.StoredCount();
    used.reserve(stored + 2);
    for (uint32_t i = 1; i <= stored; ++i)
        if (IsOrdinary(archive.Fat[i]))
            use(archive.Fat[i].DataOffset, archive.Fat[i].DataSize);
    std::sort(used.begin(), used.end());
    uint64_t covered = 0;
    uint64_t reached = 0;
    for (const auto& [start, end] : used) {
        const uint64_t from = std::max(start, reached);
        if (end > from)
            covered += end - from;
        reached = std::max(reached, end);
    }
    return size - covered;
}

} // namespace shx
