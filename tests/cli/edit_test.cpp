// shxtool add, replace, rename, remove, create and compact: what each writes,
// says and exits with, and that a refused change leaves the archive byte for
// byte as it was.
#include "archive/unit_tPFFFile.h"
#include "hostile_cases.h"
#include "run_shxtool.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace shx;
using namespace shx::testing;
using namespace shx::fixtures;
namespace fs = std::filesystem;

namespace {

// Each test starts from a fresh temporary folder. It holds A.PFF, with entries of 5, 7 and 7 bytes
// numbered 1 to 3, and two loose files of 9 and 5 bytes to add from.
class EditCommands : public ::testing::Test {
protected:
    void SetUp() override {
        PffWriter()
            .Add("SND.WAV", "sound", 0, 0, 7)
            .Add("PIC.TGA", "picture")
            .Add("MIS.BMS", "mission")
            .WriteTo(dir.Path() / "A.PFF");
        WriteFileBytes(dir.Path() / "new.wav", "new sound");
        WriteFileBytes(dir.Path() / "other.txt", "other");
    }
    // Runs within this process, with the folder as working directory, so every name in the
    // arguments is relative to dir.
    RunResult Run(std::vector<std::string> arguments) {
        return RunShxtoolInProcess(arguments, {.folder = dir.Path()});
    }
    // The entry names as "list -q" prints them, one per line. A removed entry's slot shows as
    // "<Empty space>" until compact drops it.
    std::vector<std::string> Listed() {
        const RunResult list = Run({"list", "A.PFF", "-q"});
        return Lines(list.out);
    }
    // Raw bytes, so a refused change can be checked as leaving the file byte for byte the same.
    std::string Archive() const { return ReadFileBytes(dir.Path() / "A.PFF"); }

    TempDir dir;
};

// The steps share one archive and each expects the state the one before left behind. The added
// files take slots 4 and 5. "-f" with "--as SND.WAV" rewrites slot 1 with 5 bytes. pic.tga and
// mis.bms find their entries whatever the case. *.wav also matches SND.WAV. The two removed slots
// stay as empty space until compact drops them, leaving three names.
TEST_F(EditCommands, EachCommandChangesTheArchiveAndSaysWhatItDid) {
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> out;
        std::vector<std::string> listed; // afterwards
    } steps[] = {
        {{"add", "A.PFF", "new.wav", "other.txt", "--no-backup"},
         {"added\tnew.wav\t9", "added\tother.txt\t5"},
         {"SND.WAV", "PIC.TGA", "MIS.BMS", "new.wav", "other.txt"}},
        {{"add", "A.PFF", "other.txt", "--as", "SND.WAV", "-f", "--no-backup"},
         {"replaced\tSND.WAV\t5"},
         {"SND.WAV", "PIC.TGA", "MIS.BMS", "new.wav", "other.txt"}},
        {{"replace", "A.PFF", "pic.tga", "new.wav", "--no-backup"},
         {"replaced\tPIC.TGA\t9"},
         {"SND.WAV", "PIC.TGA", "MIS.BMS", "new.wav", "other.txt"}},
        {{"rename", "A.PFF", "mis.bms", "M01.BMS", "--no-backup"},
         {"renamed\tMIS.BMS\tM01.BMS"},
         {"SND.WAV", "PIC.TGA", "M01.BMS", "new.wav", "other.txt"}},
        {{"remove", "A.PFF", "*.wav", "--no-backup"},
         {"removed\tSND.WAV\t5", "removed\tnew.wav\t9"},
         {"<Empty space>", "PIC.TGA", "M01.BMS", "<Empty space>", "other.txt"}},
        {{"compact", "A.PFF", "--no-backup"},
         {}, // checked below: the sizes
         {"PIC.TGA", "M01.BMS", "other.txt"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.arguments[0]);
        const RunResult result = Run(step.arguments);
        ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
        EXPECT_EQ(result.err, "");
        // The compact step gives no expected lines, and its output is not compared at all.
        if (!step.out.empty()) {
            EXPECT_EQ(Lines(result.out), step.out);
        }
        EXPECT_EQ(Listed(), step.listed);
    }
    // PIC.TGA still holds the 9 bytes of new.wav that the replace step put there, through the
    // rename, remove and compact that followed.
    EXPECT_EQ(Run({"cat", "A.PFF", "PIC.TGA"}).out, "new sound");
    // The entries' bytes are no real pictures or missions; the table itself
    // is sound: no entry outside the file, overlapping or repeated.
    const auto check = nlohmann::json::parse(Run({"check", "A.PFF", "--json"}).out);
    // The only kind of finding allowed is unreadable content. Any table fault fails the test.
    // unused_bytes must also be 0 after compact.
    for (const auto& finding : check["archives"][0]["findings"])
        EXPECT_EQ(finding["kind"], "content-unreadable") << finding;
    EXPECT_EQ(check["archives"][0]["unused_bytes"], 0);
    // Every step passed --no-backup, so no backup may exist.
    EXPECT_FALSE(fs::exists(dir.Path() / "A.PFF.bak"));
}

// The first change made without --no-backup saves the untouched archive and reports it. The second
// change neither reports a backup nor overwrites it, so it still holds the original bytes.
TEST_F(EditCommands, TheFirstChangeKeepsABackupAndSaysSo) {
    const std::string original = Archive();
    const RunResult first = Run({"remove", "A.PFF", "PIC.TGA"});
    EXPECT_EQ(Lines(first.out),
              (std::vector<std::string>{"removed\tPIC.TGA\t7", "backup\tA.PFF.bak"}));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "A.PFF.bak"), original);
    const RunResult second = Run({"remove", "A.PFF", "MIS.BMS"});
    EXPECT_EQ(Lines(second.out), (std::vector<std::string>{"removed\tMIS.BMS\t7"}));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "A.PFF.bak"), original);
}

