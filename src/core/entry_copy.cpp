/*
 * EntryCopyOf decides from the record and the file's size alone whether an entry can be copied.
 * CopyEntryBytes runs the same check before it reads, so the sink gets bytes only when the whole
 * entry lies inside the file.
 */
#include "core/entry_copy.h"

#include "platform/errors.h"

#include <algorithm>
#include <vector>

namespace shx {

EntryCopy EntryCopyOf(const tBASEPFFFile& archive, uint32_t index) {
    if (index == 0 || index > archive.StoredCount() || !archive.ArchiveStream())
        return EntryCopy::NoFile; // zero records hold no bytes
    const tPFFfatEntry& record = archive.Fat[index];
    if (IsEmptySpace(record))
        return EntryCopy::NoFile; // empty space holds no file
    const auto fileSize = static_cast<uint64_t>(archive.ArchiveStream()->Size());
    // The sum is taken in 64 bits, so two 32-bit words cannot wrap: offset 0xFFFFFF00 with size
    // 0x200 gives 0x100000100, past any file below 4 GiB.
    if (uint64_t{record.DataOffset} + record.DataSize > fileSize)
        return EntryCopy::PastTheEnd;
    return EntryCopy::Copied;
}

EntryCopy CopyEntryBytes(const tBASEPFFFile& archive, uint32_t index, const ByteSink& sink) {
    if (const EntryCopy copy = EntryCopyOf(archive, index); copy != EntryCopy::Copied)
        return copy;
    const tPFFfatEntry& record = archive.Fat[index];
    TStream& file = *archive.ArchiveStream();
    constexpr uint64_t PieceSize = uint64_t{1} << 20;
    // The buffer holds min(size, 1 MiB) bytes. A small entry allocates only its size, and an empty
    // one allocates nothing, skips the loop and never calls the sink.
    std::vector<char> piece(static_cast<size_t>(std::min<uint64_t>(record.DataSize, PieceSize)));
    uint64_t position = record.DataOffset;
    uint64_t left = record.DataSize;
    while (left > 0) {
        const auto n = static_cast<int32_t>(std::min<uint64_t>(left, piece.size()));
        // A short read here means the file shrank after the check, since EntryCopyOf found the
        // entry whole.
        if (file.ReadAt(static_cast<int64_t>(position), piece.data(), n) != n)
            throw EReadError();
        sink(piece.data(), static_cast<size_t>(n));
        position += static_cast<uint64_t>(n);
        left -= static_cast<uint64_t>(n);
    }
    return EntryCopy::Copied;
}

} // namespace shx
