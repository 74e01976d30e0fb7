// A disk that fails, stops or loses its power at any one call that changes
// it, after SQLite's crash-test file system. It stands in for shx::Files():
// it counts every call, and keeps a model of what the folders under test
// hold for certain (what the calls have synced) beside the changes still in
// the system's cache, from which it makes the states that a power cut at
// that moment could leave.
//
// The model is strict POSIX, stricter than ext4: a file's sync puts its
// bytes on the disk but not its name; a folder's sync puts its names on the
// disk but not the files' bytes; whatever neither has reached may or may not
// be on the disk, in any combination, a write even half of it. A sync of a
// whole file system (syncfs) puts everything on it that the calls before
// made on the disk, bytes and names alike, as Linux documents it ("all
// pending modifications to file system metadata and cached file data");
// what later calls change is pending again.
#pragma once

#include "platform/file_calls.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace shx::crash {

enum class CallKind {
    Open,        // a creating open of a named file
    OpenUnnamed, // O_TMPFILE
    Write,
    WriteAt,
    CopyRange,
    Clone,
    Truncate,
    Sync,
    SyncData,
    StartWriteback,
    SyncFolder,
    SyncFileSystem,
    Rename,
    LinkUnnamed,
    Unlink,
    ChangeMode,
    ChangeOwner,
};

std::string CallName(CallKind kind);
// "ENOSPC", "EIO", ...
std::string ErrorName(int error);

// The errors that a call of the kind meets on a real system: a full disk, a
// failing one, a file too large, no permission, no descriptors left, a pair
// of files the kernel cannot copy between.
const std::vector<int>& ErrorsOf(CallKind kind);

// Whether the error only says that the kernel cannot clone or copy between
// these two files: the caller then copies through a buffer of its own, and
// the operation must go through all the same.
bool OnlyRefusesTheKernelsCopy(CallKind kind, int error);

struct Fault {
    enum class Kind {
        None,  // every call reaches the disk
        Error, // the call numbered Call fails with Error; the others go through
        Crash, // the call numbered Call and every later one are refused with EIO
    };
    Kind What = Kind::None;
    size_t Call = 0; // counted from 0
    int Error = 0;

    static Fault Nothing() { return {}; }
    static Fault ErrorAt(size_t call, int error) { return {Kind::Error, call, error}; }
    static Fault CrashAt(size_t call) { return {Kind::Crash, call, 0}; }
};

// One file of a state that a power cut leaves: which file it is (the model's
// own number, one for every name of a file, never reused for another file
// as inode numbers are) and its bytes.
struct StateFile {
    int Id = -1;
    std::string Bytes;
};

struct PowerCutState {
    // Which changes that were still in the cache reached the disk, for
    // grouping: "nothing pending", "all", "a prefix", "one alone (CALL)",
    // "all but one (CALL)", "a prefix ending in a torn write (CALL)".
    std::string Kind;
    std::string Label;        // the same with the calls it took
    bool DurableOnly = false; // none of the pending changes
    // For each folder under test, in the order given: its names.
    std::vector<std::map<std::string, StateFile>> Folders;
};

class CrashDisk : public FileCalls {
public:
    // What folders hold now is taken to be on the disk for certain. Without
    // unnamed files the disk is a file system that cannot make them: every
    // open with O_TMPFILE fails with EOPNOTSUPP.
    CrashDisk(const std::vector<std::filesystem::path>& folders, Fault fault,
              bool unnamedFiles = true);

    int Open(const std::string& path, int flags, mode_t mode) override;
    ssize_t Write(int fd, const void* data, size_t count) override;
    ssize_t WriteAt(int fd, const void* data, size_t count, off_t position) override;
    ssize_t CopyRange(int from, off_t position, int to, size_t count) override;
    int Clone(int to, int from) override;
    int Truncate(int fd, off_t length) override;
    int Sync(int fd) override;
    int SyncData(int fd) override;
    int StartWriteback(int fd, off_t position, off_t count, unsigned flags) override;
    int SyncFolder(const std::string& folder) override;
    int SyncFileSystem(int fd) override;
    int Rename(const std::string& from, const std::string& to) override;
    int LinkUnnamed(int fd, const std::string& path) override;
    int Unlink(const std::string& path) override;
    int ChangeMode(int fd, mode_t mode) override;
    int ChangeOwner(int fd, uid_t owner, gid_t group) override;

