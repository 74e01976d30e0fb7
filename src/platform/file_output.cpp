#include "platform/file_output.h"

#include "platform/errors.h"
#include "platform/file_calls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shx {

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

// The parts of a file being written that a waiting replacement
// (ReplacementBatch) keeps until its rename.
namespace written_file_parts {

// Holds the file at path, when there is one that can be opened, with sharing
// denied until destroyed; Refused() tells that another opener holds it so.
class ExistingFileHold {
public:
    explicit ExistingFileHold(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        absent_ = fd_ < 0 && errno == ENOENT;
        refused_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    }
    ~ExistingFileHold() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ExistingFileHold(const ExistingFileHold&) = delete;
    ExistingFileHold& operator=(const ExistingFileHold&) = delete;

    bool Refused() const { return refused_; }
    bool Absent() const { return absent_; }
    bool IsFolder() const {
        struct stat info {};
        return fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode);
    }

private:
    int fd_;
    bool refused_ = false;
    bool absent_ = false;
};

// The temporary names of the files being written under a name of their own,
// for a signal handler to remove: fixed slots that need no allocation and no
// lock, so that the handler may read them at any moment.
struct PartialFileSlot {
    std::atomic<int> State{0}; // 0 free, 1 being filled, 2 holds a name
    char Name[PATH_MAX];
};
// Room for the replacements that wait in a batch under their temporary names
// (ReplacementBatch, where the file system makes no unnamed files), and
// beside them for the files that other writers have under a name meanwhile.
constexpr size_t MostWaitingReplacements = 128;
PartialFileSlot PartialFiles[MostWaitingReplacements + 32];

// Keeps a temporary file's name in a slot while it exists; without a free
// slot the file is still written, just not removed by a signal.
class PartialFileMark {
public:
    PartialFileMark() = default;
    explicit PartialFileMark(const std::string& name) {
        if (Reserve())
            Name(name);
    }
    ~PartialFileMark() { Release(); }
    PartialFileMark(const PartialFileMark&) = delete;
    PartialFileMark& operator=(const PartialFileMark&) = delete;

    // Takes a free slot for a name that comes later; false when none is free.
    bool Reserve() {
        for (PartialFileSlot& slot : PartialFiles) {
            int expected = 0;
            if (!slot.State.compare_exchange_strong(expected, 1))
                continue;
            slot_ = &slot;
            return true;
        }
        return false;
    }
    // From now on a signal removes name; the slot must be reserved.
    void Name(const std::string& name) {
        if (!slot_)
            return;
        if (name.size() >= PATH_MAX) {
            Release();
            return;
        }
        std::memcpy(slot_->Name, name.c_str(), name.size() + 1);
        slot_->State.store(2);
    }
    void Release() {
        if (slot_)
            slot_->State.store(0);
        slot_ = nullptr;
    }

private:
    PartialFileSlot* slot_ = nullptr;
};

} // namespace written_file_parts

namespace {

using written_file_parts::ExistingFileHold;
using written_file_parts::MostWaitingReplacements;
using written_file_parts::PartialFileMark;
using written_file_parts::PartialFiles;
using written_file_parts::PartialFileSlot;

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The files to cut back to a length when a signal ends the program, in slots
// like the partial files'.
struct CutBackSlot {
    std::atomic<int> State{0}; // 0 free, 1 being filled, 2 holds a file
    int Descriptor = -1;
    off_t Length = 0;
};
CutBackSlot CutBackFiles[8];

extern "C" void RemovePartialFilesAndEnd(int signal) {
    for (PartialFileSlot& slot : PartialFiles)
        if (slot.State.load() == 2)
            ::unlink(slot.Name);
    for (CutBackSlot& slot : CutBackFiles)
        if (slot.State.load() == 2)
            (void)::ftruncate(slot.Descriptor, slot.Length);
    // The handler was reset to the default when it was called: the signal,
    // held until the handler returns, then ends the program as it would have.
    ::raise(signal);
}

std::string TemporaryNameBeside(const std::string& path) {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static thread_local std::mt19937 random(std::random_device{}());
    const std::string folder = FolderOf(path);
    std::string name = (path.find('/') == std::string::npos ? std::string() : folder + "/") + "." +
                       FileNameOfPath(path).substr(0, 32) + ".part-";
    for (int i = 0; i < 8; ++i)
        name += Letters[random() % (sizeof Letters - 1)];
    return name;
}

EStreamError NotSynced(const std::string& path, int error) {
    return EStreamError("cannot sync " + path + " to the disk: " + std::strerror(error));
}

EFileNotSynced FolderNotSynced(const std::string& path, int error) {
    return EFileNotSynced(path + " is written, but its folder could not be synced to the disk: " +
                          std::strerror(error));
}

// Puts a complete file's bytes on the disk before it takes its name, where
// the durability asks for it.
void SyncBeforeNaming(TFileStream& file, const std::string& path, bool synced) {
    if (!synced)
        return;
    if (const int error = file.Sync(); error != 0)
        throw NotSynced(path, error);
}

// The new name reaches the disk: without this a power cut can bring back
// the folder as it was before the rename.
void SyncNameOf(const std::string& path, bool synced) {
    if (!synced)
        return;
    if (Files().SyncFolder(FolderOf(path)) != 0)
        throw FolderNotSynced(path, errno);
}

// Links a complete unnamed file under a temporary name beside path and
// returns that name; raises EFCreateError for path when it cannot.
std::string LinkUnderTemporaryName(TFileStream& unnamed, const std::string& path) {
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        std::string temporaryName = TemporaryNameBeside(path);
        error = unnamed.LinkAs(temporaryName);
        if (error == 0)
            return temporaryName;
    }
    throw EFCreateError(path, error);
}

