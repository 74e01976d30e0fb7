/*
 * Holds the writing helpers that the archive changes share: messages built from paths and system
 * error codes, writes split into Piece-sized chunks with the BeforeWrite hook called before each,
 * the copy of a source's bytes into the archive, the one-time backup, and opening an archive for a
 * change. CopySource opens a file source again and checks its size against the measured one before
 * copying. It copies in the kernel first and sends whatever that left through a buffer.
 * MakeBackupOnce turns a failed backup into an EArchiveEdit saying the archive is unchanged.
 */
#include "core/archive_edit_writing.h"

#include "core/decimal.h"
#include "core/game.h"
#include "core/write_failure.h"
#include "platform/file_facts.h"
#include "platform/file_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace shx::edit {

std::string Quoted(const std::string& utf8) {
    return "\"" + utf8 + "\"";
}

std::string StoredName(const tPFFfatEntry& record) {
    return tBASEPFFFile::EntryName(record.Name);
}

std::string SystemReason(int error) {
    // A short write that set no errno is reported as cut short rather than as strerror(0).
    return error != 0 ? std::strerror(error) : "the write was cut short";
}

std::string TooLarge(uint64_t end, const std::string& path) {
    return "the change would make " + path + " " + Decimal(end) +
           " bytes long, past 4 GiB, the most that the archive's 32-bit offsets can address; "
           "nothing was written";
}

