// Why an archive opens or stays closed, read-only archives, and readers whose
// header claims more than the file holds.
#include "allocation_probe.h"
#include "archive/unit_tPFFFile.h"
#include "ordinary_user.h"
#include "platform/errors.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>

using namespace shx;
using namespace shx::fixtures;

namespace fs = std::filesystem;

namespace {

// Turns a status into its enumerator name so that a failed comparison prints names rather than
// numbers; a value no case covers gives "?".
const char* StatusName(PFFOpenStatus status) {
    switch (status) {
    case PFFOpenStatus::NotOpened:
        return "NotOpened";
    case PFFOpenStatus::Opened:
        return "Opened";
    case PFFOpenStatus::OpenedReadOnly:
        return "OpenedReadOnly";
    case PFFOpenStatus::NotFound:
        return "NotFound";
    case PFFOpenStatus::InUse:
        return "InUse";
    case PFFOpenStatus::NotAnArchive:
        return "NotAnArchive";
    case PFFOpenStatus::NoPermission:
        return "NoPermission";
    case PFFOpenStatus::TableTooLarge:
        return "TableTooLarge";
    }
    return "?";
}

// A valid archive with one entry, for the tests that need a real, nonempty archive.
std::string OneEntryArchive() {
    PffWriter writer;
    writer.Add("MISSION.BMS", "BMS-data");
    return writer.Build();
}

// One OpenStatus case: how the folder is prepared, the status Open must report, and whether the
// reader must then be open.
struct StatusCase {
    const char* label;
    // Makes what the case needs in the folder and returns the path to open;
    // a stream it leaves in held stays open while the reader tries.
    std::function<std::string(const TempDir&, std::unique_ptr<TFileStream>& held)> prepare;
    PFFOpenStatus expected;
    bool open;
};

void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.label;
}

class OpenStatus : public ::testing::TestWithParam<StatusCase> {};

} // namespace

// held is declared before the reader and outlives it, so a stream a case leaves there is still
// open while Open runs. No case changes permissions, so none may open read-only.
TEST_P(OpenStatus, TellsWhyTheArchiveOpenedOrStayedClosed) {
    TempDir dir;
    std::unique_ptr<TFileStream> held;
    const std::string path = GetParam().prepare(dir, held);
    tPFFFile reader;
    reader.Open(path);
    EXPECT_EQ(StatusName(reader.LastOpenStatus()), std::string(StatusName(GetParam().expected)));
    EXPECT_EQ(reader.IsOpen(), GetParam().open);
    EXPECT_FALSE(reader.IsReadOnly());
}

