/*
 * Reads facts about files through stat without changing anything, and follows symbolic links by
 * hand up to a fixed depth. Changes to owner and mode go through Files(), so a test's calls see
 * them too. DataRangesOf walks a file with SEEK_DATA and SEEK_HOLE and puts the descriptor's
 * position back afterwards.
 */
#include "platform/file_facts.h"

#include "platform/file_calls.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace shx {

namespace {

// Links further than this are taken as a loop: the name is left as reached.
constexpr int MostLinksFollowed = 40;

FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Other;
}

Ownership OwnershipFrom(const struct stat& info) {
    // Masking with 0777 keeps only the permission bits, dropping setuid, setgid, sticky and the
    // type bits.
    return {true, info.st_mode & 0777, info.st_uid, info.st_gid};
}

} // namespace

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string LinkTarget(const std::string& path) {
    std::string target = path;
    // Each pass reads one link; a relative target counts from the folder of the current name, so
    // "a/b" pointing to "c" becomes "a/c", while "/x" replaces it whole.
    for (int depth = 0; depth < MostLinksFollowed; ++depth) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return target;
        // readlink writes no terminating zero, so the buffer is cut to the n bytes it returned.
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

int FactsOfPath(const std::string& path, FileFacts& facts) {
    struct stat info {};
    // stat, unlike the lstat of PathExists, follows links, so a dangling link gives an error
    // number.
    if (::stat(path.c_str(), &info) != 0)
        return errno;
    facts.Kind = KindOf(info.st_mode);
    facts.Size = static_cast<uint64_t>(info.st_size);
    return 0;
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

void GiveOwnership(int fd, const Ownership& original) {
    if (!original.Known)
        return;
    // When the owner cannot be given, the group alone is tried, with -1 leaving the owner as it
    // is.
    if (Files().ChangeOwner(fd, original.Owner, original.Group) != 0)
        (void)Files().ChangeOwner(fd, static_cast<uid_t>(-1), original.Group);
    mode_t mode = original.Mode;
    struct stat now {};
    if (::fstat(fd, &now) != 0 || now.st_gid != original.Group)
        mode = (mode & ~mode_t{070}) | (mode & 070 & ((mode & 07) << 3));
    (void)Files().ChangeMode(fd, mode);
}

namespace {

std::vector<std::pair<int64_t, int64_t>> DataRangesFrom(int fd, int64_t size) {
    std::vector<std::pair<int64_t, int64_t>> ranges;
    // Alternates SEEK_DATA and SEEK_HOLE; each found range ends at the hole after it, clipped to
    // size.
    for (int64_t at = 0; at < size;) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) // only a hole from here to the end
                return ranges;
            // No word on holes here: all of it is data, as far as is known.
            ranges.assign(1, {0, size});
            return ranges;
        }
        // Data found only at or past size lies outside the asked range.
        if (data >= size)
            return ranges;
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        // A failed hole search counts the rest of the range as data.
        if (hole < 0)
            hole = size;
        ranges.emplace_back(data, std::min<int64_t>(hole, size));
        at = ranges.back().second;
    }
    return ranges;
}

} // namespace

// The seeking moves the descriptor's own position, which its stream may rely
// on: it is put back.
std::vector<std::pair<int64_t, int64_t>> DataRangesOf(int fd, int64_t size) {
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    std::vector<std::pair<int64_t, int64_t>> ranges = DataRangesFrom(fd, size);
    // The position is restored only when it could be read.
    if (position >= 0)
        (void)::lseek(fd, position, SEEK_SET);
    return ranges;
}

} // namespace shx
