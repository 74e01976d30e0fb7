// PFF archives: the entry table, the archive reader and streams over entries.
//
// An archive is a header, a table of entry records and the entries' bytes
// (archive/pff_format.h lays them out). The reader keeps the file open,
// exclusively, for reading and writing (or, opened for reading only, shared
// with other readers), and holds the table in memory; entries are numbered
// from 1.
#pragma once

#include "archive/pff_format.h"
#include "platform/streams.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace shx {

// The loaded table: slot 0 is never used; slots 1..FatCount hold the records
// in table order. A listing may share the records (Share) so that they stay
// as they were when the reader closes or changes its table later: the reader
// then writes to a table of its own, Fresh for a new one and Mutable for a
// change in place (which copies the records only while they are shared).
class tPFFfat {
public:
    using Records = std::vector<tPFFfatEntry>;

    tPFFfat() : records_(std::make_shared<Records>()) {}

    const tPFFfatEntry& operator[](size_t Index) const { return (*records_)[Index]; }
    size_t size() const { return records_->size(); }
    bool empty() const { return records_->empty(); }
    const tPFFfatEntry* data() const { return records_->data(); }
    Records::const_iterator begin() const { return records_->cbegin(); }
    Records::const_iterator end() const { return records_->cend(); }

    std::shared_ptr<const Records> Share() const { return records_; }
    // An empty table, no longer shared, to load or adopt records into.
    Records& Fresh();
    Records& Mutable();

private:
    std::shared_ptr<Records> records_;
};

// State of one wildcard search, owned by the caller.
struct PFFSearchRec {
    int32_t Size = 0;
    int32_t Attr = 0;
    std::string Name; // the entry's name as stored
    int32_t Index = 0;
    int32_t Offset = 0;
    int32_t AttrMask = 0;
    int32_t NextIndex = 0;
    std::string Mask; // normalised, at most 12 characters
};

class tFilePartStream;

// A byte-range lock asked for by an entry stream; always granted.
struct tLockRecord {
    tFilePartStream* Owner = nullptr;
    uint32_t FirstByte = 0;
    // Inclusive; a lock always covers at least one byte. 64-bit because an
    // entry may end past 2^31 (or 2^32) bytes.
    int64_t LastByte = 0;
};

// What the reader's last Open found; the windows and the command line tell the
// user with it why an archive stays closed.
enum class PFFOpenStatus {
    NotOpened,      // no Open yet, or Close since
    Opened,         // open for reading and writing
    OpenedReadOnly, // the file may be read but not written: open, every write refused
    NotFound,       // no such file (or a folder on its path is missing)
    InUse,          // another opener, in this process or another, holds the file
    NotAnArchive,   // not a regular file, shorter than the header, or no signature
    NoPermission,   // the file exists but may not be read
    TableTooLarge,  // the header asks for a table that cannot be held ("Out of memory")
};

// The reason in words, as the status tooltips show it: "not found", "in use by
// another program", "not a PFF archive", "no permission", "opened read-only",
// "the table is too large to load"; empty for NotOpened and Opened.
std::string OpenStatusText(PFFOpenStatus status);

class tBASEPFFFile {
public:
    static constexpr int32_t DefaultFatStep = 16;

    tBASEPFFFile();
    virtual ~tBASEPFFFile();
    tBASEPFFFile(const tBASEPFFFile&) = delete;
    tBASEPFFFile& operator=(const tBASEPFFFile&) = delete;

    // Opens and loads the archive; the caller tests FatCount. Does nothing
    // while a file is open. Raises EOutOfMemory (leaving the reader closed)
    // when the header asks for a table that cannot be held. A file that may be
    // read but not written opens read-only (still exclusively).
    void Open(const std::string& Path);
    // Opens and loads the archive for reading only, sharing it with other
    // such readers: commands that only read run side by side. An opener that
    // may write (Open) is refused while a reader holds the file, and a reader
    // is refused (InUse) while such an opener holds it. A reader opened so
    // reports OpenedReadOnly; every write through it is refused.
    void OpenForReading(const std::string& Path);
    // Opens the archive as OpenForReading does, with the same refusals, but
    // leaves its table in the file: Fat stays empty (StoredCount() is 0, and
    // GetEntry, the searches and IndexOf see zero records), and a
    // PffTableWalk reads the records a piece at a time. For a command that
    // only walks the table once, so that its memory does not grow with it.
    void OpenForWalking(const std::string& Path);
    void Close();
    // Why the last Open (that was not ignored) left the reader open or closed;
    // Close resets it to NotOpened.
    PFFOpenStatus LastOpenStatus() const { return LastStatus; }
    bool IsReadOnly() const { return PFFStream && PFFStream->ReadOnly(); }

    // 0 and the entry's fields for 1 <= Index <= FatCount; 1 otherwise.
    int GetEntry(uint32_t Index, uint32_t& Status, uint32_t& DataOffset, uint32_t& DataSize,
                 uint32_t& Attributes, uint32_t& GameAttr, std::string& Name) const;
    // 0 when an entry matches (its fields are in Rec), 1 when none does.
    int FindFirst(const std::string& Mask, int32_t AttrMask, PFFSearchRec& Rec) const;
    int FindNext(PFFSearchRec& Rec) const;
    // 1-based index of the first entry of that name (ASCII case ignored), or -1.
    int IndexOf(const std::string& Name) const;
    // How many of the FatCount records the file holds and Fat stores (slots
    // 1..StoredCount()); the records past them read as zero records. Every
    // walk over the table stops here, so memory and time follow the file.
    uint32_t StoredCount() const;
    bool AcquireLock(const tLockRecord& Lock);
    // Takes the table that a change has just written at FatOffset and named
    // in the header, as loading it from the file would give it.
    void AdoptTable(uint32_t NewFatOffset, const std::vector<tPFFfatEntry>& Table);

