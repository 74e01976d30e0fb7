// Byte streams: an abstract base and a file stream over a POSIX descriptor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace shx {

enum SeekOrigin : int { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
public:
    virtual ~TStream() = default;

    // Transfer up to count bytes at the current position; the result is the
    // number of bytes moved (0 on failure, never negative).
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    // origin is a SeekOrigin; the result is the new position.
    virtual int64_t Seek(int64_t offset, int origin) = 0;
    virtual void SetSize(int64_t /*newSize*/) {}

    // Transfer at an absolute position without using or moving this stream's
    // position where the stream can (files); the default seeks, then transfers.
    virtual int32_t ReadAt(int64_t position, void* buffer, int32_t count);
    virtual int32_t WriteAt(int64_t position, const void* buffer, int32_t count);

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t position) { Seek(position, soBeginning); }
    int64_t Size();

    // Exact transfers: raise EReadError / EWriteError when fewer bytes move.
    void ReadBuffer(void* buffer, int32_t count);
    void WriteBuffer(const void* buffer, int32_t count);
    // Copies exactly count bytes from source's position to this stream's
    // position (0 copies nothing); raises like ReadBuffer/WriteBuffer.
    int64_t CopyFrom(TStream& source, int64_t count);
};

class TFileStream : public TStream {
public:
    // Creates or replaces the file, held with sharing denied while open; raises
    // EFCreateError "Cannot create file <name>", also when the file is held so
    // by another opener (which then keeps it unchanged).
    static std::unique_ptr<TFileStream> Create(const std::string& fileName);
    // Creates a new file under a name of its own in folder, held like Create's;
    // FileName() tells the name. Raises EFCreateError naming the folder.
    static std::unique_ptr<TFileStream> CreateTemporary(const std::string& folder,
                                                        const std::string& hint);
    // Creates fileName, which must not exist yet, held like Create's; nullptr
    // when a file (or a link, even a dangling one) has that name. Raises
    // EFCreateError for any other failure.
    static std::unique_ptr<TFileStream> CreateNew(const std::string& fileName);
    // Creates a file that has no name yet in folder, held like Create's, or
    // returns nullptr where the file system cannot make one. LinkAs names it.
    static std::unique_ptr<TFileStream> CreateUnnamed(const std::string& folder);
    // Gives a file made by CreateUnnamed the name path, which must not exist
    // yet; returns 0, or the errno value of the failure (EEXIST when a file
    // has that name).
    int LinkAs(const std::string& path);
    // Opens an existing file for reading and writing, refusing every other
    // opener (in this process or another) while it is open; raises EFOpenError.
    static std::unique_ptr<TFileStream> OpenExclusive(const std::string& fileName);
    // The same for reading only (a file the user may read but not write):
    // still exclusive; every write to it transfers nothing.
    static std::unique_ptr<TFileStream> OpenExclusiveReadOnly(const std::string& fileName);
    // Opens an existing file for reading only, shared with other such readers
    // (in this process or another) and refused while an exclusive opener
    // holds it; an exclusive open is refused while it is open. Raises
    // EFOpenError; every write to it transfers nothing.
    static std::unique_ptr<TFileStream> OpenShared(const std::string& fileName);

    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    void SetSize(int64_t newSize) override;
    int32_t ReadAt(int64_t position, void* buffer, int32_t count) override;
    int32_t WriteAt(int64_t position, const void* buffer, int32_t count) override;

    const std::string& FileName() const { return fileName_; }
    bool ReadOnly() const { return readOnly_; }

    // Copies up to count bytes from position of source to this file's
    // position inside the kernel, where the file systems allow it, so the
    // bytes never pass through the process. Returns how many it copied that
    // way: fewer than count when source ends first or the kernel stops, 0
    // where it cannot copy at all; the caller copies the rest itself.
    int64_t CopyRangeFrom(const TFileStream& source, int64_t position, int64_t count);
    // Makes this empty file a copy of the whole of source that shares its
    // blocks (a reflink), where the file system can: instant and taking no
    // space. False where it cannot; the file is then unchanged.
    bool CloneFrom(const TFileStream& source);
    // Puts the file's bytes and its length on the disk before returning (so
    // that they outlive a crash); 0, or the errno value of the failure.
    int Sync();
    // The same for a file whose length has not changed since its last Sync:
    // its bytes reach the disk, its times may follow later (fdatasync).
    int SyncBytes();
    // The file's descriptor, for what only a descriptor allows (a signal
    // handler's undo); the stream keeps owning it.
    int Handle() const { return fd_; }

private:
    TFileStream(int fd, std::string fileName);
    static std::unique_ptr<TFileStream> OpenLocked(const std::string& fileName, bool readOnly,
                                                   int lock);
    int fd_;
    std::string fileName_;
    bool readOnly_ = false;
};

// The file of an open file stream opened a second time, for reading only,
// with a descriptor and a position of its own and no hold on the file: it
// reads on after that stream closes and never keeps another opener out.
// Threads may share one through ReadAt, which moves no position.
class FileReader : public TStream {
public:
    // Raises EFOpenError when the file cannot be opened again.
    explicit FileReader(const TFileStream& file);
    ~FileReader() override;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t offset, int origin) override;
    int32_t ReadAt(int64_t position, void* buffer, int32_t count) override;

private:
    int fd_;
    int64_t position_ = 0;
};

bool FileExists(const std::string& fileName);

} // namespace shx

namespace shx {

// A growable stream held in memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    void SetSize(int64_t newSize) override;

    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
    int64_t position_ = 0;
};

} // namespace shx