uint64_t FileSizeOf(TFileStream& file) {
    const int64_t size = file.Size();
    // A negative size from the stream counts as an empty file.
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

void Step(const EditOptions& options, EditStep step) {
    if (options.BeforeWrite)
        options.BeforeWrite(step);
}

void WriteExactly(TFileStream& file, int64_t position, const char* data, int64_t count,
                  const std::string& what) {
    while (count > 0) {
        // No piece exceeds Piece (1 MiB), so the cast to int32_t cannot overflow.
        const auto n = static_cast<int32_t>(std::min(count, Piece));
        // Cleared so that SystemReason sees only this write's error, or 0 for a short write
        // without one.
        errno = 0;
        if (file.WriteAt(position, data, n) != n)
            throw EArchiveEdit("cannot write " + what + ": " + SystemReason(errno));
        position += n;
        data += n;
        count -= n;
    }
}

std::string OpenProblem(const std::string& path, const EFOpenError& error) {
    const int code = error.SystemError();
    // Both codes mean that some part of the path is missing or is not a folder, so both read as no
    // such file.
    if (code == ENOENT || code == ENOTDIR)
        return Quoted(path) + ": no such file";
    if (code == EISDIR)
        return Quoted(path) + ": not a file";
    // EWOULDBLOCK from the shared open is taken as another program holding the file.
    if (code == EWOULDBLOCK)
        return Quoted(path) + ": in use by another program";
    return Quoted(path) + ": cannot be read: " + std::strerror(code);
}

namespace {

// The source file opened again for its copy; it must still be the size it
// was measured at, or the table would not describe what was copied.
std::unique_ptr<TFileStream> OpenMeasured(const Source& source) {
    std::unique_ptr<TFileStream> file;
    try {
        file = TFileStream::OpenShared(source.Path);
    } catch (const EFOpenError& error) {
        throw EArchiveEdit(OpenProblem(source.Path, error));
    }
    if (file->Size() != static_cast<int64_t>(source.Size))
        throw EArchiveEdit(Quoted(source.Label) + ": it changed while the change was made (" +
                           Decimal(source.Size) + " bytes when checked, " +
                           Decimal(static_cast<uint64_t>(std::max<int64_t>(file->Size(), 0))) +
                           " now)");
    return file;
}

// An archive in a game folder may be a link to one shared by several: the
// backup is the shared archive's.
std::string BackupPathOf(const std::string& archivePath) {
    return LinkTarget(archivePath) + ".bak";
}

// Copies the whole archive file to backup, as a reflink where the file system
// can. The copy is made without a name, synced, and only then named backup
// (the folder synced too): a backup that exists is complete on the disk, and
// it is always a file of its own, never a second name of the archive.
void WriteBackup(TFileStream& archive, const std::string& backup, const EditOptions& options) {
    Step(options, EditStep::Backup);
    // Size and owner are taken before any write, so the backup gets the archive's length and
    // owner.
    const int64_t size = archive.Size();
    const Ownership ownership = OwnershipOf(archive.Handle());
    WriteFileWhole(
        backup,
        [&](TStream& out) {
            auto* file = dynamic_cast<TFileStream*>(&out);
            if (file)
                GiveOwnership(file->Handle(), ownership);
            // A reflink gives the whole copy at once; the byte copy below is needed only when it
            // fails.
            if (file && file->CloneFrom(archive))
                return;
            std::vector<char> buffer;
            // Bytes from..to through a buffer, where the kernel cannot copy them.
            const auto copyThroughBuffer = [&](int64_t done, int64_t to) {
                // The buffer takes min(Piece, to) bytes, at least 1: a range ending at 5000 gets
                // 5000 bytes, one ending at 3 MiB gets 1 MiB.
                buffer.resize(static_cast<size_t>(std::min(Piece, std::max<int64_t>(to, 1))));
                while (done < to) {
                    // The hook is called before each piece, so a test can stop the backup midway.
                    Step(options, EditStep::Backup);
                    const auto n = static_cast<int32_t>(std::min(Piece, to - done));
                    // A short read raises EReadError, which MakeBackupOnce rewords with the
                    // backup's path.
                    if (archive.ReadAt(done, buffer.data(), n) != n)
                        throw EReadError();
                    // Each piece is written at the offset it was read from, so the gaps between
                    // data ranges stay unwritten.
                    out.Seek(done, soBeginning);
                    out.WriteBuffer(buffer.data(), n);
                    done += n;
                }
            };
            // A stream without a file handle has no data ranges or kernel copy, so the whole
            // archive goes through the buffer from 0.
            if (!file) {
                copyThroughBuffer(0, size);
                return;
            }
            // Only the archive's data is copied: its holes stay holes, so a
            // sparse archive's backup takes no more disk than the archive.
            for (const auto& [from, to] : DataRangesOf(archive.Handle(), size)) {
                Step(options, EditStep::Backup);
                file->Seek(from, soBeginning);
                // The kernel copy returns how many bytes it moved; the rest of the range goes
                // through the buffer, e.g. for range 0..4096 with 1000 copied, bytes 1000..4096.
                copyThroughBuffer(from + file->CopyRangeFrom(archive, from, to - from), to);
            }
            // Setting the size keeps a hole at the end, after the last data range, part of the
            // backup's length.
            file->SetSize(size);
        },
        ExpectedFile::Unknown, Durability::Synced);
}

} // namespace

void CopySource(const Source& source, TFileStream& archive, int64_t position,
                const EditOptions& options) {
    const auto size = static_cast<int64_t>(source.Size);
    // Bytes in memory go out in Piece-sized writes, with a Data step before each.
    if (source.Bytes) {
        for (int64_t done = 0; done < size; done += Piece) {
            Step(options, EditStep::Data);
            WriteExactly(archive, position + done, source.Bytes->data() + done,
                         std::min(Piece, size - done), "the new bytes");
        }
        return;
    }
    // The file is opened only now, when its turn comes, and its size must still match the measured
    // one.
    const std::unique_ptr<TFileStream> file = OpenMeasured(source);
    std::vector<char> buffer;
    for (int64_t done = 0; done < size;) {
        Step(options, EditStep::Data);
        const int64_t count = std::min(Piece, size - done);
        // The archive is placed at this piece's destination before the kernel copies bytes
        // done..done+count into it.
        archive.Seek(position + done, soBeginning);
        int64_t copied = archive.CopyRangeFrom(*file, done, count);
        // When the kernel copied only part of the piece (or none, where it cannot), the rest is
        // read and written through a buffer, and then the whole piece counts as done.
        if (copied < count) {
            buffer.resize(static_cast<size_t>(Piece));
            const auto rest = static_cast<int32_t>(count - copied);
            errno = 0;
            const int32_t n = file->ReadAt(done + copied, buffer.data(), rest);
            // A short read is reported with errno when one is set, else as the file ending before
            // its measured size.
            if (n != rest)
                throw EArchiveEdit("cannot read " + Quoted(source.Label) + ": " +
                                   (errno ? std::strerror(errno)
                                          : std::string("it ended before its ") +
                                                Decimal(source.Size) + " bytes"));
            WriteExactly(archive, position + done + copied, buffer.data(), rest, "the new bytes");
            copied = count;
        }
        done += copied;
    }
}

std::vector<tPFFfatEntry> CurrentTable(const tBASEPFFFile& archive) {
    const uint32_t stored = archive.StoredCount();
    // Returning early for zero records means begin()+1 is never formed, whatever Fat's size.
    if (stored == 0)
        return {};
    // Fat[0] is not a record, so the table is Fat[1..stored]: with stored 3 it is Fat[1], Fat[2]
    // and Fat[3].
    return std::vector<tPFFfatEntry>(archive.Fat.begin() + 1, archive.Fat.begin() + 1 + stored);
}

std::string MakeBackupOnce(TFileStream& archive, const EditOptions& options) {
    const std::string backup = BackupPathOf(archive.FileName());
    // An existing file at the backup path is left as it is, and the empty return tells the caller
    // no backup was made.
    if (!options.Backup || PathExists(backup))
        return "";
    try {
        WriteBackup(archive, backup, options);
    } catch (const EArchiveEdit&) {
        throw;
    } catch (const Exception& error) {
        throw EArchiveEdit("cannot keep a backup copy " + backup + ": " +
                           WriteFailureReason(backup, error, {}) +
                           "; the archive is unchanged (--no-backup changes it without one)");
    }
    return backup;
}

void OpenForChange(tPFFFile& reader, const std::string& path) {
    try {
        reader.Open(path);
    } catch (const EOutOfMemory&) {
        throw EArchiveEdit(WhyArchiveNotOpen(PFFOpenStatus::TableTooLarge, path));
    }
    // A failed open, or one that gave only read access, raises with the reader's own open status.
    if (!reader.IsOpen() || reader.IsReadOnly())
        throw EArchiveEdit(WhyArchiveNotOpen(reader.LastOpenStatus(), path));
}

} // namespace shx::edit
