// Writing files named by outside input: entry and sound names from archives,
// folders the user picks. A file is written completely or not at all, a name
// never reaches outside its folder, and a file that a reader holds (an open
// archive, in this process or another) is never replaced.
#pragma once

#include "platform/streams.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace shx {

// True when name (raw bytes as stored) names a file inside a folder and
// nothing else: not empty, not "." or "..", no "/" or "\", no control byte.
bool IsPlainFileName(const std::string& name);

// folder and name joined by one separator (none added when folder already
// ends in one; an empty folder leaves name relative to the current folder).
std::string JoinPath(const std::string& folder, const std::string& name);

// Creates or replaces the file path with what write puts into the stream it is
// given. The bytes go to a file in path's folder that has no name (or a
// temporary name, where the file system cannot make unnamed files), which
// takes path only once write has returned: a new file is linked in, an
// existing one replaced by a rename. Raises EFCreateError "Cannot create file
// <path>" when path is a file held with sharing denied or the temporary file
// cannot be made or moved into place; when write raises, the temporary file is
// removed, path stays as it was and the error passes on. Interrupted by
// SIGINT, SIGTERM or SIGHUP, it leaves path as it was and no temporary file:
// an unnamed file vanishes with the program, and the naming step runs with
// those signals held.
//
// NewSmall tells that the caller has just read path's folder and found no
// such name (FileNamesIn), and that the file is small: it is then made under
// its own name and written in place, which saves the unnamed file's extra
// steps for each of many small files. A write that fails, or SIGINT, SIGTERM
// or SIGHUP (see RemovePartialFilesOnSignals), removes it again; only an end
// that no handler sees (SIGKILL, a power cut) can leave it part-written,
// which is why large files never take this way. A file that appeared
// meanwhile is handled as any existing file.
//
// Durability: Cached leaves the bytes to the system's cache, as most
// programs do (a power cut can then take a new file's bytes, or its name).
// SyncedWhenReplacing puts a file that replaces another on the disk before it
// takes the name, and the name after it, so that a power cut leaves the old
// file or the new one, whole; a new file stays Cached. Synced does so for
// every file (an archive, its backup). A failed sync raises EStreamError
// naming the system's reason: before the rename the path is as it was, after
// it (EFileNotSynced) the new file is in place but may not outlive a power
// cut.
enum class ExpectedFile { Unknown, NewSmall };
enum class Durability { Cached, SyncedWhenReplacing, Synced };
void WriteFileWhole(const std::string& path, const std::function<void(TStream&)>& write,
                    ExpectedFile expected = ExpectedFile::Unknown,
                    Durability durability = Durability::Cached);

// How many replacements a ReplacementBatch lets wait: PlaceAll is due (Full)
// once Files files wait, or Bytes bytes. Each waiting file holds two
// descriptors, so the count is kept within the process's limit (and within
// the slots that a signal reads temporary names from).
struct ReplacementLimits {
    size_t Files = 128;
    uint64_t Bytes = 16 << 20;
};

// Writes files as WriteFileWhole does with SyncedWhenReplacing, except that
// a file that replaces another waits, complete and without a name: PlaceAll
// then puts the bytes of every waiting file on the disk with one sync of
// their file system, links each under a temporary name and renames it over
// the file it replaces with SIGINT, SIGTERM and SIGHUP held, and syncs each
// folder once. A run that replaces many files pays for durability once for
// many of them instead of twice for each.
//
// The promises stay WriteFileWhole's: a replaced file keeps its old content
// until its rename and is never part-written, and a power cut leaves it old
// or new, whole. A waiting file that has no name vanishes with the program,
// whatever ends it; where the file system cannot make unnamed files it waits
// under its temporary name, which SIGINT, SIGTERM or SIGHUP remove
// (RemovePartialFilesOnSignals) and SIGKILL or a power cut can leave for the
// next RemoveAbandonedTemporaries. The file being replaced stays held with
// sharing denied until its rename, as the waiting file stays held too. A
// batch that is destroyed with files waiting removes them and leaves the
// files they would have replaced.
class ReplacementBatch {
public:
    // What became of one waiting file: no Failure when it has its name and
    // is on the disk; else what was raised for it: EStreamError when its
    // bytes could not be synced, EFCreateError (with the system's error) when
    // it could not be linked or renamed, in both cases the old file as it
    // was; EFileNotSynced when the new file is in place but its folder could
    // not be synced.
    struct Placed {
        size_t Tag = 0;
        std::exception_ptr Failure;
    };

