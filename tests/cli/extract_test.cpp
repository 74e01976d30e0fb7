// shxtool extract: which entries are written, under which names, with which
// bytes, and what is refused.
#include "hostile_cases.h"
#include "ordinary_user.h"
#include "refused_writes.h"
#include "run_shxtool.h"
#include "scratch_file_system.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace shx::testing;
using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

// Every file below folder, as "relative/path=bytes", sorted.
std::vector<std::string> FilesIn(const fs::path& folder) {
    // Walks every level below folder, so a file written into a subfolder would show up with its
    // relative path. Folders are left out, so a folder standing in a file's way never appears in
    // the list.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), folder).string() + "=" +
                            ReadFileBytes(entry.path()));
    // Sorting by bytes puts capitals before small letters, so "DUP.TXT=..." always comes before
    // "dup.txt=..."; the expected lists below are written in that order.
    std::sort(files.begin(), files.end());
    return files;
}

// Each test gets a fresh game folder holding SHvg.PFF and an empty output folder; Run needs only
// the extra arguments.
class Extract : public ::testing::Test {
protected:
    Extract() {
        // There are five records: four files and one added with a third argument of 1, which the
        // tests expect never to come out as a file. The first four hold 11, 7, 8 and 0 bytes.
        archive.Add("M01.bms", "mission one")
            .Add("README.TXT", "read me")
            .Add("voice.WAV", "RIFF....")
            .Add("EMPTY.DAT", "")
            .Add("old.wav", "free space", 1); // empty space: never a file
        archive.WriteTo(game.Path() / "SHvg.PFF");
    }
    RunResult Run(std::vector<std::string> arguments) {
        // The fixed arguments go first, so any mask or option given to Run follows "-o folder".
        // For example, Run({"*.wav"}) runs extract SHvg.PFF -o <out> *.wav inside the game folder.
        arguments.insert(arguments.begin(), {"extract", "SHvg.PFF", "-o", out.Path().string()});
        return RunShxtool(arguments, {.folder = game.Path()});
    }
    TempDir game, out;
    PffWriter archive;
};

TEST_F(Extract, WithoutMasksWritesEveryFileEntry) {
    const RunResult result = Run({});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(FilesIn(out.Path()),
              (std::vector<std::string>{"EMPTY.DAT=", "M01.bms=mission one", "README.TXT=read me",
                                        "voice.WAV=RIFF...."}));
    // 26 bytes is 11 for "mission one", plus 7 for "read me", plus 8 for "RIFF....", plus 0 for
    // EMPTY.DAT. The empty-space record counts neither as a file nor as a refused name.
    EXPECT_EQ(result.out, "4 files, 26 bytes written, 0 names refused\n");
    EXPECT_EQ(result.err, ""); // no progress bar when standard error is not a terminal
}

// One row of the mask table: the arguments that follow the fixed ones, and the names expected in
// the output folder in FilesIn's sorted order.
struct MaskCase {
    const char* title;
    std::vector<std::string> masks;
    std::vector<std::string> files;
};

// Lets gtest name a failing case by its title instead of printing its vectors.
void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << c.title;
}

// Inherits the Extract fixture, so every mask case runs against the same five-record archive.
class ExtractMasks : public Extract, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(ExtractMasks, WriteTheEntriesThatMatchAnyMask) {
    const RunResult result = Run(GetParam().masks);
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    std::vector<std::string> names;
    // Only names are compared here, since the bytes are checked by
    // WithoutMasksWritesEveryFileEntry. Cutting at the first '=' keeps the whole name, because no
    // fixture name holds one.
    for (const std::string& file : FilesIn(out.Path()))
        names.push_back(file.substr(0, file.find('=')));
    EXPECT_EQ(names, GetParam().files);
}

