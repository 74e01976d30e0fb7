// The system calls that change the disk, in one place: every write of a
// user's file (archive changes, the backup, compact, create, extraction)
// makes them through Files(). A test puts calls of its own in their place to
// fail any one of them, to stop a run at any one of them, or to work out what
// a power cut there would leave on the disk.
//
// Each call is the system call it names, with its result: -1 (or a negative
// count) and errno set when it fails.
#pragma once

#include <string>
#include <sys/types.h>

namespace shx {

class FileCalls {
public:
    virtual ~FileCalls() = default;

    // open(2) of a file that may be made or changed (O_CREAT, O_TMPFILE).
    virtual int Open(const std::string& path, int flags, mode_t mode);
    virtual ssize_t Write(int fd, const void* data, size_t count);
    virtual ssize_t WriteAt(int fd, const void* data, size_t count, off_t position);
    // copy_file_range(2) from position of from to the current offset of to.
    virtual ssize_t CopyRange(int from, off_t position, int to, size_t count);
    // The FICLONE ioctl: to becomes a copy of from that shares its blocks.
    virtual int Clone(int to, int from);
    virtual int Truncate(int fd, off_t length);
    virtual int Sync(int fd);
    virtual int SyncData(int fd);
    // Starts (and, with the flags, waits for) the disk writes of a range;
    // no promise of durability (sync_file_range(2)).
    virtual int StartWriteback(int fd, off_t position, off_t count, unsigned flags);
    // Puts the folder's names (files made, renamed, removed) on the disk.
    virtual int SyncFolder(const std::string& folder);
    // Puts everything of the file system that holds fd on the disk, every
    // file's bytes and every folder's names, with one call (syncfs(2)); it
    // reports a failure to write any of them back since fd was opened.
    virtual int SyncFileSystem(int fd);
    virtual int Rename(const std::string& from, const std::string& to);
    // Gives the file of fd (made with O_TMPFILE) the name path.
    virtual int LinkUnnamed(int fd, const std::string& path);
    virtual int Unlink(const std::string& path);
    virtual int ChangeMode(int fd, mode_t mode);
    virtual int ChangeOwner(int fd, uid_t owner, gid_t group);
};

// The calls in force: the system's, unless a test replaced them.
FileCalls& Files();

// Puts calls in the place of the system's while it lives (tests only; not
// for use while other threads write files).
class FileCallsReplaced {
public:
    explicit FileCallsReplaced(FileCalls& calls);
    ~FileCallsReplaced();
    FileCallsReplaced(const FileCallsReplaced&) = delete;
    FileCallsReplaced& operator=(const FileCallsReplaced&) = delete;

private:
    FileCalls* before_;
};

} // namespace shx