    // Every call made, the refused ones too, in order.
    const std::vector<CallKind>& Calls() const { return calls_; }
    // Whether the fault's call came (for a crash: whether anything was refused).
    bool FaultCame() const { return faultCame_; }

    // Where the disk differs from what the calls made of it: a name, an
    // inode or bytes that no call through this layer gave it (a change that
    // went around Files(), or a model gone wrong). Empty when they agree.
    std::vector<std::string> DifferencesFromDisk() const;

    // Makes each distinct state that a power cut now could leave and hands
    // it to visit: the disk's certain state with, in call order, none of the
    // pending changes, all of them, each prefix, each one alone, all but
    // each one, and each prefix whose last write is torn in half. Returns how
    // many states it made, the same ones counted once each time.
    size_t ForEachPowerCutState(const std::function<void(const PowerCutState&)>& visit) const;
    // The one of them that holds none of the pending changes: what is on
    // the disk for certain.
    PowerCutState DurableState() const;

private:
    enum class ChangeKind { Write, Truncate, Replace, Create, Link, Rename, Unlink };
    struct Change {
        size_t Call = 0;
        CallKind By = CallKind::Write;
        ChangeKind What = ChangeKind::Write;
        int File = -1;     // the file whose bytes or name it changes
        size_t Folder = 0; // for a name: the folder
        std::string Name;  // a name made or removed; for a rename the new one
        std::string From;  // a rename's old name
        uint64_t Offset = 0;
        uint64_t Length = 0; // Truncate
        std::string Bytes;   // Write: at Offset; Replace: the whole file
        bool OfAName() const { return What >= ChangeKind::Create; }
    };
    struct ModelFile {
        std::string Durable;
        std::string Label; // a name it had, for messages
    };
    struct ModelFolder {
        std::filesystem::path Path;
        std::map<std::string, int> Durable;
        std::map<std::string, int> Current;
    };
    struct Place {
        size_t Folder = 0;
        std::string Name;
    };
    struct Choice {
        std::vector<bool> Applied;
        std::optional<size_t> Torn;
        std::string Kind;
        std::string Label;
    };

    bool Admit(CallKind kind);
    std::optional<Place> PlaceOf(const std::string& path) const;
    std::optional<size_t> FolderIndexOf(const std::filesystem::path& folder) const;
    std::optional<int> FileOf(int fd) const;
    int NewFile(int fd, const std::string& label);
    void NoteOpened(int fd, const std::string& path, int flags, bool unnamed, bool existed);
    void NoteBytes(int fd, ChangeKind what, uint64_t offset, std::string bytes, uint64_t length);
    void NoteName(ChangeKind what, const Place& place, int file, const std::string& from);
    void MakeBytesDurable(int file);
    void MakeNamesDurable(size_t folder);
    void MakeFileSystemDurable(dev_t device);
    std::string CurrentBytes(int file) const;
    std::string Described(const Change& change) const;
    std::vector<Choice> Choices() const;
    PowerCutState Build(const Choice& choice) const;

    static void ApplyToBytes(std::string& bytes, const Change& change, bool torn);
    static void ApplyToNames(std::map<std::string, int>& names, const Change& change);

    Fault fault_;
    bool unnamedFiles_ = true;
    bool faultCame_ = false;
    std::vector<CallKind> calls_;
    std::vector<ModelFile> files_;
    std::vector<ModelFolder> folders_;
    std::map<std::pair<dev_t, ino_t>, int> ids_;
    std::vector<Change> pending_;
    // Where the last copy's source ended, to tell a copy that goes on.
    int lastCopyFrom_ = -1;
    off_t lastCopyEnd_ = -1;
};

// The bytes of the file at path, read in large pieces: the checks read
// megabytes for every run and every state. Raises std::runtime_error when
// the file cannot be read.
std::string WholeFile(const std::filesystem::path& path);

// Writes the state's folders as folders 0, 1, ... under root, its files
// named as the state names them; returns their paths.
std::vector<std::filesystem::path> Materialize(const PowerCutState& state,
                                               const std::filesystem::path& root);

} // namespace shx::crash