// The cases cover letter case, several masks, '?', '*' in each place, bracket sets and
// --archive-wildcards. With that switch, "readme." takes its empty extension as any extension, and
// "*.WAVE" is cut to three letters, so it matches voice.WAV. "*.*" together with "*.txt" still
// writes README.TXT only once.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractMasks,
    ::testing::Values(MaskCase{"ExtensionInAnyCase", {"*.wav"}, {"voice.WAV"}},
                      MaskCase{"TwoMasks", {"*.bms", "readme.*"}, {"M01.bms", "README.TXT"}},
                      MaskCase{"QuestionMarks", {"m??.bms"}, {"M01.bms"}},
                      MaskCase{"OverlappingMasksWriteEachOnce",
                               {"*.*", "*.txt"},
                               {"EMPTY.DAT", "M01.bms", "README.TXT", "voice.WAV"}},
                      MaskCase{"StarAloneMatchesEveryName",
                               {"*"},
                               {"EMPTY.DAT", "M01.bms", "README.TXT", "voice.WAV"}},
                      MaskCase{"StarAtTheStart", {"*wav"}, {"voice.WAV"}},
                      MaskCase{"StarAtTheEnd", {"VOI*"}, {"voice.WAV"}},
                      MaskCase{"Sets", {"[mr]*.[bt]??"}, {"M01.bms", "README.TXT"}},
                      MaskCase{"ArchiveWildcardsTakeAnEmptyExtensionForAny",
                               {"--archive-wildcards", "readme."},
                               {"README.TXT"}},
                      MaskCase{"ArchiveWildcardsCutALongExtension",
                               {"--archive-wildcards", "*.WAVE"},
                               {"voice.WAV"}}),
    [](const auto& info) { return std::string(info.param.title); });

TEST_F(Extract, AMaskThatMatchesNothingIsReported) {
    const RunResult result = Run({"*.xyz", "*.txt"});
    // Both masks are used: *.txt still writes README.TXT, while *.xyz alone makes the status 1 and
    // gives the message.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "shxtool: no entry matches *.xyz\n");
    EXPECT_EQ(FilesIn(out.Path()), std::vector<std::string>{"README.TXT=read me"});
}

// "[]" is a pattern of two characters, not an empty list of patterns: it
// chooses no entry here, and so writes nothing.
TEST_F(Extract, EmptyBracketsAreAPatternNotNone) {
    const RunResult result = Run({"[]"});
    EXPECT_EQ(result.status, 1) << ::testing::PrintToString(result);
    EXPECT_EQ(result.err, "shxtool: no entry matches []\n");
    EXPECT_EQ(FilesIn(out.Path()), std::vector<std::string>{});
}

