// shxtool on damaged and hostile archives. Every command ends with 0, 1 or 2
// and says why it failed (never a signal, never a hang), writes only whole
// entries and sounds into the folder it was given, and leaves the archives as
// they were, apart from a marker rewrite that was asked for.
#include "archive/unit_tPFFFile.h"
#include "format_writers.h"
#include "hostile_cases.h"
#include "ordinary_user.h"
#include "platform/ansi_text.h"
#include "run_shxtool.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <unistd.h>

using namespace shx;
using namespace shx::testing;
using namespace shx::fixtures;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// A command line; "OUT" stands for the folder the command may write into.
struct CommandCase {
    const char* name;
    std::vector<std::string> arguments;
    bool mayRewrite = false; // activate and deactivate may change marker bytes
};

void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

const CommandCase ListCommand{"List", {"list", "SHvg.PFF"}};
const CommandCase ListJsonCommand{"ListJson", {"list", "--json", "SHvg.PFF"}};
const CommandCase ExtractAllCommand{"ExtractAll", {"extract", "SHvg.PFF", "-o", "OUT"}};
const CommandCase ExtractByMaskCommand{
    "ExtractByMask", {"extract", "SHvg.PFF", "*.pwf", "entry.dat", "mis???.bms", "-o", "OUT"}};
const CommandCase SoundsCommand{"Sounds", {"sounds", "SHvg.PFF", "VOICE01.PWF"}};
const CommandCase SoundsJsonCommand{"SoundsOfAnyEntryAsJson",
                                    {"sounds", "SHvg.PFF", "ENTRY.DAT", "--json"}};
const CommandCase SoundsExportCommand{"SoundsExport",
                                      {"sounds", "SHvg.PFF", "VOICE01.PWF", "--export", "OUT"}};
const CommandCase MissionsCommand{"Missions", {"missions", "."}};
const CommandCase MissionsJsonCommand{"MissionsJson", {"missions", ".", "--json"}};
const CommandCase TerrainsCommand{"Terrains", {"terrains", "."}};
const CommandCase TerrainsJsonCommand{"TerrainsJson", {"terrains", ".", "--json"}};
const CommandCase ActivateCommand{"Activate", {"activate", ".", "MIS001.BMS"}, true};
const CommandCase DeactivateCommand{"Deactivate", {"deactivate", ".", "mis001.bms"}, true};

const CommandCase AllCommands[] = {
    ListCommand,         ListJsonCommand,   ExtractAllCommand,   ExtractByMaskCommand,
    SoundsCommand,       SoundsJsonCommand, SoundsExportCommand, MissionsCommand,
    MissionsJsonCommand, TerrainsCommand,   TerrainsJsonCommand, ActivateCommand,
    DeactivateCommand,
};

// The sweeps over every prefix run one command for each way of reading the
// bytes: the JSON forms read as their rows do, and of the two marker rewrites
// the one that writes to the fixtures' active mission.
const CommandCase PrefixCommands[] = {
    ListCommand,     ExtractAllCommand, ExtractByMaskCommand, SoundsExportCommand,
    MissionsCommand, TerrainsCommand,   DeactivateCommand,
};

const CommandCase SoundCommands[] = {SoundsCommand, SoundsExportCommand};

const CommandCase MissionCommands[] = {MissionsCommand, DeactivateCommand};

// Every regular file below folder, by its path relative to folder.
std::vector<fs::path> FilesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.push_back(fs::relative(entry.path(), folder));
    std::sort(files.begin(), files.end());
    return files;
}

// Where archive bytes differ from before: empty when they do not, else the
// first and last differing offsets.
std::optional<std::pair<size_t, size_t>> Difference(const std::string& before,
                                                    const std::string& after) {
    if (before.size() != after.size())
        return std::pair<size_t, size_t>{0, std::max(before.size(), after.size())};
    std::optional<std::pair<size_t, size_t>> range;
    for (size_t at = 0; at < before.size(); ++at) {
        if (before[at] == after[at])
            continue;
        if (!range)
            range = std::pair{at, at};
        range->second = at;
    }
    return range;
}

// True when the changed bytes lie within three bytes that read "BMS" where
// they read "FwO" before, or the other way round.
bool IsMarkerRewrite(const std::string& before, const std::string& after,
                     std::pair<size_t, size_t> changed) {
    if (changed.second - changed.first >= 3)
        return false;
    for (size_t start = changed.second >= 2 ? changed.second - 2 : 0; start <= changed.first;
         ++start) {
        const std::string was = before.substr(start, 3), now = after.substr(start, 3);
        if ((was == "FwO" && now == "BMS") || (was == "BMS" && now == "FwO"))
            return true;
    }
    return false;
}

