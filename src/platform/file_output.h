// Writing files named by outside input: entry and sound names from archives,
// folders the user picks. A file is written completely or not at all, a name
// never reaches outside its folder, and a file that a reader holds (an open
// archive, in this process or another) is never replaced.
#pragma once

#include "platform/streams.h"

#include <functional>
#include <string>
#include <unordered_set>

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
