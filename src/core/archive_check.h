// What is wrong with an archive, found by reading it once: its table against
// the file, the entries' places and names, and whether the content of each
// entry of a known type reads as that type. shxtool check prints the
// findings; a window could list them the same way.
#pragma once

#include "archive/unit_tPFFFile.h"
#include "formats/media_headers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shx {

enum class FindingKind {
    TableOutsideFile,  // the table does not lie wholly within the file
    RecordsNotStored,  // the header counts records that the file does not hold
    PastEndOfFile,     // an entry's bytes run past the end of the file
    Overlap,           // an entry shares bytes with an earlier one, the header or the table
    NotPlainFileName,  // the name could not name a file in a folder
    RepeatedName,      // an earlier entry has the same name (ASCII case ignored)
    ContentUnreadable, // the content does not read as the entry's type says
    ColourMapMissing,  // a terrain's colour map is no entry of its archive
    CannotOpen,        // the archive could not be opened (missing, no archive, in use...)
};

// The word a finding's kind is known by in the command line's JSON:
// "table-outside-file", "records-not-stored", "past-end-of-file", "overlap",
// "not-plain-file-name", "repeated-name", "content-unreadable",
// "colour-map-missing", "cannot-open".
const char* FindingKindWord(FindingKind kind);

struct ArchiveFinding {
    FindingKind Kind;
    uint32_t Index = 0; // the entry's table index; 0 for the archive as a whole
    std::string Name;   // the entry's stored name (Windows ANSI); empty for the archive
    std::string Text;   // what is wrong, in words (names in it are Windows ANSI)
};

// Every finding for the open archive, in table order, the archive's own
// first. A closed reader has none.
std::vector<ArchiveFinding> CheckArchive(const tBASEPFFFile& archive);

// The findings of an archive whose table the reader would not load, too
// large to hold (PFFOpenStatus::TableTooLarge): its header against the file,
// as CheckArchive finds them for a smaller table; count is the header's
// record count. Empty when the table lies within the file (it is too large,
// not wrong) or the header cannot be read.
std::vector<ArchiveFinding> CheckUnloadedTable(const std::string& path, uint32_t& count);

// Only the findings that make an archive unsafe to change, read from its
// table alone: the table outside the file, an entry past the end of the
// file or over the header or the table.
std::vector<ArchiveFinding> CheckArchivePlaces(const tBASEPFFFile& archive);

// What check says of a sound's or a picture's bytes, by the extension of its
// entry's name ("wav", "tga", "pcx", "jpg"): why the sound output or the
// picture decoder would refuse them, or nothing.
std::optional<std::string> MediaContentProblem(const MediaBytes& bytes,
                                               const std::string& extension);

} // namespace shx