// The entry whose bytes a written file holds: of the entries whose stored
// name is exactly the file's name, the later wins. 0 when none is.
uint32_t LastEntryNamed(const tPFFFile& reader, const std::string& fileName) {
    uint32_t last = 0;
    for (uint32_t j = 1; j <= reader.StoredCount(); ++j)
        if (AnsiToUtf8(tBASEPFFFile::EntryName(reader.Fat[j].Name)) == fileName)
            last = j;
    return last;
}

// How a command is run: the program's dispatch called in the test's process
// (the tables and sweeps run it well over a thousand times, and a process
// start costs more than most runs, above all under the sanitizers), or the
// built program in a process of its own, for what only a process shows: the
// exit status its parent sees, the end of a run that another process's lock
// or another user's permissions cut short.
enum class Way { InProcess, OwnProcess };

// A game folder whose two archives both hold the bytes under test, beside the
// folder a command may write into. Nothing else is in the top folder.
class HostileGame {
public:
    explicit HostileGame(const std::string& bytes) : bytes_(bytes) {
        fs::create_directories(Game());
        WriteFileBytes(Game() / "SHvg.PFF", bytes);
        WriteFileBytes(Game() / "TERRAINS.PFF", bytes);
    }

    fs::path Game() const { return top_.Path() / "game"; }
    fs::path Out() const { return top_.Path() / "out"; }

    RunResult Run(const CommandCase& command, Way way = Way::InProcess,
                  std::optional<uid_t> user = {}) const {
        std::vector<std::string> arguments = command.arguments;
        std::replace(arguments.begin(), arguments.end(), "OUT"s, Out().string());
        // No default game folder is looked for outside the test's own folders.
        // The time allowed is for a hang: the sanitized build lists the
        // header's million records as JSON in well over a minute.
        const std::string home = (top_.Path() / "home").string();
        const std::map<std::string, std::string> environment = {{"HOME", home},
                                                                {"WINEPREFIX", home}};
        const RunSetup setup{.folder = Game(),
                             .environment = environment,
                             .timeout = std::chrono::minutes(5),
                             .user = user};
        return way == Way::InProcess ? RunShxtoolInProcess(arguments, setup)
                                     : RunShxtool(arguments, setup);
    }

    // The promises of every run, whatever the bytes.
    void CheckRun(const CommandCase& command, const RunResult& result) const {
        ASSERT_FALSE(result.timedOut) << ::testing::PrintToString(result);
        ASSERT_EQ(result.signal, 0) << ::testing::PrintToString(result);
        EXPECT_TRUE(result.status == 0 || result.status == 1 || result.status == 2)
            << ::testing::PrintToString(result);
        if (result.status != 0) {
            EXPECT_FALSE(result.err.empty()) << ::testing::PrintToString(result);
        }
        for (const std::string& line : Lines(result.err))
            EXPECT_TRUE(line.starts_with("shxtool: ")) << line;
        ASSERT_NO_FATAL_FAILURE(CheckArchives(command, result));
        ASSERT_NO_FATAL_FAILURE(CheckWrittenFiles());
    }

private:
    void CheckArchives(const CommandCase& command, const RunResult& result) const {
        for (const char* name : {"SHvg.PFF", "TERRAINS.PFF"}) {
            SCOPED_TRACE(name);
            const std::string after = ReadFileBytes(Game() / name);
            const auto changed = Difference(bytes_, after);
            if (!changed)
                continue;
            // Only the three marker bytes of a mission that the run reports rewritten.
            EXPECT_TRUE(command.mayRewrite);
            EXPECT_TRUE(result.out.find("activated\t") != std::string::npos)
                << ::testing::PrintToString(result);
            ASSERT_EQ(after.size(), bytes_.size());
            EXPECT_TRUE(IsMarkerRewrite(bytes_, after, *changed))
                << "bytes " << changed->first << " to " << changed->second << " changed";
        }
    }