INSTANTIATE_TEST_SUITE_P(
    ArchiveReader, OpenStatus,
    ::testing::Values(StatusCase{"Archive",
                                 [](const TempDir& d, std::unique_ptr<TFileStream>&) {
                                     WriteFileBytes(d.File("a.pff"), OneEntryArchive());
                                     return d.File("a.pff");
                                 },
                                 PFFOpenStatus::Opened, true},
                      StatusCase{"EmptyArchive",
                                 [](const TempDir& d, std::unique_ptr<TFileStream>&) {
                                     // A header that counts zero records is still an archive.
                                     WriteFileBytes(d.File("a.pff"), PffHeader(0, 20));
                                     return d.File("a.pff");
                                 },
                                 PFFOpenStatus::Opened, true},
                      StatusCase{"MissingFile",
                                 [](const TempDir& d, std::unique_ptr<TFileStream>&) {
                                     return d.File("a.pff");
                                 },
                                 PFFOpenStatus::NotFound, false},
                      StatusCase{"MissingFolder",
                                 [](const TempDir& d, std::unique_ptr<TFileStream>&) {
                                     return d.File("no/a.pff");
                                 },
                                 PFFOpenStatus::NotFound, false},
                      StatusCase{"Folder",
                                 [](const TempDir& d, std::unique_ptr<TFileStream>&) {
                                     // A folder at the archive's path counts as not an archive,
                                     // not as not found.
                                     fs::create_directory(d.File("a.pff"));
                                     return d.File("a.pff");
                                 },
                                 PFFOpenStatus::NotAnArchive, false},
                      StatusCase{"ShorterThanTheHeader",
                                 [](const TempDir& d, std::unique_ptr<TFileStream>&) {
                                     // 19 bytes, one short of the 20-byte header.
                                     WriteFileBytes(d.File("a.pff"),
                                                    PffHeader(0, 20).substr(0, 19));
                                     return d.File("a.pff");
                                 },
                                 PFFOpenStatus::NotAnArchive, false},
                      StatusCase{"NoSignature",
                                 [](const TempDir& d, std::unique_ptr<TFileStream>&) {
                                     // The signature test is case-sensitive, so the lowercase form
                                     // is rejected.
                                     WriteFileBytes(d.File("a.pff"), PffHeader(0, 20, "pff3"));
                                     return d.File("a.pff");
                                 },
                                 PFFOpenStatus::NotAnArchive, false},
                      StatusCase{"HeldByAnotherOpener",
                                 [](const TempDir& d, std::unique_ptr<TFileStream>& held) {
                                     WriteFileBytes(d.File("a.pff"), OneEntryArchive());
                                     // The exclusive stream stays in held during the reader's
                                     // attempt, so the reader finds the file in use.
                                     held = TFileStream::OpenExclusive(d.File("a.pff"));
                                     return d.File("a.pff");
                                 },
                                 PFFOpenStatus::InUse, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(OpenStatusText, GivesTheTooltipTexts) {
    EXPECT_EQ(OpenStatusText(PFFOpenStatus::NotFound), "not found");
    EXPECT_EQ(OpenStatusText(PFFOpenStatus::InUse), "in use by another program");
    EXPECT_EQ(OpenStatusText(PFFOpenStatus::NotAnArchive), "not a PFF archive");
    EXPECT_EQ(OpenStatusText(PFFOpenStatus::NoPermission), "no permission");
    EXPECT_EQ(OpenStatusText(PFFOpenStatus::OpenedReadOnly), "opened read-only");
    EXPECT_EQ(OpenStatusText(PFFOpenStatus::TableTooLarge), "the table is too large to load");
    // A plain successful open has no tooltip text.
    EXPECT_EQ(OpenStatusText(PFFOpenStatus::Opened), "");
}

// A header claiming 0xFFFFFFF0 records makes Open throw EOutOfMemory, and the status still records
// the reason.
TEST(OpenStatusOfReader, TableTooLargeIsTheReasonOfTheOutOfMemoryError) {
    TempDir dir;
    WriteFileBytes(dir.File("a.pff"), PffHeader(0xFFFFFFF0u, 20));
    tPFFFile reader;
    EXPECT_THROW(reader.Open(dir.File("a.pff")), EOutOfMemory);
    EXPECT_EQ(reader.LastOpenStatus(), PFFOpenStatus::TableTooLarge);
}

// A second Open on an open reader is ignored and leaves the status Opened; Close returns it to
// NotOpened, the status of a reader never opened.
TEST(OpenStatusOfReader, CloseForgetsTheReasonAndAnIgnoredOpenKeepsIt) {
    TempDir dir;
    WriteFileBytes(dir.File("a.pff"), OneEntryArchive());
    tPFFFile reader;
    EXPECT_EQ(reader.LastOpenStatus(), PFFOpenStatus::NotOpened);
    reader.Open(dir.File("a.pff"));
    reader.Open(dir.File("missing.pff")); // ignored: the reader is open
    EXPECT_EQ(reader.LastOpenStatus(), PFFOpenStatus::Opened);
    reader.Close();
    EXPECT_EQ(reader.LastOpenStatus(), PFFOpenStatus::NotOpened);
}

// --- files the user may not write, or not read ---

class ReadOnlyArchive : public ::testing::Test {
protected:
    // The folder stays readable and enterable for every user so the ordinary user can reach the
    // file; original holds the bytes each test compares against at the end.
    void SetUp() override {
        SetMode(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
        path = dir.File("SHvg.PFF");
        WriteFileBytes(path, OneEntryArchive());
        original = ReadFileBytes(path);
    }
    TempDir dir;
    std::string path;
    std::string original;
};

// The file is made readable but not writable for everyone. Permission bits bind only an
// unprivileged process, so the checks run as an ordinary user and the test skips when that is not
// possible. Mode 2 on a read-only archive still reads; writes deliver 0 without moving the
// position, WriteBuffer throws, and a second reader sees InUse, so the read-only open is still
// exclusive.
TEST_F(ReadOnlyArchive, OpensReadOnlyStillExclusiveAndRefusesEveryWrite) {
    SetMode(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    {
        ScopedOrdinaryUser user;
        if (!user.Active())
            GTEST_SKIP() << "cannot act as an ordinary user here";
        tPFFFile reader;
        reader.Open(path);
        ASSERT_TRUE(reader.IsOpen());
        EXPECT_EQ(reader.LastOpenStatus(), PFFOpenStatus::OpenedReadOnly);
        EXPECT_TRUE(reader.IsReadOnly());
        EXPECT_EQ(reader.FatCount, 1u);

        const auto stream = tFilePartStream::CreateForEntry(&reader, "mission.bms", 2);
        char bytes[4] = {};
        EXPECT_EQ(stream->Read(bytes, 4), 4);
        EXPECT_EQ(std::string(bytes, 4), "BMS-");
        stream->SetPosition(0);
        EXPECT_EQ(stream->Write("FwO", 3), 0);
        EXPECT_EQ(stream->Position(), 0);
        EXPECT_THROW(stream->WriteBuffer("FwO", 3), EWriteError);

        tPFFFile second;
        second.Open(path);
        EXPECT_FALSE(second.IsOpen());
        EXPECT_EQ(second.LastOpenStatus(), PFFOpenStatus::InUse);
    }
    // Runs after the ordinary user's scope has ended and confirms nothing was written.
    EXPECT_EQ(ReadFileBytes(path), original);
}

TEST_F(ReadOnlyArchive, AFileThatMayNotBeReadIsNoPermission) {
    // Only the owner's write bit is left, so the file cannot be read.
    SetMode(path, fs::perms::owner_write);
    ScopedOrdinaryUser user;
    if (!user.Active())
        GTEST_SKIP() << "cannot act as an ordinary user here";
    tPFFFile reader;
    reader.Open(path);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.LastOpenStatus(), PFFOpenStatus::NoPermission);
}

// --- headers that claim more records than the file holds ---

TEST(ArchiveReaderMemory, RecordsPastTheEndOfTheFileCostNoStorage) {
    // The file is only a 20-byte header that counts 50 million records. Opening must not allocate
    // storage for them: the largest single allocation stays under 1 MiB, yet FatCount and
    // FatCapacity report the full table.
    TempDir dir;
    WriteFileBytes(dir.File("a.pff"), PffHeader(50'000'000u, 20));
    tPFFFile reader;
    ResetLargestAllocation();
    reader.Open(dir.File("a.pff"));
    EXPECT_LT(LargestAllocation(), size_t{1} << 20);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.FatCount, 50'000'000u);
    EXPECT_EQ(reader.FatCapacity, 50'000'016);

    // The outputs start at 7 and "x" so the test sees that GetEntry overwrites them.
    uint32_t status = 7, offset = 7, size = 7, attributes = 7, gameAttr = 7;
    std::string name = "x";
    // The last counted record, with 1-based index, lies past the file and reads as all zeros with
    // an empty name; the index after it is out of range and returns 1.
    EXPECT_EQ(reader.GetEntry(50'000'000u, status, offset, size, attributes, gameAttr, name), 0);
    EXPECT_EQ(status + offset + size + attributes + gameAttr, 0u);
    EXPECT_EQ(name, "");
    EXPECT_EQ(reader.GetEntry(50'000'001u, status, offset, size, attributes, gameAttr, name), 1);
    EXPECT_EQ(reader.IndexOf("A.BMS"), -1);
    PFFSearchRec rec;
    // The search walks past every counted record, finds no match and leaves NextIndex one past the
    // count.
    EXPECT_EQ(reader.FindFirst("*.bms", 0, rec), 1);
    EXPECT_EQ(rec.NextIndex, 50'000'001);
}

// A table of two records that the header counts as many: the records the file
// holds come first, then every counted record reads as a zero record, for
// lookups and searches alike.
TEST(ArchiveReaderMemory, ZeroRecordsPastTheFileBehaveAsStoredZeroRecords) {
    // The second record is cut to 16 bytes: the bytes present give offset 3, but its name lies
    // past the file, so it reads as a record with an empty name.
    TempDir dir;
    WriteFileBytes(dir.File("a.pff"), PffHeader(40'000'000u, 20) + PffRecord(0, 1, 2, 4, "A.BMS") +
                                          PffRecord(0, 3, 4, 0, "B.TXT").substr(0, 16));
    tPFFFile reader;
    reader.Open(dir.File("a.pff"));
    ASSERT_EQ(reader.FatCount, 40'000'000u);
    uint32_t status = 0, offset = 0, size = 0, attributes = 0, gameAttr = 0;
    std::string name;
    ASSERT_EQ(reader.GetEntry(2, status, offset, size, attributes, gameAttr, name), 0);
    EXPECT_EQ(offset, 3u);
    EXPECT_EQ(name, "") << "the name lies past the end of the file";
    EXPECT_EQ(reader.IndexOf("a.bms"), 1);
    // The first record with an empty name is the cut one, index 2.
    EXPECT_EQ(reader.IndexOf(""), 2);

    PFFSearchRec rec;
    ASSERT_EQ(reader.FindFirst("*", 0, rec), 0); // a name without a dot: the empty names
    EXPECT_EQ(rec.Index, 2);
    // Index 3 is the first record lying wholly past the file, and it matches as well.
    ASSERT_EQ(reader.FindNext(rec), 0);
    EXPECT_EQ(rec.Index, 3);
    EXPECT_EQ(rec.Name, "");
    EXPECT_EQ(reader.FindFirst("*", 4, rec), 1) << "zero records carry no attribute bits";
    EXPECT_EQ(rec.NextIndex, 40'000'001);
}

// --- failures while opening release the file ---

TEST(ArchiveReaderFailure, AFailedAllocationWhileOpeningLeavesTheFileFree) {
    // For n from 1 to 12 the n-th allocation fails during Open; whether that surfaces as
    // std::bad_alloc or EOutOfMemory, after Close the file must open exclusively, so no handle
    // remains. sawFailure makes sure at least one n actually hit an allocation.
    TempDir dir;
    WriteFileBytes(dir.File("a.pff"), OneEntryArchive());
    bool sawFailure = false;
    for (size_t n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        tPFFFile reader;
        {
            FailingAllocation fail(n);
            try {
                reader.Open(dir.File("a.pff"));
            } catch (const std::bad_alloc&) {
            } catch (const EOutOfMemory&) {
            }
            sawFailure = sawFailure || fail.Failed();
        }
        reader.Close();
        // Throws if the reader still holds the file; the returned stream is discarded at once.
        EXPECT_NO_THROW(TFileStream::OpenExclusive(dir.File("a.pff")));
    }
    EXPECT_TRUE(sawFailure);
}