// There are five names: one climbing out through "..", a plain one, one with a backslash, a bare
// "..", and one holding a C0 control byte. Only GOOD.TXT is written, so the summary reads 1 file,
// 4 bytes ("fine") and 4 refused.
TEST(ExtractSafety, NamesThatAreNotPlainFileNamesAreRefusedTheOthersWritten) {
    TempDir game, top;
    // out lies one level below top, so a file escaping out through ".." would land in top, where
    // FilesIn(top) would list it.
    const fs::path out = top.Path() / "out";
    PffWriter archive;
    archive.Add("../evil.txt", "escape").Add("GOOD.TXT", "fine").Add("a\\b.txt", "back");
    archive.Add("..", "dots").Add(std::string("c\x01.txt"), "ctl");
    archive.WriteTo(game.Path() / "SHvg.PFF");
    const RunResult result =
        RunShxtool({"extract", "SHvg.PFF", "-o", out.string()}, {.folder = game.Path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(FilesIn(top.Path()), std::vector<std::string>{"out/GOOD.TXT=fine"});
    EXPECT_EQ(FilesIn(game.Path()).size(), 1u); // only the archive
    EXPECT_EQ(result.out, "1 files, 4 bytes written, 4 names refused\n");
    // Only two of the refused names are looked for, and only by their text; the wording of each
    // refusal is not pinned here.
    EXPECT_NE(result.err.find("../evil.txt"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("a\\b.txt"), std::string::npos) << result.err;
}

// A C1 control character (Windows-1252's undefined bytes become them) is
// written as "_"; -v names the file so written.
TEST(ExtractSafety, C1ControlCharactersInNamesAreWrittenAsUnderscores) {
    TempDir game, out;
    PffWriter archive;
    // The first name holds three C1 bytes and the second holds two, so the file names gain three
    // and two underscores; the bytes written are unchanged.
    archive.Add("u\x81\x8D\x8F.txt", "c1").Add("v\x90\x9D.txt", "more");
    archive.WriteTo(game.Path() / "SHvg.PFF");
    const RunResult result = RunShxtool({"extract", "SHvg.PFF", "-o", out.Path().string(), "-v"},
                                        {.folder = game.Path()});
    EXPECT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(FilesIn(out.Path()), (std::vector<std::string>{"u___.txt=c1", "v__.txt=more"}));
    // With -v, the path printed is the one actually made, underscores included, on a line of its
    // own.
    EXPECT_NE(result.out.find((out.Path() / "u___.txt").string() + "\n"), std::string::npos)
        << result.out;
}

// Every chosen entry writes its own record's bytes under its own stored name;
// a typed mask chooses every entry it matches in any letter case, and of two
// entries that name exactly the same file the later one wins.
struct OwnBytesCase {
    const char* title;
    // Pairs are added in this order, so a later pair with the same name comes after the earlier
    // one in the table.
    std::vector<std::pair<std::string, std::string>> entries; // name, bytes
    std::vector<std::string> masks;
    std::vector<std::string> files; // as FilesIn gives them
    // The exact standard output; its byte count is the sum of the files kept, for example 42 + 43
    // = 85.
    const char* summary;
};

void PrintTo(const OwnBytesCase& c, std::ostream* os) {
    *os << c.title;
}

// The sizes 42 and 43 differ on purpose. If both files got the same record's bytes, the summary
// would read 84 or 86 bytes rather than 85.
const std::string Upper42(42, 'U');
const std::string Lower43(43, 'l');

class ExtractOwnBytes : public ::testing::TestWithParam<OwnBytesCase> {};

TEST_P(ExtractOwnBytes, EachChosenEntryWritesItsOwnBytes) {
    const OwnBytesCase& c = GetParam();
    TempDir game, out;
    PffWriter archive;
    for (const auto& [name, bytes] : c.entries)
        archive.Add(name, bytes);
    archive.WriteTo(game.Path() / "SHvg.PFF");
    std::vector<std::string> arguments = {"extract", "SHvg.PFF", "-o", out.Path().string()};
    // Here the masks follow -o, unlike AnsiNamesBecomeUtf8FileNames, where the mask stands before
    // it.
    arguments.insert(arguments.end(), c.masks.begin(), c.masks.end());
    const RunResult result = RunShxtool(arguments, {.folder = game.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(FilesIn(out.Path()), c.files);
    EXPECT_EQ(result.out, c.summary);
    // No message either: neither case variants nor a repeated name is treated as an error.
    EXPECT_EQ(result.err, "");
}

// In TheSameNameTwiceTheLaterWins, "first" (5 bytes) is replaced by "second!", so the summary
// counts 1 file of 7 bytes. In TheSameNameTwiceBesideACaseVariant, "third" (5) and "second" (6)
// make 11. Because the output folder is not the archive's folder, entries named like the archive
// in either case are written like any other.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractOwnBytes,
    ::testing::Values(
        OwnBytesCase{"NamesDifferingInCaseTypedLower",
                     {{"DUP.TXT", Upper42}, {"dup.txt", Lower43}},
                     {"dup.txt"},
                     {"DUP.TXT=" + Upper42, "dup.txt=" + Lower43},
                     "2 files, 85 bytes written, 0 names refused\n"},
        OwnBytesCase{"NamesDifferingInCaseTypedUpper",
                     {{"DUP.TXT", Upper42}, {"dup.txt", Lower43}},
                     {"DUP.TXT"},
                     {"DUP.TXT=" + Upper42, "dup.txt=" + Lower43},
                     "2 files, 85 bytes written, 0 names refused\n"},
        OwnBytesCase{"NamesDifferingInCaseWithoutMask",
                     {{"dup.txt", Lower43}, {"DUP.TXT", Upper42}},
                     {},
                     {"DUP.TXT=" + Upper42, "dup.txt=" + Lower43},
                     "2 files, 85 bytes written, 0 names refused\n"},
        OwnBytesCase{"TheSameNameTwiceTheLaterWins",
                     {{"TWICE.TXT", "first"}, {"OTHER.TXT", "other"}, {"TWICE.TXT", "second!"}},
                     {"twice.txt"},
                     {"TWICE.TXT=second!"},
                     "1 files, 7 bytes written, 0 names refused\n"},
        OwnBytesCase{"TheSameNameTwiceBesideACaseVariant",
                     {{"DUP.TXT", "first"}, {"dup.txt", "second"}, {"DUP.TXT", "third"}},
                     {},
                     {"DUP.TXT=third", "dup.txt=second"},
                     "2 files, 11 bytes written, 0 names refused\n"},
        OwnBytesCase{"AnEntryNamedLikeTheArchiveInOtherCase",
                     {{"SHvg.PFF", "the entry SHvg.PFF"}, {"shvg.pff", "the entry shvg.pff"}},
                     {"shvg.pff"},
                     {"SHvg.PFF=the entry SHvg.PFF", "shvg.pff=the entry shvg.pff"},
                     "2 files, 36 bytes written, 0 names refused\n"},
        OwnBytesCase{"OnlyAnEntryNamedLikeTheArchiveInOtherCase",
                     {{"README.TXT", "read me"}, {"shvg.pff", "the entry shvg.pff"}},
                     {"shvg.pff"},
                     {"shvg.pff=the entry shvg.pff"},
                     "1 files, 18 bytes written, 0 names refused\n"}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(ExtractNames, AnsiNamesBecomeUtf8FileNames) {
    TempDir game, out;
    PffWriter archive;
    // The stored name holds the single byte 0xC9, read as Windows-1252. The typed mask and the
    // file on disk carry its two-byte UTF-8 form, and the mask's small letters still match the
    // stored capitals.
    archive.Add("CAF\xC9.TXT", "coffee");
    archive.WriteTo(game.Path() / "SHvg.PFF");
    const RunResult result =
        RunShxtool({"extract", "SHvg.PFF", "caf\xC3\x89.*", "-o", out.Path().string()},
                   {.folder = game.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(FilesIn(out.Path()), std::vector<std::string>{"CAF\xC3\x89.TXT=coffee"});
}

TEST(ExtractNames, TheDefaultFolderIsTheCurrentOne) {
    TempDir game;
    PffWriter archive;
    archive.Add("ONE.TXT", "1");
    archive.WriteTo(game.Path() / "A.PFF");
    // With no -o, files go into the folder the program runs in, here the game folder beside the
    // archive.
    const RunResult result = RunShxtool({"extract", "A.PFF"}, {.folder = game.Path()});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    EXPECT_EQ(ReadFileBytes(game.Path() / "ONE.TXT"), "1");
}

// An entry the archive does not hold whole is named with its reason, leaves
// no part of itself, and the run goes on with the others; the summary counts
// what was written and the exit status tells of the failure.
TEST(ExtractErrors, AnArchiveEndingInsideAnEntryFailsThatEntryOnly) {
    TempDir game, out;
    PffWriter archive;
    // The two "../" names are refused rather than failed. Only the 5000-byte CUT.BIN is counted
    // among the 4 entries that could not be written.
    archive.Add("../up.txt", "u").Add("WHOLE.TXT", "whole").Add("CUT.BIN", std::string(5000, 'c'));
    archive.Add("../later.txt", "l");
    std::string bytes = archive.Build();
    // The archive is cut after it is built, so its table still lists CUT.BIN at full length.
    bytes.resize(bytes.size() - 100);
    WriteFileBytes(game.Path() / "SHvg.PFF", bytes);
    const RunResult result =
        RunShxtool({"extract", "SHvg.PFF", "-o", out.Path().string()}, {.folder = game.Path()});
    EXPECT_EQ(result.status, 1);
    // Messages come in table order, with refusals and failures mixed, and the closing count names
    // only failures: 1 of 4.
    EXPECT_EQ(result.err,
              "shxtool: refused to write an entry whose name is not a plain file name: ../up.txt\n"
              "shxtool: CUT.BIN: its bytes run past the end of the archive\n"
              "shxtool: refused to write an entry whose name is not a plain file name: "
              "../later.txt\n"
              "shxtool: 1 of 4 entries could not be written\n");
    EXPECT_EQ(result.out, "1 files, 5 bytes written, 2 names refused\n");
    // No partial CUT.BIN is left behind.
    EXPECT_EQ(FilesIn(out.Path()), std::vector<std::string>{"WHOLE.TXT=whole"});
}

// A file that cannot be made (a folder stands in its place) fails that entry;
// the entries after it are written all the same.
TEST(ExtractErrors, AFileThatCannotBeMadeFailsThatEntryOnly) {
    TempDir game, out;
    PffWriter archive;
    archive.Add("SND001.WAV", "one").Add("SND033.WAV", "thirty-three").Add("SND040.WAV", "forty");
    archive.WriteTo(game.Path() / "SHvg.PFF");
    // A folder takes the name the second entry would use. FilesIn skips it because it is not a
    // regular file.
    fs::create_directories(out.Path() / "SND033.WAV");
    const RunResult result = RunShxtool(
        {"extract", "SHvg.PFF", "snd0*.wav", "-o", out.Path().string()}, {.folder = game.Path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "shxtool: SND033.WAV: a folder of that name is in the way\n"
                          "shxtool: 1 of 3 entries could not be written\n");
    // 8 bytes are "one" (3) plus "forty" (5).
    EXPECT_EQ(result.out, "2 files, 8 bytes written, 0 names refused\n");
    EXPECT_EQ(FilesIn(out.Path()),
              (std::vector<std::string>{"SND001.WAV=one", "SND040.WAV=forty"}));
}

// The folder to write into cannot be made where a file stands: nothing is
// written, and the reason is the one a failed file would be given.
TEST(ExtractErrors, AFileWhereTheFolderIsToBeIsNamed) {
    TempDir game;
    PffWriter().Add("ONE.TXT", "one").WriteTo(game.Path() / "SHvg.PFF");
    // A regular file named out sits where -o asks for a folder; -o "out" is relative to the game
    // folder the program runs in.
    WriteFileBytes(game.Path() / "out", "a file");
    const RunResult result =
        RunShxtool({"extract", "SHvg.PFF", "-o", "out"}, {.folder = game.Path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "shxtool: cannot make the folder out: a file of that name is in the way\n");
    // No summary line at all, because the run stops before any entry.
    EXPECT_EQ(result.out, "");
    // The file in the way keeps its bytes.
    EXPECT_EQ(ReadFileBytes(game.Path() / "out"), "a file");
}

// A header may count far more records than a tiny file holds; those records
// read as nameless, are refused together, and cost no memory of their own.
TEST(ExtractErrors, RecordsCountedPastTheEndOfTheFileAreRefused) {
    TempDir game, out;
    // The header counts 1000 records, but only one record and its 8 bytes follow. The other 999
    // records lie beyond the file's end and are refused.
    WriteFileBytes(game.Path() / "SHvg.PFF",
                   PffHeader(1000, 20) + PffRecord(0, 56, 8, 0, "ONE.TXT") + "one byte");
    const RunResult result =
        RunShxtool({"extract", "SHvg.PFF", "-o", out.Path().string()}, {.folder = game.Path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "1 files, 8 bytes written, 999 names refused\n");
    // Only the end of the message is pinned; how the count is worded before it is left open.
    EXPECT_TRUE(result.err.ends_with("entries that the header counts past the end of the file\n"))
        << result.err;
    EXPECT_EQ(FilesIn(out.Path()), std::vector<std::string>{"ONE.TXT=one byte"});
}

TEST(ExtractErrors, TheArchiveItselfIsNeverReplaced) {
    TempDir game;
    PffWriter archive;
    archive.Add("SHvg.PFF", "would replace the archive").Add("LATER.TXT", "later");
    archive.WriteTo(game.Path() / "SHvg.PFF");
    const std::string before = ReadFileBytes(game.Path() / "SHvg.PFF");
    // With no -o, the entry SHvg.PFF would land on the archive itself in the current folder.
    const RunResult result = RunShxtool({"extract", "SHvg.PFF"}, {.folder = game.Path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("shxtool: SHvg.PFF: an entry may not be written over its own "
                              "archive\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(ReadFileBytes(game.Path() / "SHvg.PFF"), before);
    EXPECT_EQ(ReadFileBytes(game.Path() / "LATER.TXT"), "later"); // the run goes on
}

// --- why a file could not be written ---

// A game folder beside an output folder, the archive holding a small entry
// and a large one; each case puts something in the way of one file or both.
struct FailureScene {
    // game and out are subfolders of top, so a case can change the permissions of all three.
    FailureScene() {
        fs::create_directories(game);
        fs::create_directories(out);
        archive.Add("SMALL.TXT", "small").Add("LARGE.DAT", std::string(256 << 10, 'L'));
    }
    // top must be declared first. game and out are initialised from top.Path(), and members are
    // built in declaration order.
    TempDir top;
    fs::path game = top.Path() / "game";
    fs::path out = top.Path() / "out";
    PffWriter archive;
    size_t cutFromTheEnd = 0;   // bytes of the archive that its file lacks
    uint64_t fileSizeLimit = 0; // the run's largest file (ulimit -f); 0: no limit
    std::optional<uid_t> user;  // the run's user, where not the tests' own
    // Set by an arrange function; when it is not empty, the test skips instead of running.
    std::string skip;           // why the case cannot be made here
    // Owned by the scene, so the lock lasts through the run until the scene is destroyed.
    std::unique_ptr<LockingProcess> holder;
    std::unique_ptr<ScratchFileSystem> mounted; // gone before the folder it covers
};

// Mounts a file system of room bytes over the output folder. When mounting fails, the case is
// marked to skip rather than fail.
void MountOnTheOutput(FailureScene& scene, uint64_t room, ScratchFileSystem::Access access) {
    scene.mounted = std::make_unique<ScratchFileSystem>(scene.out, room, access);
    if (!scene.mounted->Mounted())
        scene.skip = "no file system can be mounted here (it needs root)";
}

struct FailureCase {
    const char* title;
    // Called on a fresh scene before the archive is built, so it may add entries, move the output
    // folder or set limits.
    void (*arrange)(FailureScene&);
    std::vector<std::string> failures; // "NAME: reason", in table order
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.title;
}

class ExtractFailureReasons : public ::testing::TestWithParam<FailureCase> {};

// Each file that cannot be written is named with the system's reason, and the
// run goes on; the archive stays as it was.
TEST_P(ExtractFailureReasons, NameWhyEachFileWasNotWritten) {
    FailureScene scene;
    // arrange runs before Build, so any entry it adds is part of the archive and of the entry
    // count below.
    GetParam().arrange(scene);
    if (!scene.skip.empty())
        GTEST_SKIP() << scene.skip;
    std::string bytes = scene.archive.Build();
    // cutFromTheEnd is 0 unless a case sets it. With 100, the last record's bytes no longer all
    // lie in the file.
    bytes.resize(bytes.size() - scene.cutFromTheEnd);
    WriteFileBytes(scene.game / "SHvg.PFF", bytes);
    RunResult result;
    {
        // The limit exists only inside this block, so it covers the run but not the reads of the
        // archive that follow.
        std::optional<RefusedWrites> limit;
        if (scene.fileSizeLimit > 0)
            limit.emplace(scene.fileSizeLimit);
        result = RunShxtool({"extract", "SHvg.PFF", "-o", scene.out.string()},
                            {.folder = scene.game, .user = scene.user});
    }
    std::string expected;
    for (const std::string& failure : GetParam().failures)
        expected += "shxtool: " + failure + "\n";
    // The closing line counts failures against every entry, for example "1 of 2", or "1 of 3" once
    // the case adds the archive-named entry.
    expected += "shxtool: " + std::to_string(GetParam().failures.size()) + " of " +
                std::to_string(scene.archive.Entries().size()) + " entries could not be written\n";
    EXPECT_EQ(result.status, 1) << ::testing::PrintToString(result);
    EXPECT_EQ(result.err, expected);
    // The archive file must still hold exactly the bytes the test wrote, cut or not.
    EXPECT_EQ(ReadFileBytes(scene.game / "SHvg.PFF"), bytes);
}

constexpr uid_t Nobody = 65534;
// Read and enter for everyone, write for no one; a case adds owner_write where a folder must stay
// writable.
constexpr auto EveryoneReads = fs::perms::owner_read | fs::perms::owner_exec |
                               fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;

// The 64 KiB file-size limit and the 64 KiB mounted file systems are smaller than LARGE.DAT's 256
// KiB. In those cases only LARGE.DAT fails, while the 5-byte SMALL.TXT is written.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractFailureReasons,
    ::testing::Values(
        FailureCase{"AFolderInTheWay",
                    [](FailureScene& s) { fs::create_directories(s.out / "LARGE.DAT"); },
                    {"LARGE.DAT: a folder of that name is in the way"}},
        // As root the program runs as the ordinary user "nobody"; an
        // ordinary user meets the permissions anyway.
        FailureCase{"AFolderWithoutWritePermission",
                    [](FailureScene& s) {
                        // top and game keep write permission for their owner; only out, where both
                        // files go, is read-only.
                        SetMode(s.top.Path(), EveryoneReads | fs::perms::owner_write);
                        SetMode(s.game, EveryoneReads | fs::perms::owner_write);
                        SetMode(s.out, EveryoneReads);
                        // root would pass the permission check, so the run is made as the user
                        // Nobody instead.
                        if (::geteuid() == 0)
                            s.user = Nobody;
                    },
                    {"SMALL.TXT: no permission to write in the folder",
                     "LARGE.DAT: no permission to write in the folder"}},
        FailureCase{"AFileSizeLimit",
                    [](FailureScene& s) { s.fileSizeLimit = 64 << 10; },
                    {"LARGE.DAT: File too large"}},
        FailureCase{"AFullDisk",
                    [](FailureScene& s) {
                        MountOnTheOutput(s, 64 << 10, ScratchFileSystem::Access::ReadWrite);
                    },
                    {"LARGE.DAT: No space left on device"}},
        FailureCase{"AReadOnlyFileSystem",
                    [](FailureScene& s) {
                        MountOnTheOutput(s, 64 << 10, ScratchFileSystem::Access::ReadOnly);
                    },
                    {"SMALL.TXT: the folder lies on a read-only file system",
                     "LARGE.DAT: the folder lies on a read-only file system"}},
        FailureCase{"AFileAnotherProgramHolds",
                    [](FailureScene& s) {
                        WriteFileBytes(s.out / "LARGE.DAT", "held");
                        s.holder = std::make_unique<LockingProcess>((s.out / "LARGE.DAT").string());
                        if (!s.holder->Locked())
                            s.skip = "the file could not be held";
                    },
                    {"LARGE.DAT: another program has the file open"}},
        FailureCase{"AnEntryPastTheEndOfTheArchive",
                    [](FailureScene& s) { s.cutFromTheEnd = 100; },
                    {"LARGE.DAT: its bytes run past the end of the archive"}},
        FailureCase{"AnEntryNamedLikeTheArchiveInTheArchivesFolder",
                    [](FailureScene& s) {
                        s.archive.Add("SHvg.PFF", "would replace the archive");
                        // Writing into the game folder puts the entry's target on the archive
                        // itself, while SMALL.TXT and LARGE.DAT are still written there.
                        s.out = s.game;
                    },
                    {"SHvg.PFF: an entry may not be written over its own archive"}}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