    // Only the archives in the game folder; in the output folder only whole
    // entries under their own names and exported sounds.
    void CheckWrittenFiles() const {
        const std::vector<fs::path> files = FilesBelow(top_.Path());
        tPFFFile reader;
        reader.Open((Game() / "SHvg.PFF").string());
        for (const fs::path& file : files) {
            SCOPED_TRACE(file.string());
            if (file == "game/SHvg.PFF" || file == "game/TERRAINS.PFF")
                continue;
            ASSERT_EQ(file.parent_path(), "out");
            const std::string name = file.filename().string();
            if (name.ends_with(".wav"))
                continue; // a sound of the collection, checked by the sound tests
            const uint32_t index = LastEntryNamed(reader, name);
            ASSERT_GT(index, 0u) << "not an entry's name";
            const tPFFfatEntry& entry = reader.Fat[index];
            const std::string written = ReadFileBytes(top_.Path() / file);
            if (entry.DataSize == 0) {
                EXPECT_EQ(written, "");
                continue;
            }
            ASSERT_LE(uint64_t{entry.DataOffset} + entry.DataSize, bytes_.size())
                << "an entry that the archive does not hold whole was written";
            EXPECT_EQ(written, bytes_.substr(entry.DataOffset, entry.DataSize));
        }
    }

    TempDir top_;
    std::string bytes_;
};

// --- the hostile archives, each through every command ---

class HostileArchiveThroughShxtool
    : public ::testing::TestWithParam<std::tuple<HostileArchive, CommandCase>> {};

TEST_P(HostileArchiveThroughShxtool, EndsCleanlyAndChangesNothing) {
    const auto& [archive, command] = GetParam();
    const HostileGame game(archive.bytes());
    const RunResult result = game.Run(command);
    game.CheckRun(command, result);
}

INSTANTIATE_TEST_SUITE_P(Shxtool, HostileArchiveThroughShxtool,
                         ::testing::Combine(::testing::ValuesIn(HostileArchiveCases()),
                                            ::testing::ValuesIn(AllCommands)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

class HostileArchiveListing : public HostileArchiveThroughShxtool {};

// The listing shows every record the header counts; a refused file is named.
TEST_P(HostileArchiveListing, ShowsEveryCountedRecord) {
    const auto& [archive, command] = GetParam();
    const HostileGame game(archive.bytes());
    tPFFFile reader;
    reader.Open((game.Game() / "SHvg.PFF").string());
    const bool refused = !reader.IsOpen();
    reader.Close();
    const RunResult result = game.Run(command);
    if (refused) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "shxtool: not a PFF archive: SHvg.PFF\n");
        EXPECT_EQ(result.out, "");
        return;
    }
    ASSERT_EQ(result.status, 0) << ::testing::PrintToString(result);
    const bool json = command.arguments[1] == "--json";
    size_t rows = 0;
    for (size_t at = 0; (at = result.out.find(json ? "\n    {\n" : "\n", at)) != std::string::npos;
         ++at)
        ++rows;
    EXPECT_EQ(rows, archive.fatCount);
}

