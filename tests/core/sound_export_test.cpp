// Writing sounds of a collection as WAVE files.
#include "core/sound_export.h"

#include "archive/unit_tPFFFile.h"
#include "format_writers.h"
#include "formats/unit_PWFfile.h"
#include "platform/errors.h"
#include "platform/streams.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace shx {
namespace {

namespace fs = std::filesystem;
using fixtures::PwfSound;
using fixtures::ReadFileBytes;

// Returns the bare names of everything directly in folder, subfolders included, sorted by byte so
// that comparisons do not depend on the order the directory is read in; upper case therefore sorts
// before lower case.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A PWF collection held in memory: the stream gets its bytes first, then the reader is made over
// it; the reader may come out null, which tests check before using it.
struct Collection {
    explicit Collection(const std::vector<PwfSound>& sounds) : stream(fixtures::PwfFile(sounds)) {
        reader = tPWFFile::Create(stream);
    }
    // Tag that picks the constructor taking ready-made bytes, so a test can lay out a header and
    // records by hand, with offsets and sizes that run past the data.
    struct RawBytes {};
    Collection(std::string bytes, RawBytes) : stream(std::move(bytes)) {
        reader = tPWFFile::Create(stream);
    }
    TMemoryStream stream;
    std::unique_ptr<tPWFFile> reader;
};

// Rows count from 1, each chosen row becomes its stored name plus .wav, and Written follows the
// order asked for (3 then 1), not table order; each file holds the sound's stored bytes unchanged.
TEST(ExportSounds, WritesEachChosenSoundAsItsNameDotWav) {
    fixtures::TempDir folder;
    Collection pwf({{"HELLO", "first sound"}, {"bye", "second"}, {"third", "3rd"}});
    ASSERT_TRUE(pwf.reader);
    const SoundExportResult result = ExportSounds(*pwf.reader, {3, 1}, folder.Path().string());
    EXPECT_EQ(result.Written, (std::vector<std::string>{(folder.Path() / "third.wav").string(),
                                                        (folder.Path() / "HELLO.wav").string()}));
    EXPECT_TRUE(result.Refused.empty());
    EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"HELLO.wav", "third.wav"}));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "HELLO.wav"), "first sound");
    EXPECT_EQ(ReadFileBytes(folder.Path() / "third.wav"), "3rd");
}

// Names match regardless of ASCII case, and a repeat's number is its place among all rows of that
// name in the table, not among the chosen rows: row 3 is the second voice, so VOICE_2, and row 4
// the third, so voice_3, each under its own spelling.
TEST(ExportSounds, RepeatedNamesAreWrittenFromTheirOwnRowsUnderNumberedNames) {
    fixtures::TempDir folder;
    Collection pwf({{"voice", "one"}, {"other", "x"}, {"VOICE", "two"}, {"voice", "three"}});
    ASSERT_TRUE(pwf.reader);
    ExportSounds(*pwf.reader, {1, 3, 4}, folder.Path().string());
    // Byte order puts 'V' before 'v' and '.' before '_', giving VOICE_2, voice, voice_3.
    EXPECT_EQ(FilesIn(folder.Path()),
              (std::vector<std::string>{"VOICE_2.wav", "voice.wav", "voice_3.wav"}));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "voice.wav"), "one");
    EXPECT_EQ(ReadFileBytes(folder.Path() / "VOICE_2.wav"), "two");
    EXPECT_EQ(ReadFileBytes(folder.Path() / "voice_3.wav"), "three");
}

// Row 2 exported by itself still becomes voice_2.wav, so a sound's file name does not depend on
// which other rows are chosen.
TEST(ExportSounds, ARepeatKeepsItsNumberWhenExportedAlone) {
    fixtures::TempDir folder;
    Collection pwf({{"voice", "one"}, {"voice", "two"}});
    ExportSounds(*pwf.reader, {2}, folder.Path().string());
    EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"voice_2.wav"}));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "voice_2.wav"), "two");
}