// -q prints nothing at all. -v adds a second line summing up the table, and the rename keeps the
// count at 3 records.
TEST_F(EditCommands, VerboseTellsTheTableAndQuietNothing) {
    const RunResult quiet = Run({"rename", "A.PFF", "SND.WAV", "S.WAV", "-q", "--no-backup"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    const RunResult verbose = Run({"rename", "A.PFF", "S.WAV", "T.WAV", "-v", "--no-backup"});
    const std::vector<std::string> lines = Lines(verbose.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].starts_with("A.PFF: 3 records, ")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with(" unused")) << lines[1];
}

// Without --no-backup a backup is made and reported. The new entry takes index 4 after the three
// existing ones, so the table holds 4 records. The reader's Fat[4] is the same entry, with the
// requested attribute and a status of 0.
TEST_F(EditCommands, JsonReportsEveryOperation) {
    const RunResult result =
        Run({"add", "A.PFF", "new.wav", "--as", "N.WAV", "--game-attribute", "12", "--json"});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    const auto document = nlohmann::json::parse(result.out);
    EXPECT_EQ(document["version"], 1);
    EXPECT_EQ(document["archive"], "A.PFF");
    EXPECT_EQ(document["changed"], true);
    EXPECT_EQ(document["backup"], "A.PFF.bak");
    EXPECT_EQ(document["records"], 4);
    EXPECT_EQ(document["size"], fs::file_size(dir.Path() / "A.PFF"));
    EXPECT_EQ(document["operations"][0],
              nlohmann::json::parse(R"({"operation": "add", "result": "done", "index": 4,
                  "name": "N.WAV", "size": 9, "replaced": false})"));
    tPFFFile reader;
    reader.OpenForReading((dir.Path() / "A.PFF").string());
    EXPECT_EQ(reader.Fat[4].GameAttr, 12u);
    EXPECT_EQ(reader.Fat[4].Status, 0u);
}

// snd.wav names SND.WAV whatever its case, and without -f an existing name is refused. Even so,
// exit 1 comes with a JSON report on standard output giving the reason.
TEST_F(EditCommands, ARefusedChangeInJsonSaysWhyAndChangesNothing) {
    const RunResult result = Run({"add", "A.PFF", "new.wav", "--as", "snd.wav", "--json"});
    EXPECT_EQ(result.status, 1);
    const auto document = nlohmann::json::parse(result.out);
    EXPECT_EQ(document["changed"], false);
    EXPECT_EQ(document["operations"][0]["result"], "refused");
    EXPECT_EQ(document["operations"][0]["reason"],
              "\"snd.wav\": the archive holds entry 1 (SND.WAV) already");
}

// Each refused command: its exit status, its complaint, and the archive as it
// was (no backup either).
struct Refusal {
    const char* title;
    std::vector<std::string> arguments;
    int status;
    // Text that must appear within standard error.
    const char* complaint;
};

void PrintTo(const Refusal& refusal, std::ostream* os) {
    *os << refusal.title;
}

// Shares EditCommands' setup, so every refusal meets the same three-entry archive and loose files.
class RefusedCommands : public EditCommands, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedCommands, ComplainAndLeaveTheArchiveUnchanged) {
    const std::string before = Archive();
    const RunResult result = Run(GetParam().arguments);
    EXPECT_EQ(result.status, GetParam().status) << ::testing::PrintToString(result);
    EXPECT_NE(result.err.find(GetParam().complaint), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Archive(), before);
    EXPECT_FALSE(fs::exists(dir.Path() / "A.PFF.bak"));
}

