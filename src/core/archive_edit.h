// Changing an archive: adding, replacing, renaming and removing entries,
// creating an archive and writing one anew without its unused space, for the
// browser and shxtool alike.
//
// A change is all or nothing. The archive is held alone for the whole change;
// new bytes and the complete new table go after the end of the file, never
// over bytes that the current table uses; one write of the header's record
// count and table offset then makes the new table the archive's. Until that
// write, any failure (an error, a full disk, an ending signal) cuts the file
// back to its old length, so that it is byte for byte what it was; after it
// the archive holds exactly the new table. Records keep their order and their
// words; new records go after them in the order given.
#pragma once

#include "archive/unit_tPFFFile.h"
#include "platform/errors.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shx {

// A change that could not be made as a whole: the archive is in use, may not
// be written, would grow past what its 32-bit offsets address, or a write
// failed. The archive is as it was (the message says so where it matters).
class EArchiveEdit : public Exception {
public:
    using Exception::Exception;
};

// The words of a new record. An unset word takes the value most common among
// the archive's ordinary entries with the same extension (ties: the one met
// first in table order), else among all its ordinary entries, else 0.
struct RecordWords {
    std::optional<uint32_t> Status;
    std::optional<uint32_t> Attributes;
    std::optional<uint32_t> GameAttr;
    std::optional<uint32_t> Spare;
};

// Where an entry's new bytes come from: a file, read when the change is
// made, or bytes held in memory.
struct EditSource {
    std::string Path;                 // a file (as the file system names it)
    std::optional<std::string> Bytes; // instead of a file
};

enum class EditKind { Add, Replace, Rename, Remove };

struct EditOperation {
    EditKind Kind = EditKind::Add;
    // Replace, Rename, Remove: the record, 1-based, as the table stands when
    // the operation's turn comes (an Add earlier in the change appends one).
    uint32_t Index = 0;
    // Add, Rename: the new name as the user gives it (UTF-8); for Add, empty
    // takes the source file's own name.
    std::string Name;
    EditSource Source;  // Add, Replace
    RecordWords Words;  // Add
    bool Force = false; // Add: an entry of that name takes the bytes instead

    static EditOperation Add(std::string name, EditSource source, RecordWords words = {},
                             bool force = false);
    static EditOperation Replace(uint32_t index, EditSource source);
    static EditOperation Rename(uint32_t index, std::string name);
    static EditOperation Remove(uint32_t index);
};

enum class EditOutcome {
    Done,    // made (or, for a change refused as a whole, would have been)
    Refused, // Reason says why; nothing of the change was written
};

// What became of one operation.
struct EditResult {
    EditKind Kind = EditKind::Add;
    EditOutcome Outcome = EditOutcome::Done;
    uint32_t Index = 0;    // the record it made or changed
    std::string Name;      // the record's name (Windows ANSI); for Remove the name it had
    std::string OldName;   // Rename: the name before (Windows ANSI)
    std::string Reason;    // Refused: why, naming the entry or file
    uint64_t Bytes = 0;    // the entry's size (Add, Replace: its new one)
    bool Replaced = false; // Add with Force: an existing entry took the bytes
};

struct EditReport {
    std::vector<EditResult> Operations; // one per operation, in the order given
    bool Committed = false;             // false: some operation was refused
    std::string Backup;                 // the backup made before this change, if one was
    uint32_t Records = 0;               // the table's records afterwards
    uint64_t FileSize = 0;              // the archive's length afterwards
    // A problem after the commit (the last sync to disk failed): the change
    // is made, but may not yet be safe from a power cut.
    std::string Warning;
};

// The points at which a change writes; the BeforeWrite hook sees each.
enum class EditStep {
    Backup,        // the backup copy
    Data,          // a piece of an entry's bytes
    Table,         // a piece of the new table
    Sync,          // the sync before the commit
    Commit,        // the header's record count and table offset
    CommitSync,    // the sync after it
    TemporaryFile, // compact and create: a piece of the new file
    Rename,        // compact and create: the new file takes the archive's name
};

struct EditOptions {
    // Keep a copy of the archive beside it ("NAME.bak") before changing it,
    // unless one is there already.
    bool Backup = true;
    // Called before every write and sync; raising there fails the change at
    // that point, as a write error would (tests stop changes so at each step).
    std::function<void(EditStep)> BeforeWrite;
};

// Why a typed name (UTF-8) cannot name an entry, or "" when it can: it must be
// a plain file name, held by the archive's code page (Windows ANSI), in at
// most the 12 bytes of a record's name field.
std::string EntryNameProblem(const std::string& name);

// Makes the change on an archive open for writing (Open, not OpenForReading),
// through its reader, which then holds the new table. Every operation is
// checked first; when any is refused nothing is written and the report says
// why (Committed false). Raises EArchiveEdit when the change cannot be made
// as a whole (read-only archive, a table past the end of the file, the 4 GiB
// limit, a failed write): the archive is then unchanged.
EditReport EditArchive(tBASEPFFFile& archive, const std::vector<EditOperation>& change,
                       const EditOptions& options = {});

// The same on the archive at path, held alone for the change: raises
// EArchiveEdit "archive is in use by another program: PATH" when another
// opener holds it, "cannot find archive: PATH", "not a PFF archive: PATH".
EditReport EditArchiveFile(const std::string& path, const std::vector<EditOperation>& change,
                           const EditOptions& options = {});

// A new archive at path holding the Add operations' entries in the order
// given (header, table, then the entries' bytes). An existing file is refused
// unless replace; the file appears only when complete. The report is as for
// a change; raises EArchiveEdit when the file cannot be written.
EditReport CreateArchive(const std::string& path, const std::vector<EditOperation>& entries,
                         bool replace = false, const EditOptions& options = {});

struct CompactReport {
    uint64_t OldSize = 0;
    uint64_t NewSize = 0;
    uint32_t Records = 0;        // records kept
    uint32_t DroppedRecords = 0; // empty-space records left out
    std::string Backup;          // the backup made, if one was
};

// Writes the archive at path anew: the header (its words at offsets 0 and 12
// and its signature kept), the table, then every ordinary entry's bytes in
// table order; empty-space records and unused bytes are left out. The new
// file is written beside it, synced and renamed into place; the backup is the
// old file itself. Raises EArchiveEdit as EditArchiveFile does, and when an
// entry's bytes are not all in the file.
CompactReport CompactArchive(const std::string& path, const EditOptions& options = {});

// The same through a reader open for writing (a window's), which afterwards
// holds the new file. Between the old file's release and the new one's
// opening another program could take it: the reader then stays closed and
// EArchiveEdit says so (the archive is compacted all the same).
CompactReport CompactArchive(tBASEPFFFile& archive, const EditOptions& options = {});

// The bytes of the open archive's file that neither the header, the table
// nor any ordinary entry uses: old tables, replaced entries, empty space.
// What compacting would give back.
uint64_t UnusedBytes(const tBASEPFFFile& archive);

} // namespace shx
