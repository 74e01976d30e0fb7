/*
 * Builds the damaged and well-formed archives that the reliability tests feed to readers, windows
 * and the command line, along with the prefix lengths worth cutting them at. Most cases are plain
 * byte strings; EditedArchive instead runs the real edit and compaction code on a temporary file,
 * and only when a test calls its case's bytes function. LockingProcess forks a child that takes an
 * exclusive non-blocking flock on a path and reports through one pipe whether it got it. The child
 * then keeps the lock until the parent closes a second pipe. The constructor waits for that
 * answer, and the destructor releases and reaps the child.
 */
#include "hostile_cases.h"

#include "core/archive_edit.h"
#include "format_writers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

using namespace std::string_literals;

namespace shx::fixtures {

PffWriter SmallArchive() {
    PffWriter writer;
    // The s suffix keeps the bytes after the embedded zero bytes; a plain literal would stop at
    // the first one.
    writer.Add("SND001.WAV", "RIFF\x24\0\0\0WAVEfmt "s)
        .Add("VOICE01.PWF", std::string(40, 'p'))
        .Add("MIS001.BMS", "BMS\0Mission"s)
        .Add("EMPTY.DAT", "")
        .Add("BLACKRCK.TRN", "terrain_name Black Rock\r\n");
    return writer;
}

std::string SmallMission() {
    BmsMission mission;
    mission.marker = "BMS\x07";
    mission.missionName = "Iron Ridge";
    mission.headerText = "Demo";
    mission.headerName1 = "MIS001.MIS";
    mission.gameTypes = GameTypeCTF | GameTypeSD;
    mission.headerName2 = "TERRAIN";
    mission.headerName3 = "SKY";
    return BmsFile(mission);
}

std::string OneRecord(uint32_t offset, uint32_t size, const std::string& name,
                      const std::string& data) {
    // The 20-byte header is followed by one 36-byte record, so data starts at 56, which is why
    // most cases point the record at offset 56.
    return PffHeader(1, 20) + PffRecord(0, offset, size, 0, name) + data;
}

std::set<size_t> TellingCutLengths(const PffWriter& writer) {
    constexpr size_t header = 20;
    const std::vector<PffEntry>& entries = writer.Entries();
    // Table records sit between the header and the first entry's data, so their size is derived
    // from that gap; with SmallArchive's five entries at 36 bytes each, data starts at 200 and
    // record comes out as 36.
    const size_t record = (writer.DataOffsetOf(0) - header) / entries.size();
    // 0 is an empty file, 1 is a lone byte and 19 is one byte short of a whole header.
    std::set<size_t> lengths{0, 1, header - 1};
    for (size_t i = 0; i <= entries.size(); ++i)
        for (const size_t edge :
             {header + i * record - 1, header + i * record, header + i * record + 1})
            lengths.insert(edge);
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t start = writer.DataOffsetOf(i), end = start + entries[i].data.size();
        // For an empty entry end equals start, so start stands in for end - 1; the set drops the
        // duplicates.
        lengths.insert({start, start + 1, end > start ? end - 1 : start, end});
    }
    const size_t whole = writer.Build().size();
    // Lengths past the built archive are dropped, since a cut cannot be longer than the file.
    std::erase_if(lengths, [whole](size_t length) { return length > whole; });
    return lengths;
}

// Googletest calls this to print a case, so failures show its name rather than its bytes.
void PrintTo(const HostileArchive& c, std::ostream* out) {
    *out << c.name;
}