    static std::string EntryName(const char (&Field)[12]);
    static std::string PadMask(std::string Text, int Width);
    static std::string NormalizeName(const std::string& Name);
    static bool MaskMatches(const std::string& Name, const std::string& Mask);

    bool IsOpen() const { return PFFStream != nullptr; }
    // The open archive file, shared by the reader's entry streams; null while closed.
    TFileStream* ArchiveStream() const { return PFFStream.get(); }

    // Public state, as the windows and tests read it.
    char Magic[4] = {0, 0, 0, 0};
    uint32_t FatCount = 0;
    uint32_t FatOffset = 0;
    int32_t FatStep = 0;
    int32_t FatCapacity = 0;
    std::vector<std::unique_ptr<tLockRecord>> Locks;
    // The records the file holds, in slots 1 and up (at least FatCapacity
    // slots while it is within the file). Records that the header counts past
    // the end of the file are not stored: GetEntry, the searches and IndexOf
    // see them as zero records, so memory stays in proportion to the file.
    tPFFfat Fat;

protected:
    void ReadFat();
    std::unique_ptr<TFileStream> PFFStream;

private:
    void OpenWith(const std::string& Path, bool Shared);
    void ReleaseFile(PFFOpenStatus Status);
    void LoadTable();
    void RefuseTooLargeTable();
    // The stored record of slot Index (1..FatCount), or a zero record.
    const tPFFfatEntry& Record(uint32_t Index) const;

    PFFOpenStatus LastStatus = PFFOpenStatus::NotOpened;
    bool WalkOnly = false; // opened by OpenForWalking: no table loaded
};

// The records of an open reader's table read straight from its file, in table
// order, a piece of a few thousand at a time: walking millions of records
// holds one piece, whether or not the reader loaded its table. The walk gives
// the records the file holds (a record that the file cuts short ends in
// zeros); the FatCount - Stored() records past them are zero records, as
// GetEntry gives them.
class PffTableWalk {
public:
    explicit PffTableWalk(const tBASEPFFFile& Reader);
    PffTableWalk(const PffTableWalk&) = delete;
    PffTableWalk& operator=(const PffTableWalk&) = delete;

    // How many records the file holds (none for a closed reader).
    uint32_t Stored() const { return Stored_; }
    // The next records in host order, the first of them at table index
    // NextIndex() as it was before the call; empty after the last stored one.
    // The records last until the next call.
    std::span<const tPFFfatEntry> Next();
    uint32_t NextIndex() const { return NextIndex_; }

private:
    TFileStream* Stream = nullptr;
    int64_t TableStart = 0;
    int64_t FileSize = 0;
    uint32_t Stored_ = 0;
    uint32_t NextIndex_ = 1;
    std::vector<tPFFfatEntry> Piece;
};

class tPFFFile : public tBASEPFFFile {
public:
    ~tPFFFile() override;
    // Copies the named entry's bytes to FileName (created or replaced, complete
    // or not at all). False when no entry has that name. Raises EFCreateError
    // (also for a file held with sharing denied, such as an open archive) or
    // EReadError.
    bool ExtractToFile(const std::string& Name, const std::string& FileName);
};

// A stream over one byte range of an archive entry or of another stream.
// Positions run from 0 to RangeSize; transfers never leave the range, and a
// write never makes the source longer. Ranges are 64-bit: an entry's range is
// [DataOffset, DataOffset + DataSize) of the file, read as unsigned words, so
// entries at or past 2^31 bytes are read where they lie.
class tFilePartStream : public TStream {
public:
    // No stream when Reader is null; raises EFOpenError "Did not find
    // sourcefile in base PFF file" when the reader has no such entry.
    static std::unique_ptr<tFilePartStream> CreateForEntry(tBASEPFFFile* Reader,
                                                           const std::string& Name, int Mode);
    // The same over the entry at table index Index (1..FatCount), whatever its
    // name: what a listed row opens. Raises EFOpenError "Did not find
    // sourcefile in base PFF file" for an index outside the table.
    static std::unique_ptr<tFilePartStream> CreateForIndex(tBASEPFFFile* Reader, uint32_t Index,
                                                           int Mode);
    // No stream when Source is null. The range is not checked against the source.
    static std::unique_ptr<tFilePartStream> CreateForRange(TStream* Source, int64_t Start,
                                                           int64_t Size, int Mode);
    ~tFilePartStream() override;

    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;
    int32_t ReadAt(int64_t Position, void* Buffer, int32_t Count) override;
    int32_t WriteAt(int64_t Position, const void* Buffer, int32_t Count) override;

    int64_t RangeStart = 0;
    int64_t RangeSize = 0;
    std::unique_ptr<tLockRecord> Lock;
    tBASEPFFFile* Reader = nullptr;
    TStream* Source = nullptr;
    int64_t RangePos = 0;

private:
    tFilePartStream() = default;
    int32_t ClampedCount(int64_t position, int32_t count, int64_t end) const;
};

} // namespace shx
