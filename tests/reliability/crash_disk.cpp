/*
 * Models what a disk keeps for certain after a power cut, while passing file calls through to the
 * real file system. Each call goes first through Admit, which numbers it and can fail it with an
 * error or, in crash mode, fail it and every later call. A successful call that changes bytes or
 * names becomes a pending Change; name changes also update the folder's Current names at once. The
 * sync calls move pending changes into the Durable state, and files are known across names by the
 * device and inode pair in ids_. Choices picks sets of pending changes that a power cut might have
 * kept, Build turns each into a PowerCutState, and Materialize writes such a state out as folders.
 */
#include "crash_disk.h"

#include "writers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>
#include <system_error>

namespace shx::crash {

namespace fs = std::filesystem;

namespace {

// The kernel may copy fewer bytes than asked: a copy that does not go on
// from where the last one ended stops halfway, and no call copies more than
// this many bytes. Every copy then takes two calls or more, so that a
// failure can come between them and the caller's fallback must go on from
// the right byte.
constexpr size_t KernelCopyPiece = 384 << 10;

// Keeps errno across the model's own bookkeeping, so that the caller sees
// the errno of the call it made.
class ErrnoKept {
public:
    // The constructor saves errno and the destructor puts it back; copying is deleted so each
    // saved value is restored exactly once.
    ErrnoKept() : saved_(errno) {}
    ~ErrnoKept() { errno = saved_; }
    ErrnoKept(const ErrnoKept&) = delete;
    ErrnoKept& operator=(const ErrnoKept&) = delete;

private:
    int saved_;
};

// The device and inode pair identifies a file whatever name it has, which is how ids_ maps real
// files to model ids.
std::pair<dev_t, ino_t> InodeOf(const struct stat& info) {
    return {info.st_dev, info.st_ino};
}

// Up to count bytes of fd from position, fewer where the file ends.
std::string BytesAt(int fd, off_t position, size_t count) {
    // pread may return fewer bytes than asked, so it loops; a result of 0 (end of file) or an
    // error stops the loop and the string shrinks to what was read.
    std::string bytes(count, '\0');
    size_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, count - done, position + static_cast<off_t>(done));
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

// Reads the whole file up to the size fstat reports; it is nullopt only when fstat fails.
std::optional<std::string> FileBytesOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return BytesAt(fd, 0, static_cast<size_t>(info.st_size));
}

// A successful fstat is taken as proof that the descriptor is open.
bool IsOpenDescriptor(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0;
}

// The folders are stored and looked up by weakly canonical path, so different spellings of a
// folder compare equal; an empty path means the current folder, and an empty result falls back to
// the path as given.
fs::path Canonical(const fs::path& folder) {
    std::error_code ignored;
    const fs::path canonical =
        fs::weakly_canonical(folder.empty() ? fs::path(".") : folder, ignored);
    return canonical.empty() ? folder : canonical;
}

// Each folder lists every name with its file id, size and a hash of its bytes; '\0' ends the name
// and '\x01' ends the folder, so states with the same files in the same folders give equal strings
// and are visited once.
std::string Signature(const PowerCutState& state) {
    std::string signature;
    for (const auto& folder : state.Folders) {
        for (const auto& [name, file] : folder)
            signature += name + '\0' + std::to_string(file.Id) + ':' +
                         std::to_string(file.Bytes.size()) + ':' +
                         std::to_string(std::hash<std::string>{}(file.Bytes)) + '\n';
        signature += '\x01';
    }
    return signature;
}

// Applied flags {1,1,0} give "110", and with the second change torn "110/1", so a torn prefix and
// the same prefix whole get different keys.
std::string ChoiceKey(const std::vector<bool>& applied, std::optional<size_t> torn) {
    std::string key;
    for (const bool one : applied)
        key += one ? '1' : '0';
    return key + (torn ? "/" + std::to_string(*torn) : std::string());
}

} // namespace

