/*
 * Checks what the archive reader guarantees for an arbitrary file, using gtest expectations. It
 * must open exactly when the bytes look like an archive. Each checked entry's name must lead back
 * to its first occurrence. Its stream must yield the bytes the file really holds. Its extraction
 * must either write those bytes or fail and leave nothing behind. CheckReaderPromises drives the
 * walk and calls CheckStream and CheckExtraction per entry, and BytesInFile supplies the expected
 * bytes for both. The extraction folder is shared state: the closing directory scan fails on any
 * file not recorded as extracted, and the archive's bytes must be unchanged after Close.
 */
#include "reader_promises.h"

#include "platform/errors.h"
#include "platform/file_output.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace shx::fixtures {

namespace fs = std::filesystem;

// Clamps the range to what exists. For a 10-byte string, offset 8 and size 5 give the last 2
// bytes, and offset 10 or more gives an empty string.
std::string BytesInFile(const std::string& bytes, uint64_t offset, uint64_t size) {
    if (offset >= bytes.size())
        return {};
    // The casts cannot lose the offset, since it is below bytes.size() here.
    return bytes.substr(static_cast<size_t>(offset),
                        static_cast<size_t>(std::min<uint64_t>(size, bytes.size() - offset)));
}

namespace {

// Entries of more records than this are checked only at their ends.
constexpr uint32_t MaxCheckedEntries = 4096;

// The stream must report the entry's declared size even when the file is cut short. Only the first
// 1 MiB (1 << 20) is read, in one Read call, so huge entries stay cheap.
void CheckStream(tPFFFile& reader, const std::string& name, uint32_t offset, uint32_t size,
                 const std::string& archiveBytes) {
    auto stream = tFilePartStream::CreateForEntry(&reader, name, 0);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Size(), int64_t{size});
    const std::string expected = BytesInFile(archiveBytes, offset, size);
    std::string got(std::min<size_t>(size, 1 << 20), '\0');
    const int32_t n = stream->Read(got.data(), static_cast<int32_t>(got.size()));
    // A negative count from Read is treated as nothing read rather than resizing to a huge length.
    got.resize(static_cast<size_t>(std::max(n, 0)));
    EXPECT_EQ(got, expected.substr(0, got.size()));
    // Besides matching as a prefix, the read must be as long as the bytes available, capped at 1
    // MiB. So an entry with 40 bytes left in the file must give exactly 40.
    EXPECT_EQ(got.size(), std::min(expected.size(), size_t{1} << 20));
}

void CheckExtraction(tPFFFile& reader, const std::string& name, uint32_t offset, uint32_t size,
                     const std::string& archiveBytes, const fs::path& folder) {
    const std::string target = JoinPath(folder.string(), name);
    // The sum is taken in 64 bits so that a 32-bit offset plus size cannot wrap. For example,
    // offset 90 and size 20 in a 100-byte file reach 110, so the entry is not whole and extraction
    // must throw.
    const bool whole = size == 0 || uint64_t{offset} + size <= archiveBytes.size();
    if (whole) {
        EXPECT_TRUE(reader.ExtractToFile(name, target));
        EXPECT_EQ(ReadFileBytes(target), BytesInFile(archiveBytes, offset, size));
        return;
    }
    try {
        reader.ExtractToFile(name, target);
        ADD_FAILURE() << "extracted an entry that the file does not hold in full";
    } catch (const EReadError& error) {
        EXPECT_STREQ(error.what(), "Stream read error");
    }
    // Whether or not the throw happened, a failed extraction must not leave a file under the
    // entry's name.
    EXPECT_FALSE(fs::exists(target)) << "a partial file under the entry's name";
}

} // namespace

uint32_t CheckReaderPromises(const std::string& path, const std::string& archiveBytes,
                             const fs::path& folder) {
    tPFFFile reader;
    // An out-of-memory refusal while opening counts as not opened: the reader must report itself
    // closed, and 0 is returned.
    try {
        reader.Open(path);
    } catch (const EOutOfMemory&) {
        EXPECT_FALSE(reader.IsOpen());
        return 0;
    }
    // The reader must open exactly when there are at least 20 bytes and bytes 4 to 6 spell PFF.
    // The length check also keeps compare inside the string.
    const bool isArchive = archiveBytes.size() >= 20 && archiveBytes.compare(4, 3, "PFF") == 0;
    EXPECT_EQ(reader.IsOpen(), isArchive);
    if (!reader.IsOpen()) {
        EXPECT_EQ(reader.FatCount, 0u);
        return 0;
    }

    std::set<std::string> extracted;
    const uint32_t last = reader.FatCount;
    std::vector<uint32_t> indexes;
    // With a FatCount of 5000, entries 1 to 4096 are checked, and then 5000 alone.
    for (uint32_t i = 1; i <= std::min(last, MaxCheckedEntries); ++i)
        indexes.push_back(i);
    if (last > MaxCheckedEntries)
        indexes.push_back(last);
    for (const uint32_t i : indexes) {
        SCOPED_TRACE("entry " + std::to_string(i));
        uint32_t status, offset, size, attributes, gameAttr;
        std::string name;
        EXPECT_EQ(reader.GetEntry(i, status, offset, size, attributes, gameAttr, name), 0);
        // IndexOf is expected to give the first entry carrying the name, so a duplicate name
        // points back to an earlier index and is skipped.
        const int first = reader.IndexOf(name);
        EXPECT_GE(first, 1);
        EXPECT_LE(first, static_cast<int64_t>(i));
        if (first != static_cast<int>(i))
            continue; // the name belongs to an earlier entry, checked there
        CheckStream(reader, name, offset, size, archiveBytes);
        // Only plain names are extracted, and a name only on its first insertion, so each file in
        // the folder maps to one entry.
        if (IsPlainFileName(name) && extracted.insert(name).second)
            CheckExtraction(reader, name, offset, size, archiveBytes, folder);
    }
    // Nothing but the extracted entries' files: no half-written leftovers.
    for (const auto& file : fs::directory_iterator(folder))
        EXPECT_EQ(extracted.count(file.path().filename().string()), 1u) << file.path();
    // FatCount is taken before Close, while the reader still holds its table.
    const uint32_t count = reader.FatCount;
    reader.Close();
    EXPECT_EQ(ReadFileBytes(path), archiveBytes) << "reading changed the archive";
    return count;
}

} // namespace shx::fixtures