// Gives a complete unnamed file the name path, replacing what is there in one
// step: it is linked under a temporary name and renamed over path, with the
// ending signals held in between.
void PlaceUnnamed(TFileStream& unnamed, const std::string& path, bool synced) {
    SyncBeforeNaming(unnamed, path, synced);
    {
        const EndingSignalsHeld held;
        const std::string temporaryName = LinkUnderTemporaryName(unnamed, path);
        if (Files().Rename(temporaryName, path) != 0) {
            const int error = errno;
            Files().Unlink(temporaryName);
            throw EFCreateError(path, error);
        }
    }
    SyncNameOf(path, synced);
}

// Where the file system makes no unnamed files: a file under a temporary
// name, removed when write fails or an ending signal comes, renamed over
// path when complete.
void ReplaceThroughNamedTemporary(const std::string& path,
                                  const std::function<void(TStream&)>& write, bool synced) {
    std::unique_ptr<TFileStream> temporary;
    try {
        temporary = TFileStream::CreateTemporary(FolderOf(path), FileNameOfPath(path));
    } catch (const EFCreateError& error) {
        throw EFCreateError(path, error.SystemError());
    }
    const std::string temporaryName = temporary->FileName();
    const PartialFileMark mark(temporaryName);
    try {
        write(*temporary);
        SyncBeforeNaming(*temporary, path, synced);
    } catch (...) {
        temporary.reset();
        Files().Unlink(temporaryName);
        throw;
    }
    {
        const EndingSignalsHeld held;
        if (Files().Rename(temporaryName, path) != 0) {
            const int error = errno;
            temporary.reset();
            Files().Unlink(temporaryName);
            throw EFCreateError(path, error);
        }
    }
    SyncNameOf(path, synced);
}

// The bytes go to a file without a name, which takes path only when whole:
// an interruption at any point (even one no handler sees) leaves path as it
// was and nothing beside it.
void ReplaceThroughTemporary(const std::string& path, const std::function<void(TStream&)>& write,
                             bool synced) {
    const std::unique_ptr<TFileStream> unnamed = TFileStream::CreateUnnamed(FolderOf(path));
    if (!unnamed) {
        ReplaceThroughNamedTemporary(path, write, synced);
        return;
    }
    write(*unnamed);
    PlaceUnnamed(*unnamed, path, synced);
}

// A file that does not exist yet is written without any name and takes path
// in one step once complete: one change to the folder instead of a create and
// a rename. False where the file system cannot make unnamed files.
bool WriteNewFileUnnamed(const std::string& path, const std::function<void(TStream&)>& write,
                         Durability durability) {
    const std::unique_ptr<TFileStream> unnamed = TFileStream::CreateUnnamed(FolderOf(path));
    if (!unnamed)
        return false;
    write(*unnamed);
    const bool synced = durability == Durability::Synced;
    SyncBeforeNaming(*unnamed, path, synced);
    const int error = unnamed->LinkAs(path);
    if (error == EEXIST) {
        // Another program made path meanwhile (or it is a dangling link):
        // replace it as any existing file is replaced, with the bytes written.
        if (ExistingFileHold(path).Refused())
            throw EFCreateError(path, EWOULDBLOCK);
        PlaceUnnamed(*unnamed, path, durability != Durability::Cached);
    } else if (error != 0) {
        throw EFCreateError(path, error);
    } else {
        SyncNameOf(path, synced);
    }
    return true;
}