std::string CallName(CallKind kind) {
    switch (kind) {
    case CallKind::Open:
        return "Open";
    case CallKind::OpenUnnamed:
        return "Open(O_TMPFILE)";
    case CallKind::Write:
        return "Write";
    case CallKind::WriteAt:
        return "WriteAt";
    case CallKind::CopyRange:
        return "CopyRange";
    case CallKind::Clone:
        return "Clone";
    case CallKind::Truncate:
        return "Truncate";
    case CallKind::Sync:
        return "Sync";
    case CallKind::SyncData:
        return "SyncData";
    case CallKind::StartWriteback:
        return "StartWriteback";
    case CallKind::SyncFolder:
        return "SyncFolder";
    case CallKind::SyncFileSystem:
        return "SyncFileSystem";
    case CallKind::Rename:
        return "Rename";
    case CallKind::LinkUnnamed:
        return "LinkUnnamed";
    case CallKind::Unlink:
        return "Unlink";
    case CallKind::ChangeMode:
        return "ChangeMode";
    case CallKind::ChangeOwner:
        return "ChangeOwner";
    }
    return "?";
}

std::string ErrorName(int error) {
    // strerrorname_np returns null for a number it does not know, and then the number itself is
    // used.
    const char* name = ::strerrorname_np(error);
    return name ? name : std::to_string(error);
}

// Each call kind gets a fixed list of errno values; only the O_TMPFILE open adds EOPNOTSUPP, and
// only copying and cloning have EXDEV.
const std::vector<int>& ErrorsOf(CallKind kind) {
    static const std::vector<int> creating = {ENOSPC, EACCES, EMFILE};
    static const std::vector<int> unnamed = {ENOSPC, EACCES, EMFILE, EOPNOTSUPP};
    static const std::vector<int> writing = {ENOSPC, EIO, EFBIG};
    static const std::vector<int> copying = {ENOSPC, EIO, EFBIG, EXDEV, EOPNOTSUPP};
    static const std::vector<int> cloning = {EIO, EXDEV, EOPNOTSUPP};
    static const std::vector<int> failing = {EIO};
    static const std::vector<int> naming = {EIO, ENOSPC};
    static const std::vector<int> permission = {EPERM};
    switch (kind) {
    case CallKind::Open:
        return creating;
    case CallKind::OpenUnnamed:
        return unnamed;
    case CallKind::Write:
    case CallKind::WriteAt:
        return writing;
    case CallKind::CopyRange:
        return copying;
    case CallKind::Clone:
        return cloning;
    case CallKind::Rename:
    case CallKind::LinkUnnamed:
        return naming;
    case CallKind::ChangeMode:
    case CallKind::ChangeOwner:
        return permission;
    case CallKind::Truncate:
    case CallKind::Sync:
    case CallKind::SyncData:
    case CallKind::StartWriteback:
    case CallKind::SyncFolder:
    case CallKind::SyncFileSystem:
    case CallKind::Unlink:
        return failing;
    }
    return failing;
}

// True only for a Clone or CopyRange failing with EXDEV or EOPNOTSUPP.
bool OnlyRefusesTheKernelsCopy(CallKind kind, int error) {
    return (kind == CallKind::Clone || kind == CallKind::CopyRange) &&
           (error == EXDEV || error == EOPNOTSUPP);
}

// --- The model ---------------------------------------------------------------