namespace {

// SmallArchive after one change of each kind: its old table and the replaced
// bytes stay in the file, unused; the new table is at the end. compacted:
// then written anew without them.
std::string EditedArchive(bool compacted) {
    TempDir dir;
    const std::string path = dir.File("EDITED.PFF");
    SmallArchive().WriteTo(path);
    EditArchiveFile(path,
                    {EditOperation::Add("NEW.WAV", {"", "RIFF\x24\0\0\0WAVEfmt "s}),
                     EditOperation::Replace(2, {"", std::string(30, 'q')}),
                     EditOperation::Rename(3, "MIS002.BMS"), EditOperation::Remove(4)},
                    {.Backup = false});
    if (compacted)
        CompactArchive(path, {.Backup = false});
    return ReadFileBytes(path);
}

// fatCount is what the reader reports, not what is sane. The tiny file with a count of one million
// reports 1000000, and the table offset past the end reports 3. In OffsetThatWrapsToTheHeader,
// 0xFFFFFFF0 + 0x20 wraps in 32 bits to 0x10, inside the header. TableCutShortInARecord keeps 40
// of 56 bytes, so its one record is cut 20 bytes in.
const HostileArchive Cases[] = {
    {"EditedArchive", [] { return EditedArchive(false); }, 6},
    {"EditedAndCompactedArchive", [] { return EditedArchive(true); }, 5},
    {"EmptyArchive", [] { return PffHeader(0, 20); }, 0},
    {"HeaderCutShort", [] { return PffHeader(0, 20).substr(0, 19); }, 0},
    {"LowerCaseSignature", [] { return PffHeader(0, 20, "pff3"); }, 0},
    {"EntryRunsPastTheEnd", [] { return OneRecord(56, 100); }, 1},
    {"EntryStartsPastTheEnd", [] { return OneRecord(5000, 10); }, 1},
    {"EmptyEntryPastTheEnd", [] { return OneRecord(5000, 0); }, 1},
    {"OffsetWithTheTopBitSet", [] { return OneRecord(0x80000000u, 16); }, 1},
    {"OffsetThatWrapsToTheHeader", [] { return OneRecord(0xFFFFFFF0u, 0x20); }, 1},
    {"SizeWithTheTopBitSet", [] { return OneRecord(56, 0x80000000u); }, 1},
    {"SizeOfAllOnes", [] { return OneRecord(56, 0xFFFFFFFFu); }, 1},
    {"OffsetAndSizeOfAllOnes", [] { return OneRecord(0xFFFFFFFFu, 0xFFFFFFFFu); }, 1},
    {"TableOverlapsTheHeader",
     [] { return PffHeader(2, 0) + PffRecord(0, 0, 20, 0, "HEADER.DAT"); }, 2},
    {"TableInsideAnEntry", [] { return PffHeader(1, 20) + PffRecord(0, 0, 56, 0, "ALL.DAT"); }, 1},
    {"TableOffsetPastTheEnd", [] { return PffHeader(3, 0xFFFFFF00u); }, 3},
    {"TableCutShortInARecord",
     [] { return (PffHeader(2, 20) + PffRecord(0, 20, 8, 0, "A.DAT")).substr(0, 40); }, 2},
    {"CountOfOneMillionInATinyFile", [] { return PffHeader(1000000, 20); }, 1000000},
    {"NameWithoutNul", [] { return OneRecord(56, 8, "TWELVECHARS!"); }, 1},
    {"NameWithBytesAbove127", [] { return OneRecord(56, 8, "CAF\xC9\xFF\x80.TXT"); }, 1},
    {"NameThatClimbsOut", [] { return OneRecord(56, 8, "../x.txt"); }, 1},
    {"EmptyName", [] { return OneRecord(56, 8, ""); }, 1},
};

} // namespace

// The bytes lambdas run only when called, so EditedArchive's file work happens per test run, not
// at start-up.
std::span<const HostileArchive> HostileArchiveCases() {
    return Cases;
}

LockingProcess::LockingProcess(const std::string& path) {
    // ready carries the child's one-byte answer to the parent, and release is held open by the
    // parent to keep the child waiting.
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0)
        throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(release[1]); // so that the parent's close ends the read below
        // With LOCK_NB the child gets an answer at once rather than waiting if someone else holds
        // the lock.
        const int fd = ::open(path.c_str(), O_RDWR);
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        const char answer = locked ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1); // until the parent closes its end
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    // If the child dies before writing, read returns end of file and the answer stays 'n'.
    char answer = 'n';
    (void)!::read(ready[0], &answer, 1);
    ::close(ready[0]);
    locked_ = answer == 'y';
}

// Closing release_ ends the child's blocking read, so it exits and its lock goes with its
// descriptors; waitpid then reaps it.
LockingProcess::~LockingProcess() {
    ::close(release_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

} // namespace shx::fixtures