// Row 3 is the second a and would be a_2, but row 2 already has that name, so the number moves on
// to 3 and row 2 keeps a_2.wav.
TEST(ExportSounds, NumberedNameSkipsAnameThatASoundAlreadyHas) {
    fixtures::TempDir folder;
    Collection pwf({{"a", "1"}, {"a_2", "2"}, {"a", "3"}});
    ExportSounds(*pwf.reader, {1, 2, 3}, folder.Path().string());
    EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"a.wav", "a_2.wav", "a_3.wav"}));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "a_2.wav"), "2");
    EXPECT_EQ(ReadFileBytes(folder.Path() / "a_3.wav"), "3");
}

struct UnsafeName {
    const char* label;
    std::string name;
};

// Prints only the label, so names with control bytes or slashes never reach the test output.
void PrintTo(const UnsafeName& c, std::ostream* out) {
    *out << c.label;
}

class UnsafeNames : public ::testing::TestWithParam<UnsafeName> {};

// Exporting into a subfolder lets the test see any file that a name like ../evil would push one
// level up; the bad row is asked for first to show that a refusal does not stop the rows after it.
TEST_P(UnsafeNames, AreRefusedAndReportedWhileTheOthersAreWritten) {
    fixtures::TempDir folder;
    const fs::path inside = folder.Path() / "inside";
    fs::create_directories(inside);
    Collection pwf({{"good", "g"}, {GetParam().name, "evil"}});
    ASSERT_TRUE(pwf.reader);
    const SoundExportResult result = ExportSounds(*pwf.reader, {2, 1}, inside.string());
    // A refusal carries the row number, the name as stored and a reason that is not empty, and the
    // good row still counts as written.
    ASSERT_EQ(result.Refused.size(), 1u);
    EXPECT_EQ(result.Refused[0].Index, 2u);
    EXPECT_EQ(result.Refused[0].SoundName, GetParam().name);
    EXPECT_FALSE(result.Refused[0].Reason.empty());
    EXPECT_EQ(result.Written.size(), 1u);
    // Nothing lands beside the chosen folder.
    EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"inside"}));
    EXPECT_EQ(FilesIn(inside), (std::vector<std::string>{"good.wav"}));
}

// Covers the empty name, both dot names, a climb to the parent with either slash, a nested path
// and a tab; each instance is named after its label.
INSTANTIATE_TEST_SUITE_P(
    Names, UnsafeNames,
    ::testing::Values(UnsafeName{"Empty", ""}, UnsafeName{"Dot", "."}, UnsafeName{"DotDot", ".."},
                      UnsafeName{"ParentPath", "../evil"}, UnsafeName{"Backslash", "..\\evil"},
                      UnsafeName{"Subfolder", "a/b"}, UnsafeName{"ControlByte", "a\tb"}),
    [](const auto& info) { return std::string(info.param.label); });

// Rows 0 and 2 lie outside a one-row table and are refused in the order given, while row 1 between
// them is still written.
TEST(ExportSounds, NumbersOutsideTheTableAreRefused) {
    fixtures::TempDir folder;
    Collection pwf(std::vector<PwfSound>{{"one", "1"}});
    const SoundExportResult result = ExportSounds(*pwf.reader, {0, 2, 1}, folder.Path().string());
    ASSERT_EQ(result.Refused.size(), 2u);
    EXPECT_EQ(result.Refused[0].Index, 0u);
    EXPECT_EQ(result.Refused[1].Index, 2u);
    EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"one.wav"}));
}

TEST(ExportSounds, ASoundPastTheCollectionEndWritesNoFileAndRaises) {
    fixtures::TempDir folder;
    const std::string body = "abcdef";
    // The offsets put whole at the start of the six-byte body, taking abc, and cut three bytes
    // later, where it claims 100 bytes though only three remain.
    Collection pwf(fixtures::PwfHeader(12, 2) + fixtures::PwfRecord("whole", 116, 3) +
                       fixtures::PwfRecord("cut", 119, 100) + body,
                   Collection::RawBytes{});
    ASSERT_TRUE(pwf.reader);
    // A file already at cut.wav shows that the failing sound leaves an existing file as it was.
    fixtures::WriteFileBytes(folder.Path() / "cut.wav", "old");
    // Without a failure hook the read error escapes the call; whole, asked for first, has already
    // been written by then.
    EXPECT_THROW(ExportSounds(*pwf.reader, {1, 2}, folder.Path().string()), EReadError);
    EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"cut.wav", "whole.wav"}));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "whole.wav"), "abc");
    EXPECT_EQ(ReadFileBytes(folder.Path() / "cut.wav"), "old");
}