// A small file that did not exist a moment ago, made under its name and
// written in place; false when a file has that name after all.
bool WriteNewFileInPlace(const std::string& path, const std::function<void(TStream&)>& write) {
    std::unique_ptr<TFileStream> file;
    std::optional<PartialFileMark> mark;
    {
        // The file and the record of its name come into being together: an
        // ending signal between the two would leave an empty file behind.
        const EndingSignalsHeld held;
        file = TFileStream::CreateNew(path);
        if (!file)
            return false;
        mark.emplace(path);
    }
    try {
        write(*file);
    } catch (...) {
        file.reset();
        Files().Unlink(path);
        throw;
    }
    return true;
}

} // namespace

EndingSignalsHeld::EndingSignalsHeld() {
    static_assert(sizeof before_ >= sizeof(sigset_t), "room for a signal mask");
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : EndingSignals)
        sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(before_));
}

EndingSignalsHeld::~EndingSignalsHeld() {
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(before_), nullptr);
}

CutBackOnSignal::CutBackOnSignal(const TFileStream& file, int64_t length) {
    for (CutBackSlot& slot : CutBackFiles) {
        int expected = 0;
        if (!slot.State.compare_exchange_strong(expected, 1))
            continue;
        slot.Descriptor = file.Handle();
        slot.Length = static_cast<off_t>(length);
        slot.State.store(2);
        slot_ = &slot;
        return;
    }
    // Without a free slot a signal leaves the appended bytes; no reader sees
    // them, since the file's own table does not name them.
}

CutBackOnSignal::~CutBackOnSignal() {
    KeepAppended();
}

void CutBackOnSignal::KeepAppended() {
    if (slot_)
        static_cast<CutBackSlot*>(slot_)->State.store(0);
    slot_ = nullptr;
}

void ReplaceHeldFileWhole(const std::string& path, const std::function<void(TStream&)>& write) {
    ReplaceThroughTemporary(path, write, true);
}

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

void WriteFileWhole(const std::string& path, const std::function<void(TStream&)>& write,
                    ExpectedFile expected, Durability durability) {
    if (expected == ExpectedFile::NewSmall && durability != Durability::Synced &&
        WriteNewFileInPlace(path, write))
        return;
    const ExistingFileHold existing(path);
    if (existing.Refused())
        throw EFCreateError(path, EWOULDBLOCK);
    if (existing.Absent() && WriteNewFileUnnamed(path, write, durability))
        return;
    ReplaceThroughTemporary(path, write, durability != Durability::Cached);
}

// --- Replacements that wait for their names -----------------------------------

struct ReplacementBatch::Waiting {
    size_t Tag = 0;
    std::string Path;
    std::string TemporaryName;
    const Folder* Where = nullptr;
    std::unique_ptr<written_file_parts::ExistingFileHold> Replaced;
    std::unique_ptr<TFileStream> File;
    written_file_parts::PartialFileMark Mark;
    std::exception_ptr Failure;
};

namespace {

// Each waiting file holds its own descriptor and the replaced file's: a
// batch keeps to a quarter of the descriptors the process may open.
size_t WaitingFilesAllowed(size_t asked) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        asked = std::min<size_t>(asked, limit.rlim_cur / 8);
    return std::clamp<size_t>(asked, 1, MostWaitingReplacements);
}

} // namespace

ReplacementBatch::ReplacementBatch(ReplacementLimits limits)
    : mostFiles_(WaitingFilesAllowed(limits.Files)), mostBytes_(limits.Bytes) {}

ReplacementBatch::~ReplacementBatch() {
    RemoveWaiting();
    for (const auto& [path, folder] : folders_)
        if (folder.Descriptor >= 0)
            ::close(folder.Descriptor);
}

bool ReplacementBatch::Full() const {
    return waiting_.size() >= mostFiles_ || waitingBytes_ >= mostBytes_;
}