// Errors in the command line itself (--as with two files, replace without a file) exit with 2.
// Every refused change exits with 1. LONGERNAME.WAV is 14 bytes, two more than an entry's name
// holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCommands,
    ::testing::Values(
        Refusal{"NameTooLong",
                {"add", "A.PFF", "new.wav", "--as", "LONGERNAME.WAV"},
                1,
                "shxtool: \"LONGERNAME.WAV\": the name is 14 bytes long, longer than the 12 bytes "
                "of an entry's name\nshxtool: nothing was changed: A.PFF\n"},
        Refusal{"NameOutsideTheCodePage",
                {"add", "A.PFF", "new.wav", "--as", "\xD0\x96.WAV"},
                1,
                "code page (Windows-1252) cannot hold"},
        Refusal{"NameWithAFolder",
                {"rename", "A.PFF", "SND.WAV", "../S.WAV"},
                1,
                "not a plain file name"},
        Refusal{"Duplicate",
                {"add", "A.PFF", "new.wav", "--as", "pic.TGA"},
                1,
                "holds entry 2 (PIC.TGA) already"},
        Refusal{"DuplicateByRename", {"rename", "A.PFF", "SND.WAV", "mis.bms"}, 1, "already"},
        Refusal{"MissingFile",
                {"add", "A.PFF", "new.wav", "missing.wav"},
                1,
                "\"missing.wav\": no such file"},
        Refusal{"UnknownEntry",
                {"replace", "A.PFF", "NONE.WAV", "new.wav"},
                1,
                "NONE.WAV: no such entry in A.PFF"},
        Refusal{"PatternMatchingNothing",
                {"remove", "A.PFF", "*.wav", "*.xyz"},
                1,
                "shxtool: *.xyz: no entry matches\nshxtool: nothing was changed: A.PFF\n"},
        Refusal{"MissingArchive", {"add", "B.PFF", "new.wav"}, 1, "cannot find archive: B.PFF"},
        Refusal{"AsWithTwoFiles",
                {"add", "A.PFF", "new.wav", "other.txt", "--as", "X.WAV"},
                2,
                "--as names one entry"},
        Refusal{"ReplaceWithoutAFile", {"replace", "A.PFF", "SND.WAV"}, 2, "FILE is required"},
        Refusal{"CreateOverAnArchive",
                {"create", "A.PFF", "new.wav"},
                1,
                "a file is there already (-f replaces it): A.PFF"}),
    [](const auto& info) { return std::string(info.param.title); });

// Runs the program as a separate process, not in-process, so the lock held by LockingProcess
// belongs to another program. Both commands must report exactly that message, and the archive must
// keep its bytes.
TEST_F(EditCommands, AnArchiveHeldByAnotherProgramIsRefused) {
    const std::string before = Archive();
    const LockingProcess other((dir.Path() / "A.PFF").string());
    ASSERT_TRUE(other.Locked());
    for (const char* command : {"add", "compact"}) {
        std::vector<std::string> arguments = {command, "A.PFF"};
        // add needs a file to add, while compact takes only the archive.
        if (std::string(command) == "add")
            arguments.push_back("new.wav");
        const RunResult result = RunShxtool(arguments, {.folder = dir.Path()});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "shxtool: archive is in use by another program: A.PFF\n");
    }
    EXPECT_EQ(Archive(), before);
}

// --status 4 shows in the listing's fourth column. The last column grows by each entry's size:
// new.wav's 9 bytes start at 92, so other.txt's start at 92 + 9 = 101. With -f, create throws away
// A.PFF's old entries entirely.
TEST_F(EditCommands, CreateMakesANewArchiveAndReplacesOneOnlyWhenForced) {
    const RunResult made = Run({"create", "B.PFF", "new.wav", "other.txt", "--status", "4"});
    ASSERT_EQ(made.status, 0) << ::testing::PrintToString(made);
    EXPECT_EQ(Lines(made.out),
              (std::vector<std::string>{"added\tnew.wav\t9", "added\tother.txt\t5"}));
    EXPECT_EQ(Lines(Run({"list", "B.PFF"}).out),
              (std::vector<std::string>{"new.wav\t9\tWAVE sound\t4\tB\t0\t92",
                                        "other.txt\t5\tFile\t4\tB\t0\t101"}));
    const RunResult forced = Run({"create", "A.PFF", "other.txt", "-f"});
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"other.txt"}));
}

// The removal is made with --no-backup, so compact makes the first backup, and it holds the
// archive as it was before compacting. Afterwards the file is 20 bytes, plus two 36-byte records,
// plus the 7 + 7 bytes of PIC.TGA and MIS.BMS. The one empty record is dropped.
TEST_F(EditCommands, CompactSaysWhatItGaveBack) {
    Run({"remove", "A.PFF", "SND.WAV", "--no-backup"});
    const uint64_t before = fs::file_size(dir.Path() / "A.PFF");
    const RunResult result = Run({"compact", "A.PFF", "--json"});
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    const auto document = nlohmann::json::parse(result.out);
    EXPECT_EQ(document["old_size"], before);
    EXPECT_EQ(document["size"], 20 + 2 * 36 + 14);
    EXPECT_EQ(document["dropped_records"], 1);
    EXPECT_EQ(document["backup"], "A.PFF.bak");
    EXPECT_EQ(fs::file_size(dir.Path() / "A.PFF.bak"), before);
    const RunResult check = Run({"check", "A.PFF", "--json"});
    EXPECT_EQ(nlohmann::json::parse(check.out)["archives"][0]["unused_bytes"], 0);
}

} // namespace