// With a failure hook every sound that cannot be written is named with its
// reason, and the others are written.
TEST(ExportSounds, AFailureHookHearsWhyEachFailedSoundWasNotWritten) {
    fixtures::TempDir folder;
    const std::string body = "abcdefghi";
    Collection pwf(fixtures::PwfHeader(12, 3) + fixtures::PwfRecord("whole", 168, 3) +
                       fixtures::PwfRecord("blocked", 171, 3) +
                       fixtures::PwfRecord("cut", 174, 100) + body,
                   Collection::RawBytes{});
    ASSERT_TRUE(pwf.reader);
    // A folder named blocked.wav sits where row 2's file would go, so that row fails on its path
    // while row 3 fails on its bytes.
    fs::create_directory(folder.Path() / "blocked.wav");
    std::vector<std::string> heard;
    // The hook returns true and the export goes on: after blocked fails, cut is still tried.
    const SoundExportResult result = ExportSounds(
        *pwf.reader, {1, 2, 3}, folder.Path().string(), [&](const SoundExportRefusal& failed) {
            heard.push_back(failed.SoundName + ": " + failed.Reason);
            return true;
        });
    EXPECT_EQ(heard,
              (std::vector<std::string>{"blocked: a folder of that name is in the way",
                                        "cut: its bytes run past the end of the collection"}));
    // Failed keeps each failure in row order, with the path that could not be written.
    ASSERT_EQ(result.Failed.size(), 2u);
    EXPECT_EQ(result.Failed[1].Path, (folder.Path() / "cut.wav").string());
    EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"blocked.wav", "whole.wav"}));
}

// A sound whose file would be an archive that the program has open is named so.
TEST(ExportSounds, AnOpenArchiveInTheWayIsNamedAsTheReason) {
    fixtures::TempDir folder;
    const fs::path archivePath = folder.Path() / "one.wav";
    // An opened PFF archive occupies the very path that row 1 would write.
    fixtures::PffWriter().Add("A.TXT", "a").WriteTo(archivePath);
    tPFFFile archive;
    archive.Open(archivePath.string());
    ASSERT_TRUE(archive.IsOpen());
    const std::string before = ReadFileBytes(archivePath);
    Collection pwf(std::vector<PwfSound>{{"one", "1"}});
    std::vector<std::string> reasons;
    // The last argument lists the archives the program has open, which is what lets the reason
    // name the archive; its bytes are then checked to be unchanged.
    ExportSounds(*pwf.reader, {1}, folder.Path().string(),
                 [&](const SoundExportRefusal& failed) {
                     reasons.push_back(failed.Reason);
                     return true;
                 },
                 {&archive});
    EXPECT_EQ(reasons, std::vector<std::string>{"it is an archive that this program has open"});
    EXPECT_EQ(ReadFileBytes(archivePath), before);
}

TEST(ExportSounds, ReplacesAnExistingFile) {
    fixtures::TempDir folder;
    // The old file is longer than the new sound, so any leftover tail would show if the file were
    // not cut to the new length.
    fixtures::WriteFileBytes(folder.Path() / "one.wav", "an older and longer file");
    Collection pwf(std::vector<PwfSound>{{"one", "new"}});
    ExportSounds(*pwf.reader, {1}, folder.Path().string());
    EXPECT_EQ(ReadFileBytes(folder.Path() / "one.wav"), "new");
}

// --- a file already there: the OnExisting hook ----------------------------------

// The hook's answer for each path it is asked about, and the paths asked.
struct ExistingAnswers {
    // Stores the answers and returns hooks whose OnExisting records each file name asked about and
    // replies with the next answer in turn; at throws if it is asked more often than answers were
    // given, failing the test. The lambda captures this, so the ExistingAnswers must outlive the
    // export.
    SoundExportHooks Hooks(std::vector<std::function<ExistingFileAnswer(std::string&)>> answers) {
        given = std::move(answers);
        SoundExportHooks hooks;
        hooks.OnExisting = [this](std::string& path) {
            asked.push_back(fs::path(path).filename().string());
            return given.at(asked.size() - 1)(path);
        };
        return hooks;
    }
    std::vector<std::function<ExistingFileAnswer(std::string&)>> given;
    std::vector<std::string> asked;
};

