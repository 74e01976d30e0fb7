// What the system tells of a file without changing it (whether a name is
// taken, where a symbolic link leads, a file's kind, size, owner and mode),
// and giving a file the owner and mode of another, through Files().
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace shx {

// Whether anything (a dangling link too) has that name.
bool PathExists(const std::string& path);

// The file a path names once symbolic links are followed. A dangling link
// names the file it would make.
std::string LinkTarget(const std::string& path);

enum class FileKind { Regular, Folder, Fifo, Device, Socket, Other };

struct FileFacts {
    FileKind Kind = FileKind::Other;
    uint64_t Size = 0;
};

// The kind and size of the file path names, links followed: 0, or the
// system's error number.
int FactsOfPath(const std::string& path, FileFacts& facts);

// Who owns a file and who may read it, to be given to a file that takes its
// place or stands beside it as its copy.
struct Ownership {
    bool Known = false;
    mode_t Mode = 0;
    uid_t Owner = 0;
    gid_t Group = 0;
};

Ownership OwnershipOf(int fd);
// Known only for a regular file.
Ownership OwnershipOfPath(const std::string& path);

// Gives the file of fd the owner, group and mode of the original, as far as
// this user may: where the group cannot be given, its members get no more
// than every other user had, so that the file is never readable by more than
// was.
void GiveOwnership(int fd, const Ownership& original);

// The ranges [start, end) of the first size bytes of fd's file that hold
// data, in order; the rest are holes, which read as zeros and take no disk.
// The whole as one range where the file system does not tell holes apart.
std::vector<std::pair<int64_t, int64_t>> DataRangesOf(int fd, int64_t size);

} // namespace shx
