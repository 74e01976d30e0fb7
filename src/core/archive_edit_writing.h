// What planning, committing, compacting and creating an archive share: the
// writes in pieces that a change can be stopped between, the copy of a
// source's bytes, the backup, and holding an archive for a change. Private
// to the archive changes; their callers use core/archive_edit.h.
#pragma once

#include "archive/unit_tPFFFile.h"
#include "core/archive_edit.h"
#include "platform/errors.h"
#include "platform/streams.h"

#include <cstdint>
#include <string>
#include <vector>

namespace shx::edit {

// Offsets and sizes in the header and the table are 32-bit words: no byte of
// an archive may lie at or past 4 GiB.
constexpr uint64_t OffsetLimit = uint64_t{1} << 32;
// Writes go in pieces of this size, each one a point where a change can stop.
constexpr int64_t Piece = int64_t{1} << 20;

std::string Quoted(const std::string& utf8);
std::string StoredName(const tPFFfatEntry& record);
// The system's reason for a failed write, or that it was cut short.
std::string SystemReason(int error);
// "the change would make PATH N bytes long, past 4 GiB, ..."
std::string TooLarge(uint64_t end, const std::string& path);
uint64_t FileSizeOf(TFileStream& file);

void Step(const EditOptions& options, EditStep step);

// Writes count bytes at position, raising EArchiveEdit with the system's
// reason ("No space left on device") when fewer go.
void WriteExactly(TFileStream& file, int64_t position, const char* data, int64_t count,
                  const std::string& what);

// An operation's bytes: a file, measured when the change is checked and
// opened again only when its turn to be copied comes (a change of thousands
// of files never holds them all open), or bytes in memory.
struct Source {
    std::string Path;
    const std::string* Bytes = nullptr;
    std::string Label; // the file's path, for messages
    uint64_t Size = 0;
};

// Why the file cannot be opened for reading, in words.
std::string OpenProblem(const std::string& path, const EFOpenError& error);

// Copies the source's bytes to position of the archive file: inside the
// kernel where it can, else through a buffer.
void CopySource(const Source& source, TFileStream& archive, int64_t position,
                const EditOptions& options);

// The archive's table, as a change starts from it.
std::vector<tPFFfatEntry> CurrentTable(const tBASEPFFFile& archive);

// Keeps a copy of the archive beside it unless the options say not to or one
// is there already; its path, or "" when none was made.
std::string MakeBackupOnce(TFileStream& archive, const EditOptions& options);

// Opens path alone for writing, or raises EArchiveEdit why not.
void OpenForChange(tPFFFile& reader, const std::string& path);

} // namespace shx::edit