ExistingFileAnswer Keep(std::string&) {
    return ExistingFileAnswer::Keep;
}
ExistingFileAnswer Replace(std::string&) {
    return ExistingFileAnswer::Replace;
}
// Gives a new file name in the same folder by rewriting the path passed by reference, then answers
// Replace so that the sound is written at the new path.
std::function<ExistingFileAnswer(std::string&)> RenameTo(const std::string& name) {
    return [name](std::string& path) {
        path = (fs::path(path).parent_path() / name).string();
        return ExistingFileAnswer::Replace;
    };
}

// Only two.wav exists beforehand, so the hook is asked once; Keep leaves that file as it was and
// puts row 2 in Kept, and Bytes counts only the sounds written, 1 + 3 = 4.
TEST(ExportSoundsOnExisting, IsAskedOnlyAboutFilesThatAreThere) {
    fixtures::TempDir folder;
    fixtures::WriteFileBytes(folder.Path() / "two.wav", "mine");
    Collection pwf({{"one", "1"}, {"two", "22"}, {"three", "333"}});
    ExistingAnswers answers;
    const SoundExportResult result =
        ExportSounds(*pwf.reader, {1, 2, 3}, folder.Path().string(), answers.Hooks({Keep}));
    EXPECT_EQ(answers.asked, std::vector<std::string>{"two.wav"});
    EXPECT_EQ(ReadFileBytes(folder.Path() / "two.wav"), "mine");
    EXPECT_EQ(result.Kept, std::vector<uint32_t>{2});
    EXPECT_EQ(result.Written.size(), 2u);
    EXPECT_EQ(result.Bytes, 4u);
    EXPECT_EQ(result.Renamed, 0u);
}

TEST(ExportSoundsOnExisting, ReplaceWritesOverTheFile) {
    fixtures::TempDir folder;
    fixtures::WriteFileBytes(folder.Path() / "one.wav", "an older and longer file");
    Collection pwf(std::vector<PwfSound>{{"one", "new"}});
    ExistingAnswers answers;
    const SoundExportResult result =
        ExportSounds(*pwf.reader, {1}, folder.Path().string(), answers.Hooks({Replace}));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "one.wav"), "new");
    EXPECT_TRUE(result.Kept.empty());
    EXPECT_EQ(result.Written, std::vector<std::string>{(folder.Path() / "one.wav").string()});
}

// Renaming writes the sound at the new path, leaves the old file alone, and adds one to Renamed.
TEST(ExportSoundsOnExisting, ANewNameIsWrittenAndCounted) {
    fixtures::TempDir folder;
    fixtures::WriteFileBytes(folder.Path() / "one.wav", "mine");
    Collection pwf(std::vector<PwfSound>{{"one", "new"}});
    ExistingAnswers answers;
    const SoundExportResult result = ExportSounds(*pwf.reader, {1}, folder.Path().string(),
                                                  answers.Hooks({RenameTo("one (2).wav")}));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "one.wav"), "mine");
    EXPECT_EQ(ReadFileBytes(folder.Path() / "one (2).wav"), "new");
    EXPECT_EQ(result.Renamed, 1u);
    EXPECT_EQ(result.Written, std::vector<std::string>{(folder.Path() / "one (2).wav").string()});
}

// A new name that is taken too is asked about again, before anything is written.
TEST(ExportSoundsOnExisting, ANewNameThatIsTakenIsAskedAboutAgain) {
    // The new name other.wav is taken too, so the hook is asked again with it; Keep then leaves
    // both files, puts row 1 in Kept and writes nothing.
    fixtures::TempDir folder;
    fixtures::WriteFileBytes(folder.Path() / "one.wav", "mine");
    fixtures::WriteFileBytes(folder.Path() / "other.wav", "also mine");
    Collection pwf(std::vector<PwfSound>{{"one", "new"}});
    ExistingAnswers answers;
    const SoundExportResult result = ExportSounds(*pwf.reader, {1}, folder.Path().string(),
                                                  answers.Hooks({RenameTo("other.wav"), Keep}));
    EXPECT_EQ(answers.asked, (std::vector<std::string>{"one.wav", "other.wav"}));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "one.wav"), "mine");
    EXPECT_EQ(ReadFileBytes(folder.Path() / "other.wav"), "also mine");
    EXPECT_EQ(result.Kept, std::vector<uint32_t>{1});
    EXPECT_TRUE(result.Written.empty());
}

