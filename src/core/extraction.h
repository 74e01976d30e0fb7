// Writing chosen entries of an archive into a folder, one file per entry,
// for the browser's extraction and shxtool extract alike.
//
// Each entry is written from its own table record: two entries of one name
// are two entries. A file is named by the entry's stored name and written
// whole or not at all; a name that is not a plain file name is refused and
// never reaches the file system, and a C1 control character in a name is
// written as "_"; an archive held open is never replaced.
// When two chosen entries name the same file, the later one wins.
#pragma once

#include "archive/unit_tPFFFile.h"
#include "platform/file_output.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shx {

// One chosen entry: a table record of an archive. Count is the number of
// records from Index on that it stands for; more than one only for a run of
// the zero records that a header counts past the stored ones, which are all
// alike (the browser lists them as one run, shxtool chooses them at once).
struct EntryRef {
    const tBASEPFFFile* Archive = nullptr;
    uint32_t Index = 0;
    uint32_t Count = 1;
};

enum class ExtractionOutcome {
    Written,    // the file holds the entry's bytes
    Superseded, // a later chosen entry writes the same file
    Refused,    // the name is not a plain file name: nothing was written
    Failed,     // the file could not be written; Reason says why
    NotReached, // the run stopped or was cancelled before this entry
    EmptySpace, // an empty-space record (Status 1) holds no file: skipped
    Kept,       // a file of that name was there and the OnExisting hook kept it
};

// What to do with a file that is already where an entry would be written.
enum class ExistingFileAnswer { Replace, Keep };

// What became of one chosen entry.
struct ExtractedEntry {
    ExtractionOutcome Outcome = ExtractionOutcome::NotReached;
    std::string Name;   // as stored (Windows ANSI)
    std::string Path;   // the file it names in the folder; empty when refused
    std::string Reason; // for Failed: why, as WriteFailureReason says it
    uint64_t Bytes = 0; // for Written
};

struct ExtractionReport {
    std::vector<ExtractedEntry> Entries; // one per chosen entry, in the order given
    uint64_t Files = 0;                  // files written
    uint64_t Bytes = 0;                  // bytes written
    uint64_t RefusedRecords = 0;         // records refused, a run counting each of its records
    uint64_t Failed = 0;
    uint64_t Kept = 0; // existing files that the OnExisting hook kept
    bool Cancelled = false;
};

struct ExtractionHooks {
    // Called before each chosen entry is written, with how many were done
    // before it: every entry before position done has its outcome in the
    // report. Those between it and next are written and wait for their
    // names (files that replace others, see below). Answering false cancels
    // the run there, once the waiting files have their names.
    std::function<bool(size_t done, size_t total, const ExtractedEntry& next)> Progress;
    // Called when an entry's file cannot be written: true goes on with the
    // next entry, false stops the run there (the files that wait take their
    // names first). Without it the run stops and the error is raised on, the
    // report telling what was done until then. A file that replaces another
    // fails only when its turn to take its name comes, after later entries
    // may have been written.
    std::function<bool(const ExtractedEntry& failed)> OnFailure;
    // Called before an entry is written when its path already names a file
    // (or anything else): Keep leaves that file and marks the entry Kept,
    // Replace writes over it. The hook may first point next.Path at another
    // file (a new name for this one); a path that names a file too is asked
    // about again. Without it every existing file is replaced.
    std::function<ExistingFileAnswer(ExtractedEntry& next)> OnExisting;
    // Called as bytes are written, within an entry too (every few MiB of a
    // large one), with the bytes the run has passed and the bytes of every
    // entry it is to write (those refused, empty space or superseded left
    // out). An entry kept or failed counts as passed whole, so that done
    // reaches total when the run ends by itself.
    std::function<void(uint64_t done, uint64_t total)> BytesPassed;
};

// The file that the entry's stored name gives in folder (its name converted
// from Windows ANSI, each C1 control character written as "_"), or "" when
// the name is not a plain file name (C0 and DEL among its characters).
std::string ExtractionTarget(const std::string& folder, const std::string& storedName);

// Writes the chosen entries into folder, which must exist, in the order given.
// report is filled as the run goes, so it holds what was done when an error
// ends the run (EFCreateError for a file that cannot be written, EReadError
// when an entry's bytes run past the end of the archive). openArchives are
// the archives the program holds open besides the entries' own (the
// browser's other one): a failed file that is one of them is named so.
//
// A file that replaces another is put on the disk before it takes the name,
// and the name after it, so that a power cut leaves the old file or the new
// one, whole. Such files wait for their names in a batch (ReplacementBatch,
// up to replacements' limits) that takes them all at once: one sync of the
// disk for many files. The batch's files take their names when it is full,
// before a Progress answer cancels, before the run stops or ends by an
// error, and at its end; only then are they Written.
void ExtractEntries(const std::vector<EntryRef>& entries, const std::string& folder,
                    ExtractionReport& report, const ExtractionHooks& hooks = {},
                    const std::vector<const tBASEPFFFile*>& openArchives = {},
                    const ReplacementLimits& replacements = {});

} // namespace shx