INSTANTIATE_TEST_SUITE_P(Shxtool, HostileArchiveListing,
                         ::testing::Combine(::testing::ValuesIn(HostileArchiveCases()),
                                            ::testing::Values(ListCommand, ListJsonCommand)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// --- every prefix of an archive, of a collection and of a mission ---

std::vector<PwfSound> ThreeSounds() {
    return {{"VOICE01_1", "RIFF-one"}, {"VOICE01_2", "RIFF-two-two"}, {"VOICE01_3", "RIFF-3"}};
}

// An archive whose entry name holds the first length bytes of whole, between
// two whole entries.
std::string ArchiveAround(const std::string& name, const std::string& whole, size_t length) {
    PffWriter writer;
    writer.Add("BEFORE.TXT", "before").Add(name, whole.substr(0, length)).Add("AFTER.TXT", "after");
    return writer.Build();
}

template <typename MakeBytes>
void RunPrefixes(const CommandCase& command, const std::set<size_t>& lengths,
                 MakeBytes bytesOfPrefix) {
    for (const size_t length : lengths) {
        SCOPED_TRACE("first " + std::to_string(length) + " bytes");
        const HostileGame game(bytesOfPrefix(length));
        const RunResult result = game.Run(command);
        game.CheckRun(command, result);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

std::set<size_t> EveryLength(size_t wholeLength) {
    std::set<size_t> lengths;
    for (size_t length = 0; length <= wholeLength; ++length)
        lengths.insert(length);
    return lengths;
}

class ArchivePrefixThroughShxtool : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ArchivePrefixThroughShxtool, EndsCleanlyAndChangesNothing) {
    // The readers' own table cuts the archive at every byte.
    const PffWriter small = SmallArchive();
    const std::string whole = small.Build();
    RunPrefixes(GetParam(), TellingCutLengths(small),
                [&](size_t length) { return whole.substr(0, length); });
}

INSTANTIATE_TEST_SUITE_P(Shxtool, ArchivePrefixThroughShxtool, ::testing::ValuesIn(PrefixCommands),
                         [](const auto& info) { return std::string(info.param.name); });

class CollectionPrefixThroughShxtool : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CollectionPrefixThroughShxtool, EndsCleanlyAndChangesNothing) {
    const std::string whole = PwfFile(ThreeSounds());
    RunPrefixes(GetParam(), EveryLength(whole.size()),
                [&](size_t length) { return ArchiveAround("VOICE01.PWF", whole, length); });
}

INSTANTIATE_TEST_SUITE_P(Shxtool, CollectionPrefixThroughShxtool,
                         ::testing::ValuesIn(SoundCommands),
                         [](const auto& info) { return std::string(info.param.name); });

class MissionPrefixThroughShxtool : public ::testing::TestWithParam<CommandCase> {};

TEST_P(MissionPrefixThroughShxtool, EndsCleanlyAndChangesNothing) {
    const std::string whole = SmallMission();
    RunPrefixes(GetParam(), EveryLength(whole.size()),
                [&](size_t length) { return ArchiveAround("MIS001.BMS", whole, length); });
}

INSTANTIATE_TEST_SUITE_P(Shxtool, MissionPrefixThroughShxtool, ::testing::ValuesIn(MissionCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// --- an archive held by another program ---

class LockedArchiveThroughShxtool : public ::testing::TestWithParam<CommandCase> {};

TEST_P(LockedArchiveThroughShxtool, IsRefusedWithTheReasonAndLeftAlone) {
    const HostileGame game(SmallArchive().Build());
    const LockingProcess other((game.Game() / "SHvg.PFF").string());
    ASSERT_TRUE(other.Locked());
    const RunResult result = game.Run(GetParam(), Way::OwnProcess);
    game.CheckRun(GetParam(), result);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with("shxtool: archive is in use by another program: "))
        << result.err;
    EXPECT_TRUE(result.err.ends_with("SHvg.PFF\n")) << result.err;
    EXPECT_FALSE(fs::exists(game.Out()));
}

INSTANTIATE_TEST_SUITE_P(Shxtool, LockedArchiveThroughShxtool,
                         ::testing::Values(ListCommand, ListJsonCommand, ExtractAllCommand,
                                           ExtractByMaskCommand, SoundsCommand, MissionsCommand,
                                           ActivateCommand, DeactivateCommand),
                         [](const auto& info) { return std::string(info.param.name); });

// --- an archive that ends inside an entry ---

struct CutCase {
    const char* name;
    size_t keptOfTheEntry; // bytes of the last entry that the file still holds
    std::vector<std::string> masks;
};

void PrintTo(const CutCase& c, std::ostream* out) {
    *out << c.name;
}

const CutCase CutCases[] = {
    {"AllAfterItsFirstByte", 1, {}},
    {"AllAfterItsMiddle", 2500, {}},
    {"AllBeforeItsLastByte", 4999, {}},
    {"ItByMaskAfterItsMiddle", 2500, {"big.*"}},
    {"ItByMaskBeforeItsLastByte", 4999, {"?IG.DAT"}},
};

class ArchiveEndingInsideAnEntry : public ::testing::TestWithParam<CutCase> {};

TEST_P(ArchiveEndingInsideAnEntry, FailsThatEntryWithItsReasonAndNoPartialFile) {
    PffWriter writer = SmallArchive();
    writer.Add("BIG.DAT", std::string(5000, 'b'));
    const std::string whole = writer.Build();
    const HostileGame game(whole.substr(0, whole.size() - 5000 + GetParam().keptOfTheEntry));
    CommandCase extract = ExtractAllCommand;
    extract.arguments.insert(extract.arguments.end(), GetParam().masks.begin(),
                             GetParam().masks.end());
    const RunResult result = game.Run(extract, Way::OwnProcess);
    game.CheckRun(extract, result);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("shxtool: BIG.DAT: its bytes run past the end of the archive\n"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(result.err.ends_with(" could not be written\n")) << result.err;
    EXPECT_FALSE(fs::exists(game.Out() / "BIG.DAT"));
    if (GetParam().masks.empty()) { // the whole entries before it are written
        EXPECT_TRUE(fs::exists(game.Out() / "MIS001.BMS"));
    }
}

INSTANTIATE_TEST_SUITE_P(Shxtool, ArchiveEndingInsideAnEntry, ::testing::ValuesIn(CutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- an archive that may only be read ---

struct RewriteCase {
    const char* name;
    CommandCase command;
};

void PrintTo(const RewriteCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadOnlyArchive : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(ReadOnlyArchive, RefusesTheRewriteAndKeepsEveryByte) {
    PffWriter writer;
    writer.Add("ON.BMS", BmsHeader("BMS", "Ambush")).Add("OFF.BMS", BmsHeader("FwO", "Rest"));
    const HostileGame game(writer.Build());
    SetMode(game.Game().parent_path(),
            fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    SetMode(game.Game(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    SetMode(game.Game() / "SHvg.PFF", fs::perms::owner_read | fs::perms::others_read);
    // As root the program runs as the ordinary user "nobody"; an ordinary
    // user meets the permissions anyway.
    constexpr uid_t Nobody = 65534;
    const RunResult result =
        game.Run(GetParam().command, Way::OwnProcess,
                 ::geteuid() == 0 ? std::optional<uid_t>(Nobody) : std::nullopt);
    game.CheckRun(GetParam().command, result);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(ReadFileBytes(game.Game() / "SHvg.PFF"), writer.Build());
    EXPECT_NE(result.err.find("the archive refused the write"), std::string::npos)
        << ::testing::PrintToString(result);
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Shxtool, ReadOnlyArchive,
    ::testing::Values(RewriteCase{"Activate", {"Activate", {"activate", ".", "OFF.BMS"}, true}},
                      RewriteCase{"Deactivate", {"Deactivate", {"deactivate", "on.bms"}, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a header that counts far more records than the file holds ---

// The address space the program gets: enough for its code and its buffers,
// far too little for anything in proportion to 50,000,000 records.
constexpr uint64_t SmallAddressSpace = uint64_t{256} << 20;
constexpr uint32_t HugeCount = 50'000'000;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizer = true;
#else
constexpr bool AddressSanitizer = false;
#endif
#else
constexpr bool AddressSanitizer = false;
#endif

struct CountCase {
    const char* name;
    CommandCase command;
    // For the listing, whose whole output is gigabytes: its first bytes.
    size_t outputBytes = 0;
    std::string outputStart = "";
};

void PrintTo(const CountCase& c, std::ostream* out) {
    *out << c.name;
}

const CountCase CountCases[] = {
    {"List", ListCommand, 4 << 20, "\t0\tFile\t0\tSHVG\t0\t0\n\t0\tFile\t0\tSHVG\t0\t0\n"},
    {"ListJson", ListJsonCommand, 4 << 20,
     "{\n  \"archive\": \"SHvg.PFF\",\n  \"entries\": [\n    {\n      \"game_attribute\": 0,\n"
     "      \"name\": \"\",\n      \"offset\": 0,\n      \"size\": 0,\n      \"source\": "
     "\"SHVG\",\n"
     "      \"status\": 0,\n      \"type\": \"File\"\n    },\n    {\n"},
    {"ExtractAll", ExtractAllCommand},
    {"ExtractByMask", ExtractByMaskCommand},
    {"Sounds", SoundsCommand},
    {"Missions", MissionsCommand},
    {"Terrains", TerrainsCommand},
    {"Activate", ActivateCommand},
};

class HugeCountInATinyFile : public ::testing::TestWithParam<CountCase> {};

TEST_P(HugeCountInATinyFile, UsesMemoryInProportionToTheFile) {
    if (AddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer maps far more address space than the limit";
    const CountCase& c = GetParam();
    const HostileGame game(PffHeader(HugeCount, 20));
    RunSetup setup{.folder = game.Game(),
                   .environment = {{"HOME", "/nonexistent"}, {"WINEPREFIX", "/nonexistent"}},
                   .addressSpaceLimit = SmallAddressSpace};
    std::vector<std::string> arguments = c.command.arguments;
    std::replace(arguments.begin(), arguments.end(), "OUT"s, game.Out().string());
    if (c.outputBytes > 0) {
        const RunResult result = RunShxtoolForOutput(arguments, c.outputBytes, setup);
        // Still at work, not ended by a failed allocation.
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.status, -1) << result.err;
        EXPECT_EQ(result.signal, 0) << result.err;
        EXPECT_GE(result.out.size(), c.outputBytes);
        EXPECT_TRUE(result.out.starts_with(c.outputStart)) << result.out.substr(0, 400);
        return;
    }
    const RunResult result = RunShxtool(arguments, setup);
    game.CheckRun(c.command, result);
    EXPECT_NE(result.status, 2) << ::testing::PrintToString(result);
    EXPECT_EQ(result.err.find("memory"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Shxtool, HugeCountInATinyFile, ::testing::ValuesIn(CountCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