bool ReplacementBatch::Write(const std::string& path, const std::function<void(TStream&)>& write,
                             ExpectedFile expected, size_t tag) {
    if (expected == ExpectedFile::NewSmall && WriteNewFileInPlace(path, write))
        return false;
    auto replaced = std::make_unique<ExistingFileHold>(path);
    if (replaced->Refused())
        throw EFCreateError(path, EWOULDBLOCK);
    if (replaced->Absent() && WriteNewFileUnnamed(path, write, Durability::SyncedWhenReplacing))
        return false;
    if (replaced->IsFolder())
        throw EFCreateError(path, EISDIR);
    auto waiting = std::make_unique<Waiting>();
    waiting->Tag = tag;
    waiting->Path = path;
    waiting->Where = &FolderOfPath(path);
    if (!WriteWaiting(*waiting, write))
        return false;
    waiting->Replaced = std::move(replaced);
    waitingBytes_ += static_cast<uint64_t>(std::max<int64_t>(waiting->File->Position(), 0));
    waitingPaths_.insert(path);
    waiting_.push_back(std::move(waiting));
    return true;
}

const ReplacementBatch::Folder& ReplacementBatch::FolderOfPath(const std::string& path) {
    const std::string folder = FolderOf(path);
    const auto known = folders_.find(folder);
    if (known != folders_.end())
        return known->second;
    Folder opened;
    opened.Descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (opened.Descriptor >= 0 && ::fstat(opened.Descriptor, &info) == 0)
        opened.Device = info.st_dev;
    return folders_.emplace(folder, opened).first->second;
}

// The complete file waits without a name: whatever ends the program before
// its turn, nothing of it stays. False when it was written whole at once
// instead, where it would need a name and no slot for one is left.
bool ReplacementBatch::WriteWaiting(Waiting& waiting, const std::function<void(TStream&)>& write) {
    waiting.File = TFileStream::CreateUnnamed(FolderOf(waiting.Path));
    if (waiting.File) {
        write(*waiting.File);
        return true;
    }
    if (!waiting.Mark.Reserve()) {
        ReplaceThroughNamedTemporary(waiting.Path, write, true);
        return false;
    }
    WriteNamedTemporary(waiting, write);
    return true;
}

// Where the file system makes no unnamed files, the temporary file is made
// under its name, which its mark holds from the start.
void ReplacementBatch::WriteNamedTemporary(Waiting& waiting,
                                           const std::function<void(TStream&)>& write) {
    {
        const EndingSignalsHeld held;
        try {
            waiting.File =
                TFileStream::CreateTemporary(FolderOf(waiting.Path), FileNameOfPath(waiting.Path));
        } catch (const EFCreateError& error) {
            throw EFCreateError(waiting.Path, error.SystemError());
        }
        waiting.TemporaryName = waiting.File->FileName();
        waiting.Mark.Name(waiting.TemporaryName);
    }
    try {
        write(*waiting.File);
    } catch (...) {
        waiting.File.reset();
        Files().Unlink(waiting.TemporaryName);
        throw;
    }
}

std::vector<ReplacementBatch::Placed> ReplacementBatch::PlaceAll() {
    if (waiting_.empty())
        return {};
    SyncWaitingBytes();
    RenameWaiting();
    SyncRenamedNames();
    std::vector<Placed> placed;
    placed.reserve(waiting_.size());
    for (const std::unique_ptr<Waiting>& waiting : waiting_)
        placed.push_back({waiting->Tag, waiting->Failure});
    waiting_.clear();
    waitingPaths_.clear();
    waitingBytes_ = 0;
    return placed;
}

// One sync of each file system that the waiting files lie on puts all their
// bytes on the disk; where it fails, or no folder could be opened for it,
// each file is synced on its own.
void ReplacementBatch::SyncWaitingBytes() {
    std::map<uint64_t, bool> synced; // by file system
    for (const std::unique_ptr<Waiting>& waiting : waiting_) {
        const Folder& folder = *waiting->Where;
        if (folder.Descriptor < 0)
            continue;
        if (!synced.contains(folder.Device))
            synced[folder.Device] = Files().SyncFileSystem(folder.Descriptor) == 0;
    }
    for (const std::unique_ptr<Waiting>& waiting : waiting_) {
        const Folder& folder = *waiting->Where;
        if (folder.Descriptor >= 0 && synced[folder.Device])
            continue;
        if (const int error = waiting->File->Sync(); error != 0)
            waiting->Failure = std::make_exception_ptr(NotSynced(waiting->Path, error));
    }
}

