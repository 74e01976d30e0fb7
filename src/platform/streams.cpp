#include "platform/streams.h"

#include "platform/errors.h"
#include "platform/file_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace shx {

int32_t TStream::ReadAt(int64_t position, void* buffer, int32_t count) {
    Seek(position, soBeginning);
    return Read(buffer, count);
}

int32_t TStream::WriteAt(int64_t position, const void* buffer, int32_t count) {
    Seek(position, soBeginning);
    return Write(buffer, count);
}

int64_t TStream::Size() {
    const int64_t position = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int32_t count) {
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
    errno = 0;
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError(errno);
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    constexpr int64_t chunk = 1 << 20;
    std::vector<char> buffer(static_cast<size_t>(std::min(std::max<int64_t>(count, 0), chunk)));
    int64_t left = count;
    while (left > 0) {
        const auto n = static_cast<int32_t>(std::min(left, chunk));
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return std::max<int64_t>(count, 0);
}

// --- TFileStream ---------------------------------------------------------

namespace {

// Loops over short transfers; a failure after some bytes returns what moved.
template <typename Transfer> int32_t TransferAll(Transfer transfer, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        const ssize_t n = transfer(done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

// Reads count bytes of fd from position, without moving its offset; 0 for a
// position before the start.
int32_t ReadAllAt(int fd, int64_t position, void* buffer, int32_t count) {
    if (position < 0)
        return 0;
    auto* bytes = static_cast<char*>(buffer);
    return TransferAll(
        [&](int32_t done, size_t n) { return ::pread(fd, bytes + done, n, position + done); },
        count);
}

} // namespace

TFileStream::TFileStream(int fd, std::string fileName) : fd_(fd), fileName_(std::move(fileName)) {}

TFileStream::~TFileStream() {
    ::close(fd_);
}

namespace {

// Closes a descriptor unless it was handed on, so that no failure between
// open() and the stream owning it can leak the descriptor (and its lock).
class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd) : fd_(fd) {}
    ~OwnedDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

EFOpenError OpenError(const std::string& fileName, const std::string& reason, int systemError) {
    return EFOpenError("Cannot open file " + fileName + ". " + reason, systemError);
}

} // namespace

std::unique_ptr<TFileStream> TFileStream::Create(const std::string& fileName) {
    // Truncating only once the lock is held keeps a file that another reader
    // holds (an open archive) intact: the lock is refused and nothing changes.
    OwnedDescriptor fd(Files().Open(fileName, O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (fd.Get() < 0)
        throw EFCreateError(fileName, errno);
    std::unique_ptr<TFileStream> stream(new TFileStream(fd.Get(), fileName));
    const int owned = fd.Release();
    if (::flock(owned, LOCK_EX | LOCK_NB) != 0 || Files().Truncate(owned, 0) != 0)
        throw EFCreateError(fileName, errno);
    return stream;
}

std::unique_ptr<TFileStream> TFileStream::CreateTemporary(const std::string& folder,
                                                          const std::string& hint) {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static thread_local std::mt19937 random(std::random_device{}());
    const std::string prefix =
        (folder.empty() ? std::string() : folder + "/") + "." + hint.substr(0, 32) + ".part-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 8; ++i)
            name += Letters[random() % (sizeof Letters - 1)];
        OwnedDescriptor fd(Files().Open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.Get() < 0 && errno == EEXIST)
            continue;
        if (fd.Get() < 0)
            break;
        std::unique_ptr<TFileStream> stream(new TFileStream(fd.Get(), name));
        ::flock(fd.Release(), LOCK_EX | LOCK_NB);
        return stream;
    }
    throw EFCreateError(folder, errno);
}

std::unique_ptr<TFileStream> TFileStream::CreateNew(const std::string& fileName) {
    OwnedDescriptor fd(Files().Open(fileName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.Get() < 0 && errno == EEXIST)
        return nullptr;
    if (fd.Get() < 0)
        throw EFCreateError(fileName, errno);
    std::unique_ptr<TFileStream> stream(new TFileStream(fd.Get(), fileName));
    ::flock(fd.Release(), LOCK_EX | LOCK_NB);
    return stream;
}

std::unique_ptr<TFileStream> TFileStream::CreateUnnamed(const std::string& folder) {
    // Naming the file later goes through /proc; without it an unnamed file
    // could never be given its name.
    static const bool canLink = ::access("/proc/self/fd", X_OK) == 0;
    if (!canLink)
        return nullptr;
    const std::string where = folder.empty() ? "." : folder;
    OwnedDescriptor fd(Files().Open(where, O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (fd.Get() < 0)
        return nullptr;
    std::unique_ptr<TFileStream> stream(new TFileStream(fd.Get(), std::string()));
    ::flock(fd.Release(), LOCK_EX | LOCK_NB);
    return stream;
}

int TFileStream::LinkAs(const std::string& path) {
    if (Files().LinkUnnamed(fd_, path) != 0)
        return errno;
    fileName_ = path;
    return 0;
}

std::unique_ptr<TFileStream> TFileStream::OpenExclusive(const std::string& fileName) {
    return OpenLocked(fileName, false, LOCK_EX);
}

std::unique_ptr<TFileStream> TFileStream::OpenExclusiveReadOnly(const std::string& fileName) {
    return OpenLocked(fileName, true, LOCK_EX);
}

std::unique_ptr<TFileStream> TFileStream::OpenShared(const std::string& fileName) {
    return OpenLocked(fileName, true, LOCK_SH);
}

namespace {

// Whether path still names the file open as fd: a program that replaced the
// file by a rename (compact, create) between the open and the lock leaves
// the opener holding a file that no name reaches any more.
bool StillNamedBy(int fd, const std::string& fileName) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(fileName.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

std::unique_ptr<TFileStream> TFileStream::OpenLocked(const std::string& fileName, bool readOnly,
                                                     int lock) {
    // Each round that finds the name moved to another file opens it again.
    for (int round = 0;; ++round) {
        // Not blocking: a FIFO given as a file must be refused, not waited on.
        OwnedDescriptor fd(
            ::open(fileName.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK));
        if (fd.Get() < 0) {
            const int error = errno;
            throw OpenError(fileName, std::strerror(error), error);
        }
        struct stat info {};
        if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
            throw OpenError(fileName, "Not a file", EISDIR);
        (void)::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
        // flock locks belong to the open file description, so a second open of
        // the same file is refused even inside this process.
        if (::flock(fd.Get(), lock | LOCK_NB) != 0) {
            const int error = errno;
            throw OpenError(fileName, std::strerror(error), error);
        }
        if (!StillNamedBy(fd.Get(), fileName) && round < 100)
            continue;
        std::unique_ptr<TFileStream> stream(new TFileStream(fd.Get(), fileName));
        fd.Release();
        stream->readOnly_ = readOnly;
        return stream;
    }
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
    auto* bytes = static_cast<char*>(buffer);
    return TransferAll([&](int32_t done, size_t n) { return ::read(fd_, bytes + done, n); }, count);
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
    if (readOnly_)
        return 0;
    const auto* bytes = static_cast<const char*>(buffer);
    return TransferAll([&](int32_t done, size_t n) { return Files().Write(fd_, bytes + done, n); },
                       count);
}

int32_t TFileStream::ReadAt(int64_t position, void* buffer, int32_t count) {
    return ReadAllAt(fd_, position, buffer, count);
}

int32_t TFileStream::WriteAt(int64_t position, const void* buffer, int32_t count) {
    if (position < 0 || readOnly_)
        return 0;
    const auto* bytes = static_cast<const char*>(buffer);
    return TransferAll(
        [&](int32_t done, size_t n) {
            return Files().WriteAt(fd_, bytes + done, n, position + done);
        },
        count);
}

int64_t TFileStream::CopyRangeFrom(const TFileStream& source, int64_t position, int64_t count) {
    if (readOnly_ || position < 0)
        return 0;
    int64_t done = 0;
    while (done < count) {
        const ssize_t n =
            Files().CopyRange(source.fd_, position + done, fd_, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) // the end of the source, or a pair of files the kernel cannot copy between
            break;
        done += n;
    }
    return done;
}

bool TFileStream::CloneFrom(const TFileStream& source) {
    return !readOnly_ && Files().Clone(fd_, source.fd_) == 0;
}

int TFileStream::Sync() {
    while (Files().Sync(fd_) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int TFileStream::SyncBytes() {
    while (Files().SyncData(fd_) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int64_t TFileStream::Seek(int64_t offset, int origin) {
    int whence = SEEK_SET;
    if (origin == soCurrent)
        whence = SEEK_CUR;
    else if (origin == soEnd)
        whence = SEEK_END;
    const off_t result = ::lseek(fd_, offset, whence);
    return result < 0 ? ::lseek(fd_, 0, SEEK_CUR) : result;
}

void TFileStream::SetSize(int64_t newSize) {
    if (Files().Truncate(fd_, newSize) != 0)
        throw EStreamError("Cannot set the size of " + fileName_);
}

bool FileExists(const std::string& fileName) {
    struct stat info {};
    return ::stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// --- FileReader -----------------------------------------------------------

// Through the process's own view of its descriptors the file opens anew: a
// descriptor made by dup() would share the stream's lock and position.
FileReader::FileReader(const TFileStream& file)
    : fd_(::open(("/proc/self/fd/" + std::to_string(file.Handle())).c_str(),
                 O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0)
        throw OpenError(file.FileName(), "It cannot be opened again for reading.", errno);
}

FileReader::~FileReader() {
    ::close(fd_);
}

int32_t FileReader::Read(void* buffer, int32_t count) {
    const int32_t n = ReadAt(position_, buffer, count);
    position_ += n;
    return n;
}

int64_t FileReader::Seek(int64_t offset, int origin) {
    int64_t base = 0;
    if (origin == soCurrent) {
        base = position_;
    } else if (origin == soEnd) {
        struct stat info {};
        base = ::fstat(fd_, &info) == 0 ? info.st_size : 0;
    }
    if (base + offset >= 0)
        position_ = base + offset;
    return position_;
}

int32_t FileReader::ReadAt(int64_t position, void* buffer, int32_t count) {
    return ReadAllAt(fd_, position, buffer, count);
}

// --- TMemoryStream -------------------------------------------------------

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
    const int64_t available = static_cast<int64_t>(bytes_.size()) - position_;
    const auto n =
        static_cast<int32_t>(std::clamp<int64_t>(count, 0, std::max<int64_t>(available, 0)));
    if (n > 0)
        std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
    if (count <= 0 || position_ > static_cast<int64_t>(bytes_.max_size()) - count)
        return 0;
    const auto end = static_cast<size_t>(position_) + static_cast<size_t>(count);
    if (end > bytes_.size())
        bytes_.resize(end, '\0');
    std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = static_cast<int64_t>(end);
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, int origin) {
    int64_t base = 0;
    if (origin == soCurrent)
        base = position_;
    else if (origin == soEnd)
        base = static_cast<int64_t>(bytes_.size());
    else if (origin != soBeginning)
        return position_;
    // Saturate rather than overflow: a position past the end is allowed and
    // reads nothing, a negative one is refused.
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target))
        target = offset > 0 ? std::numeric_limits<int64_t>::max() : -1;
    if (target >= 0)
        position_ = target;
    return position_;
}

void TMemoryStream::SetSize(int64_t newSize) {
    bytes_.resize(static_cast<size_t>(std::max<int64_t>(newSize, 0)), '\0');
    position_ = std::min<int64_t>(position_, static_cast<int64_t>(bytes_.size()));
}

} // namespace shx