// Without the hook a file there is replaced, as before (shxtool sounds --export).
TEST(ExportSoundsOnExisting, WithoutTheHookEveryFileIsReplaced) {
    fixtures::TempDir folder;
    fixtures::WriteFileBytes(folder.Path() / "one.wav", "mine");
    Collection pwf(std::vector<PwfSound>{{"one", "new"}});
    // Only OnFailure is set, so with an empty OnExisting an existing file is written over.
    SoundExportHooks hooks;
    hooks.OnFailure = [](const SoundExportRefusal&) { return true; };
    const SoundExportResult result = ExportSounds(*pwf.reader, {1}, folder.Path().string(), hooks);
    EXPECT_EQ(ReadFileBytes(folder.Path() / "one.wav"), "new");
    EXPECT_TRUE(result.Kept.empty());
}

// An output folder that does not exist raises EFCreateError from the call, not a refusal for each
// sound.
TEST(ExportSounds, AFolderThatCannotTakeFilesRaisesCreateError) {
    fixtures::TempDir folder;
    Collection pwf(std::vector<PwfSound>{{"one", "1"}});
    EXPECT_THROW(ExportSounds(*pwf.reader, {1}, (folder.Path() / "missing").string()),
                 EFCreateError);
}

// A name that already ends in ".wav" (any case) keeps its extension, and a
// number goes before it; "wav" alone or ".wav" as a stem's end is no extension.
TEST(SoundFileNames, ANameEndingInWavKeepsItsOwnExtension) {
    Collection pwf(std::vector<PwfSound>{{"VLONG.WAV", "1"},
                                         {"vlong.wav", "2"},
                                         {"Shot.Wav", "3"},
                                         {"voice", "4"},
                                         {"voice.wav", "5"},
                                         {"wav", "6"},
                                         {".wav", "7"},
                                         {"a.wave", "8"}});
    ASSERT_TRUE(pwf.reader);
    // Entry 0 belongs to no row, so names[i] is row i's file name and the check skips it.
    // vlong.wav matches VLONG.WAV regardless of case and becomes vlong_2.wav; voice.wav matches
    // voice's file voice.wav, so it takes _2.
    const std::vector<std::string> names = SoundFileNames(*pwf.reader);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()),
              (std::vector<std::string>{"VLONG.WAV", "vlong_2.wav", "Shot.Wav", "voice.wav",
                                        "voice_2.wav", "wav.wav", ".wav.wav", "a.wave.wav"}));
}

// Blanks at the end of a name and ASCII case do not tell two sounds apart:
// the later ones are numbered, each under its own spelling.
TEST(SoundFileNames, TrailingBlanksAndCaseDoNotMakeANameNew) {
    // The comparison drops trailing blanks and ASCII case, but the file name keeps them and the
    // number goes after them: voice with one blank is the second voice, so voice _2. Leading or
    // inner blanks make a new name.
    Collection pwf(std::vector<PwfSound>{{"voice", "1"},
                                         {"voice ", "2"},
                                         {"VOICE  ", "3"},
                                         {"voic", "4"},
                                         {" voice", "5"},
                                         {"vo ice", "6"}});
    const std::vector<std::string> names = SoundFileNames(*pwf.reader);
    EXPECT_EQ(names, (std::vector<std::string>{"", "voice.wav", "voice _2.wav", "VOICE  _3.wav",
                                               "voic.wav", " voice.wav", "vo ice.wav"}));
}

TEST(SoundFileNames, AnsiNamesBecomeUtf8) {
    // A stored byte outside ASCII comes out as a two-byte UTF-8 sequence in the file name.
    Collection pwf(std::vector<PwfSound>{{"caf\xE9", "x"}});
    EXPECT_EQ(SoundFileNames(*pwf.reader)[1], "caf\xC3\xA9.wav");
}

} // namespace
} // namespace shx