// Each synced file replaces its old one in one step; a file that cannot is
// removed, and the old one stays.
void ReplacementBatch::RenameWaiting() {
    const EndingSignalsHeld held;
    for (const std::unique_ptr<Waiting>& waiting : waiting_) {
        if (!waiting->Failure)
            RenameOver(*waiting);
        if (waiting->Failure && !waiting->TemporaryName.empty())
            Files().Unlink(waiting->TemporaryName);
        waiting->Mark.Release();
    }
}

// An unnamed file is linked under a temporary name first, and that name is
// renamed over the file it replaces.
void ReplacementBatch::RenameOver(Waiting& waiting) {
    try {
        if (waiting.TemporaryName.empty())
            waiting.TemporaryName = LinkUnderTemporaryName(*waiting.File, waiting.Path);
    } catch (const EFCreateError&) {
        waiting.Failure = std::current_exception();
        return;
    }
    if (Files().Rename(waiting.TemporaryName, waiting.Path) != 0) {
        const int error = errno;
        waiting.Failure = std::make_exception_ptr(EFCreateError(waiting.Path, error));
    }
}

// The new names reach the disk: without this a power cut can bring back
// the folders as they were before the renames.
void ReplacementBatch::SyncRenamedNames() {
    std::map<std::string, int> errors; // by folder
    for (const std::unique_ptr<Waiting>& waiting : waiting_) {
        if (waiting->Failure)
            continue;
        const std::string folder = FolderOf(waiting->Path);
        if (!errors.contains(folder))
            errors[folder] = Files().SyncFolder(folder) == 0 ? 0 : errno;
        if (const int error = errors[folder]; error != 0)
            waiting->Failure = std::make_exception_ptr(FolderNotSynced(waiting->Path, error));
    }
}

void ReplacementBatch::RemoveWaiting() {
    for (const std::unique_ptr<Waiting>& waiting : waiting_) {
        waiting->File.reset();
        if (!waiting->TemporaryName.empty())
            Files().Unlink(waiting->TemporaryName);
    }
    waiting_.clear();
    waitingPaths_.clear();
    waitingBytes_ = 0;
}

std::string FileNameOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::unordered_set<std::string> FileNamesIn(const std::string& folder) {
    std::unordered_set<std::string> names;
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!listing)
        return names;
    while (const dirent* entry = ::readdir(listing))
        names.insert(entry->d_name);
    ::closedir(listing);
    return names;
}

void RemovePartialFilesOnSignals() {
    for (const int signal : EndingSignals) {
        struct sigaction action {};
        action.sa_handler = RemovePartialFilesAndEnd;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (const int other : EndingSignals)
            sigaddset(&action.sa_mask, other);
        struct sigaction before {};
        // A signal that the caller's own parent ignores (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace shx

namespace shx {

namespace {

// The file whose temporary name (TemporaryNameBeside) name is, as the name
// holds it (the first 32 bytes), or "" when name is no such name.
std::string FileOfTemporaryName(const std::string& name) {
    static constexpr std::string_view Mark = ".part-";
    constexpr size_t Letters = 8;
    if (name.size() < 1 + Mark.size() + Letters + 1 || name.front() != '.')
        return "";
    const size_t mark = name.size() - Letters - Mark.size();
    if (name.compare(mark, Mark.size(), Mark) != 0)
        return "";
    return name.substr(1, mark - 1);
}

void RemoveIfAbandoned(const std::string& temporary) {
    // Every writer holds its temporary file locked until it is renamed.
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        Files().Unlink(temporary);
    ::close(fd);
}

} // namespace

void RemoveAbandonedTemporaries(const std::string& folder,
                                const std::unordered_set<std::string>& listed,
                                const std::unordered_set<std::string>& files) {
    std::unordered_set<std::string> held;
    for (const std::string& file : files)
        held.insert(file.substr(0, 32));
    for (const std::string& name : listed) {
        const std::string file = FileOfTemporaryName(name);
        if (!file.empty() && held.contains(file))
            RemoveIfAbandoned(JoinPath(folder, name));
    }
}

void RemoveAbandonedTemporaries(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::string file = FileNameOfPath(path);
    RemoveAbandonedTemporaries(folder, FileNamesIn(folder), {file, file + ".bak"});
}

} // namespace shx
