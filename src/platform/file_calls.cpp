/*
 * Each FileCalls method hands its arguments to the system call it wraps and returns that call's
 * result unchanged, so -1 and errno arrive as the system left them. Files() returns whatever
 * InForce points at: SystemCalls, unless a FileCallsReplaced lives. That class swaps its calls
 * into InForce and puts back the previous pointer when destroyed, so replacements nest when they
 * end in reverse order.
 */
#include "platform/file_calls.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace shx {

namespace {

FileCalls SystemCalls;
// Set only by FileCallsReplaced; every caller of Files() sees the same object.
FileCalls* InForce = &SystemCalls;

} // namespace

int FileCalls::Open(const std::string& path, int flags, mode_t mode) {
    return ::open(path.c_str(), flags, mode);
}

ssize_t FileCalls::Write(int fd, const void* data, size_t count) {
    return ::write(fd, data, count);
}

ssize_t FileCalls::WriteAt(int fd, const void* data, size_t count, off_t position) {
    return ::pwrite(fd, data, count, position);
}

ssize_t FileCalls::CopyRange(int from, off_t position, int to, size_t count) {
    // A copy, because copy_file_range moves the offset it is given; the caller's position stays as
    // it was, while the null offset for to advances to's own file position.
    loff_t at = position;
    return ::copy_file_range(from, &at, to, nullptr, count, 0);
}

int FileCalls::Clone(int to, int from) {
    // The ioctl goes to the destination descriptor, with the source as its argument.
    return ::ioctl(to, FICLONE, from);
}

int FileCalls::Truncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}

int FileCalls::Sync(int fd) {
    return ::fsync(fd);
}

int FileCalls::SyncData(int fd) {
    return ::fdatasync(fd);
}

int FileCalls::StartWriteback(int fd, off_t position, off_t count, unsigned flags) {
    return ::sync_file_range(fd, position, count, flags);
}

int FileCalls::SyncFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int result = 0;
    // An interrupted fsync is tried again until it finishes or fails for another reason.
    while ((result = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    // close may change errno, so the fsync's error is saved and restored for the caller.
    const int error = errno;
    ::close(fd);
    errno = error;
    // Some file systems cannot sync a folder at all; their names are as safe
    // as they can make them.
    return result != 0 && (errno == EINVAL || errno == EROFS) ? 0 : result;
}

int FileCalls::SyncFileSystem(int fd) {
    return ::syncfs(fd);
}

int FileCalls::Rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str());
}

int FileCalls::LinkUnnamed(int fd, const std::string& path) {
    // AT_SYMLINK_FOLLOW makes linkat follow this /proc entry to the open file itself, which is how
    // a file with no name gets one.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}

int FileCalls::Unlink(const std::string& path) {
    return ::unlink(path.c_str());
}

int FileCalls::ChangeMode(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}

int FileCalls::ChangeOwner(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}

FileCalls& Files() {
    return *InForce;
}

// The previous calls are kept so that the destructor restores them.
FileCallsReplaced::FileCallsReplaced(FileCalls& calls) : before_(InForce) {
    InForce = &calls;
}

FileCallsReplaced::~FileCallsReplaced() {
    InForce = before_;
}

} // namespace shx
