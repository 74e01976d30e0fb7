#include "platform/file_output.h"

#include "platform/errors.h"
#include "platform/file_calls.h"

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
#include <sys/stat.h>
#include <unistd.h>

namespace shx {

namespace {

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

private:
    int fd_;
    bool refused_ = false;
    bool absent_ = false;
};

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary names of the files being written under a name of their own,
// for a signal handler to remove: fixed slots that need no allocation and no
// lock, so that the handler may read them at any moment.
struct PartialFileSlot {
    std::atomic<int> State{0}; // 0 free, 1 being filled, 2 holds a name
    char Name[PATH_MAX];
};
PartialFileSlot PartialFiles[32];

// Keeps a temporary file's name in a slot while it exists; without a free
// slot the file is still written, just not removed by a signal.
class PartialFileMark {
public:
    explicit PartialFileMark(const std::string& name) {
        if (name.size() >= PATH_MAX)
            return;
        for (PartialFileSlot& slot : PartialFiles) {
            int expected = 0;
            if (!slot.State.compare_exchange_strong(expected, 1))
                continue;
            std::memcpy(slot.Name, name.c_str(), name.size() + 1);
            slot.State.store(2);
            slot_ = &slot;
            return;
        }
    }
    ~PartialFileMark() {
        if (slot_)
            slot_->State.store(0);
    }
    PartialFileMark(const PartialFileMark&) = delete;
    PartialFileMark& operator=(const PartialFileMark&) = delete;

private:
    PartialFileSlot* slot_ = nullptr;
};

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

// Puts a complete file's bytes on the disk before it takes its name, where
// the durability asks for it.
void SyncBeforeNaming(TFileStream& file, const std::string& path, bool synced) {
    if (!synced)
        return;
    if (const int error = file.Sync(); error != 0)
        throw EStreamError("cannot sync " + path + " to the disk: " + std::strerror(error));
}

// The new name reaches the disk: without this a power cut can bring back
// the folder as it was before the rename.
void SyncNameOf(const std::string& path, bool synced) {
    if (!synced)
        return;
    if (Files().SyncFolder(FolderOf(path)) != 0)
        throw EFileNotSynced(
            path +
            " is written, but its folder could not be synced to the disk: " + std::strerror(errno));
}

// Gives a complete unnamed file the name path, replacing what is there in one
// step: it is linked under a temporary name and renamed over path, with the
// ending signals held in between.
void PlaceUnnamed(TFileStream& unnamed, const std::string& path, bool synced) {
    SyncBeforeNaming(unnamed, path, synced);
    {
        const EndingSignalsHeld held;
        bool placed = false;
        for (int attempt = 0; attempt < 100 && !placed; ++attempt) {
            const std::string temporaryName = TemporaryNameBeside(path);
            const int error = unnamed.LinkAs(temporaryName);
            if (error == EEXIST)
                continue;
            if (error != 0)
                break;
            if (Files().Rename(temporaryName, path) != 0) {
                const int renameError = errno;
                Files().Unlink(temporaryName);
                throw EFCreateError(path, renameError);
            }
            placed = true;
        }
        if (!placed)
            throw EFCreateError(path, errno);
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