CrashDisk::CrashDisk(const std::vector<fs::path>& folders, Fault fault, bool unnamedFiles)
    : fault_(fault), unnamedFiles_(unnamedFiles) {
    // Each regular file found by lstat becomes a model file whose durable bytes are its current
    // contents, so symlinks are skipped; a second name for an inode already seen shares that
    // file's id.
    for (const fs::path& folder : folders) {
        ModelFolder model;
        model.Path = Canonical(folder);
        for (const auto& item : fs::directory_iterator(model.Path)) {
            struct stat info {};
            if (::lstat(item.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            const std::string name = item.path().filename().string();
            const auto known = ids_.find(InodeOf(info));
            int id = 0;
            if (known != ids_.end()) {
                id = known->second;
            } else {
                id = static_cast<int>(files_.size());
                files_.push_back({WholeFile(item.path()), name});
                ids_[InodeOf(info)] = id;
            }
            model.Durable[name] = id;
        }
        // Nothing is pending at the start, so the current names equal the durable ones.
        model.Current = model.Durable;
        folders_.push_back(std::move(model));
    }
}

// Every call is recorded before the decision, so call numbers count refused calls too; in crash
// mode every call from fault_.Call onward fails with EIO, and in error mode only that one call
// fails, with fault_.Error.
bool CrashDisk::Admit(CallKind kind) {
    const size_t call = calls_.size();
    calls_.push_back(kind);
    if (fault_.What == Fault::Kind::Crash && call >= fault_.Call) {
        faultCame_ = true;
        errno = EIO;
        return false;
    }
    if (fault_.What == Fault::Kind::Error && call == fault_.Call) {
        faultCame_ = true;
        errno = fault_.Error;
        return false;
    }
    return true;
}

// A folder the model was not built with gives nullopt, and calls there then leave the model
// unchanged.
std::optional<size_t> CrashDisk::FolderIndexOf(const fs::path& folder) const {
    const fs::path canonical = Canonical(folder);
    for (size_t i = 0; i < folders_.size(); ++i)
        if (folders_[i].Path == canonical)
            return i;
    return std::nullopt;
}

// Splits the path into a modelled folder and a file name, or nullopt when the parent folder is not
// modelled.
std::optional<CrashDisk::Place> CrashDisk::PlaceOf(const std::string& path) const {
    const fs::path given(path);
    const std::optional<size_t> folder = FolderIndexOf(given.parent_path());
    if (!folder)
        return std::nullopt;
    return Place{*folder, given.filename().string()};
}

// nullopt when the descriptor cannot be stat'ed or its inode was never registered, and the byte
// notes then skip the call.
std::optional<int> CrashDisk::FileOf(int fd) const {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    const auto known = ids_.find(InodeOf(info));
    if (known == ids_.end())
        return std::nullopt;
    return known->second;
}

// A new file starts with no durable bytes, so a power cut before any sync leaves it empty.
int CrashDisk::NewFile(int fd, const std::string& label) {
    struct stat info {};
    ::fstat(fd, &info);
    const int id = static_cast<int>(files_.size());
    files_.push_back({std::string(), label});
    // An inode number of a file that is gone may come back for this one.
    ids_[InodeOf(info)] = id;
    return id;
}

// For O_TMPFILE the path names a folder, and a modelled folder gets a new file labelled in
// parentheses; a newly created name adds a Create change; an existing file opened with O_TRUNC
// adds a truncation to 0 bytes.
void CrashDisk::NoteOpened(int fd, const std::string& path, int flags, bool unnamed, bool existed) {
    if (unnamed) {
        if (FolderIndexOf(path))
            NewFile(fd, "(an unnamed file)");
        return;
    }
    if (!existed) {
        const std::optional<Place> place = PlaceOf(path);
        if (place)
            NoteName(ChangeKind::Create, *place, NewFile(fd, place->Name), "");
        return;
    }
    if ((flags & O_TRUNC) != 0)
        NoteBytes(fd, ChangeKind::Truncate, 0, std::string(), 0);
}

void CrashDisk::NoteBytes(int fd, ChangeKind what, uint64_t offset, std::string bytes,
                          uint64_t length) {
    const std::optional<int> file = FileOf(fd);
    if (!file)
        return;
    Change change;
    // The change is tied to the call that Admit recorded last, so it must be noted within the same
    // call.
    change.Call = calls_.size() - 1;
    change.By = calls_.back();
    change.What = what;
    change.File = *file;
    change.Offset = offset;
    change.Length = length;
    change.Bytes = std::move(bytes);
    pending_.push_back(std::move(change));
}

void CrashDisk::NoteName(ChangeKind what, const Place& place, int file, const std::string& from) {
    Change change;
    change.Call = calls_.size() - 1;
    change.By = calls_.back();
    change.What = what;
    change.File = file;
    change.Folder = place.Folder;
    change.Name = place.Name;
    change.From = from;
    // Name changes take effect in Current at once, but they stay pending for the durable state
    // until their folder is synced.
    ApplyToNames(folders_[place.Folder].Current, change);
    // An unnamed file is known by the first name it takes.
    if (file >= 0 && files_[static_cast<size_t>(file)].Label.starts_with('('))
        files_[static_cast<size_t>(file)].Label = place.Name;
    pending_.push_back(std::move(change));
}

void CrashDisk::MakeBytesDurable(int file) {
    // Applies the file's pending byte changes to its durable bytes in call order, never torn, and
    // then drops them; name changes stay pending.
    ModelFile& model = files_[static_cast<size_t>(file)];
    for (const Change& change : pending_)
        if (!change.OfAName() && change.File == file)
            ApplyToBytes(model.Durable, change, false);
    std::erase_if(pending_,
                  [&](const Change& change) { return !change.OfAName() && change.File == file; });
}

void CrashDisk::MakeNamesDurable(size_t folder) {
    // Like MakeBytesDurable, but for the name changes of one folder, which are applied to its
    // durable names.
    for (const Change& change : pending_)
        if (change.OfAName() && change.Folder == folder)
            ApplyToNames(folders_[folder].Durable, change);
    std::erase_if(pending_, [&](const Change& change) {
        return change.OfAName() && change.Folder == folder;
    });
}

// Every file whose inode lies on device (the model knows a file by each
// inode it had) and every folder there.
void CrashDisk::MakeFileSystemDurable(dev_t device) {
    std::set<int> files;
    for (const auto& [inode, file] : ids_)
        if (inode.first == device)
            files.insert(file);
    for (const int file : files)
        MakeBytesDurable(file);
    for (size_t folder = 0; folder < folders_.size(); ++folder) {
        struct stat info {};
        if (::stat(folders_[folder].Path.c_str(), &info) == 0 && info.st_dev == device)
            MakeNamesDurable(folder);
    }
}

namespace {

// A disk writes a sector whole or not at all: a write is torn only where it
// crosses from one sector into the next, here at the boundary nearest its
// middle. How many of its bytes a torn write leaves, or 0 when it lies
// within one sector and cannot be torn.
constexpr uint64_t SectorSize = 512;

// From offset 100 with 1000 bytes, the first boundary is 512, the end is 1100 and the middle is
// 600; the boundary rounds up to 1024, below the end, so 924 bytes stay. From 500 with 20 bytes
// the boundary is 512 and 12 stay; 512 bytes from 0 end at the first boundary and give 0.
size_t TornLength(uint64_t offset, size_t size) {
    const uint64_t first =
        (offset / SectorSize + 1) * SectorSize; // the first boundary after offset
    const uint64_t end = offset + size;
    if (first >= end)
        return 0;
    const uint64_t middle = offset + size / 2;
    const uint64_t last = (end - 1) / SectorSize * SectorSize; // the last boundary before end
    const uint64_t atOrAfterMiddle = (middle + SectorSize - 1) / SectorSize * SectorSize;
    const uint64_t boundary = atOrAfterMiddle < end ? std::max(atOrAfterMiddle, first) : last;
    return static_cast<size_t>(boundary - offset);
}

} // namespace

// A write past the end first pads the bytes with zeros, so a gap in the file reads as zeros; a
// torn write keeps only its first TornLength bytes.
void CrashDisk::ApplyToBytes(std::string& bytes, const Change& change, bool torn) {
    switch (change.What) {
    case ChangeKind::Write: {
        const size_t count =
            torn ? TornLength(static_cast<uint64_t>(change.Offset), change.Bytes.size())
                 : change.Bytes.size();
        const auto offset = static_cast<size_t>(change.Offset);
        if (bytes.size() < offset + count)
            bytes.resize(offset + count, '\0');
        bytes.replace(offset, count, change.Bytes, 0, count);
        break;
    }
    case ChangeKind::Truncate:
        bytes.resize(static_cast<size_t>(change.Length), '\0');
        break;
    case ChangeKind::Replace:
        bytes = change.Bytes;
        break;
    default:
        break;
    }
}

// A Rename with an empty From, such as one coming from another folder, only adds the name; one
// whose file is -1 only removes From.
void CrashDisk::ApplyToNames(std::map<std::string, int>& names, const Change& change) {
    switch (change.What) {
    case ChangeKind::Create:
    case ChangeKind::Link:
        names[change.Name] = change.File;
        break;
    case ChangeKind::Rename:
        if (!change.From.empty() && change.From != change.Name)
            names.erase(change.From);
        if (change.File >= 0)
            names[change.Name] = change.File;
        break;
    case ChangeKind::Unlink:
        names.erase(change.Name);
        break;
    default:
        break;
    }
}

// The file's durable bytes with all its pending byte changes applied: what the model says the file
// holds now.
std::string CrashDisk::CurrentBytes(int file) const {
    std::string bytes = files_[static_cast<size_t>(file)].Durable;
    for (const Change& change : pending_)
        if (!change.OfAName() && change.File == file)
            ApplyToBytes(bytes, change, false);
    return bytes;
}

// --- The calls ---------------------------------------------------------------

int CrashDisk::Open(const std::string& path, int flags, mode_t mode) {
    // O_TMPFILE includes the O_DIRECTORY bits, so the whole mask is compared.
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    if (!Admit(unnamed ? CallKind::OpenUnnamed : CallKind::Open))
        return -1;
    if (unnamed && !unnamedFiles_) {
        errno = EOPNOTSUPP;
        return -1;
    }
    struct stat before {};
    // Whether the name existed is checked before the open, since afterwards a file made by O_CREAT
    // would look as if it had been there already.
    const bool existed = !unnamed && ::lstat(path.c_str(), &before) == 0;
    const int fd = FileCalls::Open(path, flags, mode);
    if (fd >= 0) {
        // The bookkeeping makes system calls of its own, so errno is kept for the caller.
        const ErrnoKept kept;
        NoteOpened(fd, path, flags, unnamed, existed);
    }
    return fd;
}

ssize_t CrashDisk::Write(int fd, const void* data, size_t count) {
    if (!Admit(CallKind::Write))
        return -1;
    // The write goes where the file position stands, so the position is read first and only the n
    // bytes actually written are noted.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const ssize_t n = FileCalls::Write(fd, data, count);
    if (n > 0) {
        const ErrnoKept kept;
        NoteBytes(fd, ChangeKind::Write, static_cast<uint64_t>(at),
                  std::string(static_cast<const char*>(data), static_cast<size_t>(n)), 0);
    }
    return n;
}

ssize_t CrashDisk::WriteAt(int fd, const void* data, size_t count, off_t position) {
    if (!Admit(CallKind::WriteAt))
        return -1;
    const ssize_t n = FileCalls::WriteAt(fd, data, count, position);
    if (n > 0) {
        const ErrnoKept kept;
        NoteBytes(fd, ChangeKind::Write, static_cast<uint64_t>(position),
                  std::string(static_cast<const char*>(data), static_cast<size_t>(n)), 0);
    }
    return n;
}

ssize_t CrashDisk::CopyRange(int from, off_t position, int to, size_t count) {
    if (!Admit(CallKind::CopyRange))
        return -1;
    const off_t at = ::lseek(to, 0, SEEK_CUR);
    // A copy goes on when it reads the same source from where the last successful copy ended. A
    // fresh copy of 1000 bytes asks for 500; the next call, starting 500 bytes on, goes on and
    // asks for the other 500.
    const bool goesOn = from == lastCopyFrom_ && position == lastCopyEnd_;
    size_t asked = std::min(count, KernelCopyPiece);
    if (!goesOn && count >= 2)
        asked = std::min(asked, count / 2);
    const ssize_t n = FileCalls::CopyRange(from, position, to, asked);
    if (n > 0) {
        const ErrnoKept kept;
        lastCopyFrom_ = from;
        lastCopyEnd_ = position + n;
        // The copied bytes are read back from the source at the same position, so the note holds
        // exactly what the copy put into the target.
        NoteBytes(to, ChangeKind::Write, static_cast<uint64_t>(at),
                  BytesAt(from, position, static_cast<size_t>(n)), 0);
    }
    return n;
}

int CrashDisk::Clone(int to, int from) {
    if (!Admit(CallKind::Clone))
        return -1;
    const int result = FileCalls::Clone(to, from);
    if (result == 0) {
        const ErrnoKept kept;
        // A clone replaces the whole target, so the model notes the source's bytes as read after
        // the clone.
        NoteBytes(to, ChangeKind::Replace, 0, FileBytesOf(from).value_or(std::string()), 0);
    }
    return result;
}

int CrashDisk::Truncate(int fd, off_t length) {
    if (!Admit(CallKind::Truncate))
        return -1;
    const int result = FileCalls::Truncate(fd, length);
    if (result == 0) {
        const ErrnoKept kept;
        NoteBytes(fd, ChangeKind::Truncate, 0, std::string(), static_cast<uint64_t>(length));
    }
    return result;
}

// The syncs change the model alone: what is on the disk for certain is the
// model's to say, and the real disk's own syncs would only cost time.
int CrashDisk::Sync(int fd) {
    if (!Admit(CallKind::Sync))
        return -1;
    // A closed descriptor fails here with the errno fstat left.
    if (!IsOpenDescriptor(fd))
        return -1;
    if (const std::optional<int> file = FileOf(fd))
        MakeBytesDurable(*file);
    return 0;
}

int CrashDisk::SyncData(int fd) {
    if (!Admit(CallKind::SyncData))
        return -1;
    if (!IsOpenDescriptor(fd))
        return -1;
    if (const std::optional<int> file = FileOf(fd))
        MakeBytesDurable(*file);
    return 0;
}

// Only checks the descriptor: starting writeback makes nothing durable in the model.
int CrashDisk::StartWriteback(int fd, off_t, off_t, unsigned) {
    if (!Admit(CallKind::StartWriteback))
        return -1;
    return IsOpenDescriptor(fd) ? 0 : -1;
}

int CrashDisk::SyncFolder(const std::string& folder) {
    if (!Admit(CallKind::SyncFolder))
        return -1;
    // The folder is opened only to check that it exists as a folder; only the model's names are
    // made durable.
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ::close(fd);
    if (const std::optional<size_t> index = FolderIndexOf(folder))
        MakeNamesDurable(*index);
    return 0;
}

// Makes durable every modelled file and folder on the same device as fd.
int CrashDisk::SyncFileSystem(int fd) {
    if (!Admit(CallKind::SyncFileSystem))
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return -1;
    MakeFileSystemDurable(info.st_dev);
    return 0;
}

int CrashDisk::Rename(const std::string& from, const std::string& to) {
    if (!Admit(CallKind::Rename))
        return -1;
    struct stat moved {};
    // The source is stat'ed before the rename, since afterwards its name no longer leads to the
    // moved file.
    const bool found = ::lstat(from.c_str(), &moved) == 0;
    const int result = FileCalls::Rename(from, to);
    if (result != 0)
        return result;
    const ErrnoKept kept;
    int file = -1;
    if (found) {
        const auto known = ids_.find(InodeOf(moved));
        if (known != ids_.end()) {
            file = known->second;
        } else {
            // A file from outside the folders under test: it comes in as it is.
            file = static_cast<int>(files_.size());
            // The bytes are read from the new name, because the file has already moved.
            files_.push_back({WholeFile(to), fs::path(to).filename().string()});
            ids_[InodeOf(moved)] = file;
        }
    }
    const std::optional<Place> source = PlaceOf(from);
    const std::optional<Place> target = PlaceOf(to);
    if (target) {
        const bool sameFolder = source && source->Folder == target->Folder;
        // Within one folder a rename is one change. Across modelled folders it is a Rename at the
        // target plus an Unlink at the source, two pending changes a power cut may keep apart. A
        // move out of the modelled folders is only an Unlink.
        NoteName(ChangeKind::Rename, *target, file, sameFolder ? source->Name : std::string());
        if (source && !sameFolder)
            NoteName(ChangeKind::Unlink, *source, -1, "");
    } else if (source) {
        NoteName(ChangeKind::Unlink, *source, -1, "");
    }
    return result;
}

int CrashDisk::LinkUnnamed(int fd, const std::string& path) {
    if (!Admit(CallKind::LinkUnnamed))
        return -1;
    // Linking an unnamed file adds a Link change, and NoteName gives the file that first name as
    // its label.
    const int result = FileCalls::LinkUnnamed(fd, path);
    if (result == 0) {
        const ErrnoKept kept;
        const std::optional<Place> place = PlaceOf(path);
        const std::optional<int> file = FileOf(fd);
        if (place && file)
            NoteName(ChangeKind::Link, *place, *file, "");
    }
    return result;
}

int CrashDisk::Unlink(const std::string& path) {
    if (!Admit(CallKind::Unlink))
        return -1;
    const int result = FileCalls::Unlink(path);
    if (result == 0) {
        const ErrnoKept kept;
        if (const std::optional<Place> place = PlaceOf(path))
            NoteName(ChangeKind::Unlink, *place, -1, "");
    }
    return result;
}

int CrashDisk::ChangeMode(int fd, mode_t mode) {
    if (!Admit(CallKind::ChangeMode))
        return -1;
    // Mode and owner changes go through Admit, so they can be failed, but the model records
    // nothing for them.
    return FileCalls::ChangeMode(fd, mode);
}

int CrashDisk::ChangeOwner(int fd, uid_t owner, gid_t group) {
    if (!Admit(CallKind::ChangeOwner))
        return -1;
    return FileCalls::ChangeOwner(fd, owner, group);
}

// --- What the disk holds -----------------------------------------------------

std::vector<std::string> CrashDisk::DifferencesFromDisk() const {
    // Compares the model's current names and bytes with the real folders: a modelled name missing,
    // a name no call made, a name on another inode, or other bytes each give one message; symlinks
    // count as missing.
    std::vector<std::string> differences;
    for (const ModelFolder& folder : folders_) {
        std::set<std::string> names;
        for (const auto& item : fs::directory_iterator(folder.Path))
            if (item.is_regular_file() && !item.is_symlink())
                names.insert(item.path().filename().string());
        for (const auto& [name, id] : folder.Current)
            if (!names.contains(name))
                differences.push_back(name + " is gone from the disk, though no call removed it");
        for (const std::string& name : names) {
            const fs::path path = folder.Path / name;
            const auto modelled = folder.Current.find(name);
            if (modelled == folder.Current.end()) {
                differences.push_back(name + " is on the disk, though no call through "
                                             "shx::Files() gave it that name");
                continue;
            }
            struct stat info {};
            ::lstat(path.c_str(), &info);
            const auto known = ids_.find(InodeOf(info));
            if (known == ids_.end() || known->second != modelled->second) {
                differences.push_back(name + " names another file than the calls gave it");
                continue;
            }
            if (WholeFile(path) != CurrentBytes(modelled->second))
                differences.push_back(name + " holds other bytes than the calls wrote");
        }
    }
    return differences;
}

// Renders a change as its call number and kind with what it did, for naming the choice a power-cut
// state came from.
std::string CrashDisk::Described(const Change& change) const {
    const std::string call = "call " + std::to_string(change.Call) + " " + CallName(change.By);
    const auto label = [&](int file) {
        return file >= 0 ? files_[static_cast<size_t>(file)].Label : std::string("?");
    };
    switch (change.What) {
    case ChangeKind::Write:
        return call + ": " + std::to_string(change.Bytes.size()) + " bytes at " +
               std::to_string(change.Offset) + " of " + label(change.File);
    case ChangeKind::Truncate:
        return call + ": " + label(change.File) + " to " + std::to_string(change.Length) + " bytes";
    case ChangeKind::Replace:
        return call + ": " + label(change.File) + " a copy of " +
               std::to_string(change.Bytes.size()) + " bytes";
    case ChangeKind::Create:
        return call + ": makes " + change.Name;
    case ChangeKind::Link:
        return call + ": names " + change.Name;
    case ChangeKind::Rename:
        return call + ": " + (change.From.empty() ? std::string("?") : change.From) + " -> " +
               change.Name;
    case ChangeKind::Unlink:
        return call + ": removes " + change.Name;
    }
    return call;
}

std::vector<CrashDisk::Choice> CrashDisk::Choices() const {
    // With count pending changes it lists none, all, every shorter prefix, each change alone, all
    // but each change, and each prefix whose last change is a write that can be torn. Overlapping
    // choices, such as one change alone when count is 1, are dropped by ForEachPowerCutState.
    const size_t count = pending_.size();
    const std::string of = " of " + std::to_string(count) + " pending";
    std::vector<Choice> choices;
    const auto prefix = [&](size_t length) {
        std::vector<bool> applied(count, false);
        std::fill_n(applied.begin(), length, true);
        return applied;
    };
    choices.push_back({prefix(0), std::nullopt, "nothing pending", "none" + of});
    choices.push_back({prefix(count), std::nullopt, "all", "all" + of});
    for (size_t length = 1; length < count; ++length)
        choices.push_back({prefix(length), std::nullopt, "a prefix",
                           "the first " + std::to_string(length) + of + ", up to " +
                               Described(pending_[length - 1])});
    for (size_t i = 0; i < count; ++i) {
        std::vector<bool> alone(count, false);
        alone[i] = true;
        choices.push_back({alone, std::nullopt, "one alone (" + CallName(pending_[i].By) + ")",
                           "only " + Described(pending_[i]) + of});
        std::vector<bool> allBut(count, true);
        allBut[i] = false;
        choices.push_back({allBut, std::nullopt, "all but one (" + CallName(pending_[i].By) + ")",
                           "all but " + Described(pending_[i]) + of});
    }
    for (size_t length = 1; length <= count; ++length) {
        const Change& last = pending_[length - 1];
        if (last.What != ChangeKind::Write ||
            TornLength(static_cast<uint64_t>(last.Offset), last.Bytes.size()) == 0)
            continue;
        choices.push_back(
            {prefix(length), length - 1,
             "a prefix ending in a torn write (" + CallName(last.By) + ")",
             "the first " + std::to_string(length) + of + ", the last torn: " + Described(last)});
    }
    return choices;
}

// Names start from each folder's durable names plus the chosen name changes. A file's bytes start
// from its durable bytes plus its chosen byte changes in order, the torn index cut short, cached
// so a file under two names is built once. A file without a name in any folder does not appear.
PowerCutState CrashDisk::Build(const Choice& choice) const {
    PowerCutState state;
    state.Kind = choice.Kind;
    state.Label = choice.Label;
    state.DurableOnly = std::none_of(choice.Applied.begin(), choice.Applied.end(),
                                     [](bool applied) { return applied; });
    std::vector<std::map<std::string, int>> names;
    for (const ModelFolder& folder : folders_)
        names.push_back(folder.Durable);
    for (size_t i = 0; i < pending_.size(); ++i)
        if (choice.Applied[i] && pending_[i].OfAName())
            ApplyToNames(names[pending_[i].Folder], pending_[i]);
    std::map<int, std::string> bytesOf;
    const auto bytes = [&](int file) -> const std::string& {
        const auto made = bytesOf.find(file);
        if (made != bytesOf.end())
            return made->second;
        std::string result = files_[static_cast<size_t>(file)].Durable;
        for (size_t i = 0; i < pending_.size(); ++i)
            if (choice.Applied[i] && !pending_[i].OfAName() && pending_[i].File == file)
                ApplyToBytes(result, pending_[i], choice.Torn == i);
        return bytesOf.emplace(file, std::move(result)).first->second;
    };
    for (const auto& folder : names) {
        std::map<std::string, StateFile> files;
        for (const auto& [name, id] : folder)
            files[name] = {id, bytes(id)};
        state.Folders.push_back(std::move(files));
    }
    return state;
}

// Counts every distinct choice built, but visits only states whose signature is new, so the count
// can exceed the visits.
size_t
CrashDisk::ForEachPowerCutState(const std::function<void(const PowerCutState&)>& visit) const {
    std::set<std::string> chosen;
    std::set<std::string> seen;
    size_t made = 0;
    for (const Choice& choice : Choices()) {
        if (!chosen.insert(ChoiceKey(choice.Applied, choice.Torn)).second)
            continue;
        const PowerCutState state = Build(choice);
        ++made;
        if (seen.insert(Signature(state)).second)
            visit(state);
    }
    return made;
}

PowerCutState CrashDisk::DurableState() const {
    // The state with no pending change applied: only what the syncs have made durable.
    return Build({std::vector<bool>(pending_.size(), false), std::nullopt, "nothing pending",
                  "none of " + std::to_string(pending_.size()) + " pending"});
}

std::string WholeFile(const fs::path& path) {
    // Throws runtime_error when the file cannot be opened or stat'ed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::optional<std::string> bytes = fd >= 0 ? FileBytesOf(fd) : std::nullopt;
    if (fd >= 0)
        ::close(fd);
    if (!bytes)
        throw std::runtime_error("cannot read " + path.string());
    return std::move(*bytes);
}

std::vector<fs::path> Materialize(const PowerCutState& state, const fs::path& root) {
    std::vector<fs::path> folders;
    for (size_t i = 0; i < state.Folders.size(); ++i) {
        // Folder i of the state becomes root/i, in the order of state.Folders.
        const fs::path folder = root / std::to_string(i);
        fs::create_directories(folder);
        for (const auto& [name, file] : state.Folders[i])
            fixtures::WriteFileBytes(folder / name, file.Bytes);
        folders.push_back(folder);
    }
    return folders;
}

} // namespace shx::crash