    explicit ReplacementBatch(ReplacementLimits limits = {});
    ~ReplacementBatch();
    ReplacementBatch(const ReplacementBatch&) = delete;
    ReplacementBatch& operator=(const ReplacementBatch&) = delete;

    // Writes path with what write puts into the stream it is given, and
    // raises as WriteFileWhole does; a folder at path is refused at once
    // (EFCreateError with EISDIR), before any byte is written. True when the
    // file replaces another and waits: PlaceAll tells its outcome under tag.
    // False when it is written whole already: a new file, or a replacement
    // that would wait under a name when no slot for one is left (then
    // synced on its own).
    bool Write(const std::string& path, const std::function<void(TStream&)>& write,
               ExpectedFile expected, size_t tag);
    // Whether a file waits to take path.
    bool Waits(const std::string& path) const { return waitingPaths_.contains(path); }
    bool Full() const;
    bool Empty() const { return waiting_.empty(); }
    // Gives every waiting file its name, as above; one outcome for each, in
    // the order they were written. Where the sync of the file system fails
    // (it tells of a failed write-back of any file there), each file is
    // synced on its own, so that only those whose bytes cannot be put on the
    // disk fail.
    std::vector<Placed> PlaceAll();

private:
    struct Waiting;
    struct Folder {
        int Descriptor = -1;
        uint64_t Device = 0;
    };
    const Folder& FolderOfPath(const std::string& path);
    bool WriteWaiting(Waiting& waiting, const std::function<void(TStream&)>& write);
    void WriteNamedTemporary(Waiting& waiting, const std::function<void(TStream&)>& write);
    void SyncWaitingBytes();
    void RenameWaiting();
    static void RenameOver(Waiting& waiting);
    void SyncRenamedNames();
    void RemoveWaiting();

    size_t mostFiles_;
    uint64_t mostBytes_;
    uint64_t waitingBytes_ = 0;
    std::vector<std::unique_ptr<Waiting>> waiting_;
    std::unordered_set<std::string> waitingPaths_;
    // Opened before the first waiting file in each is written, so that the
    // sync of the file system reports any write-back that failed since.
    std::map<std::string, Folder> folders_;
};

// The last part of path (all of it when it holds no "/").
std::string FileNameOfPath(const std::string& path);

// The names of the entries of folder (none when it cannot be read).
std::unordered_set<std::string> FileNamesIn(const std::string& folder);

// The same, Synced, for a file that the caller itself holds with sharing
// denied (an archive being written anew): it is replaced without asking
// whether anyone holds it. The caller's hold stays on the replaced file.
void ReplaceHeldFileWhole(const std::string& path, const std::function<void(TStream&)>& write);

// Removes the temporary files that a run ended by SIGKILL or a power cut
// left beside path (".NAME.part-XXXXXXXX"), those of path and of path's
// backup (path + ".bak"); one that a running writer holds stays.
void RemoveAbandonedTemporaries(const std::string& path);
// The same in folder, whose names the caller has just listed, for the files
// named (a run that writes many files there).
void RemoveAbandonedTemporaries(const std::string& folder,
                                const std::unordered_set<std::string>& listed,
                                const std::unordered_set<std::string>& files);

// Holds SIGINT, SIGTERM and SIGHUP while it lives: a step that must not be
// cut in two (a rename into place, an archive's commit) runs whole, and a
// signal that came meanwhile takes effect afterwards.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    unsigned char before_[128]; // the signal mask before, as sigset_t
};

// While it lives (and until KeepAppended), SIGINT, SIGTERM or SIGHUP cut file
// back to length before they end the program (see
// RemovePartialFilesOnSignals): bytes appended to a file that must stay as it
// was unless a change is completed are taken away again.
class CutBackOnSignal {
public:
    CutBackOnSignal(const TFileStream& file, int64_t length);
    ~CutBackOnSignal();
    CutBackOnSignal(const CutBackOnSignal&) = delete;
    CutBackOnSignal& operator=(const CutBackOnSignal&) = delete;
    // The change is complete: a signal no longer cuts the file back.
    void KeepAppended();

private:
    void* slot_ = nullptr;
};

// Where the file system cannot make unnamed files the bytes go to a file
// under a temporary name: this makes SIGINT, SIGTERM and SIGHUP remove every
// such file being written (and cut back the files that CutBackOnSignal
// names) before the signal ends the program as it would have. For a program that those signals end
// (shxtool); a signal that the program's parent made it ignore stays ignored.
void RemovePartialFilesOnSignals();

} // namespace shx
