// The new name offered for a file whose name is taken in a folder, and the
// check of a name the user types instead.
#include "core/free_file_name.h"

#include "writers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

namespace shx {
namespace {

namespace fs = std::filesystem;

// One case: the name asked for, the files laid in a fresh folder, names held back for other files
// of the same run, and the name FreeFileName is expected to offer.
struct FreeNameCase {
    const char* label;
    std::string name;
    std::vector<std::string> there;           // files in the folder
    std::unordered_set<std::string> reserved; // names other files of the run take
    std::string offered;
};

// gtest finds this overload by argument lookup and prints only the label when a case fails,
// instead of the vectors and set.
void PrintTo(const FreeNameCase& c, std::ostream* os) {
    *os << c.label;
}

class FreeFileNames : public ::testing::TestWithParam<FreeNameCase> {};

// Each case gets its own empty folder, and every name in there becomes a one-byte file, since only
// its existence matters; reserved names never touch the disk and reach FreeFileName only as its
// third argument.
TEST_P(FreeFileNames, AreTheFirstNumberedNameThatIsFree) {
    fixtures::TempDir folder;
    for (const std::string& name : GetParam().there)
        fixtures::WriteFileBytes(folder.Path() / name, "x");
    EXPECT_EQ(FreeFileName(folder.Path().string(), GetParam().name, GetParam().reserved),
              GetParam().offered);
}

// Worked through: RLE24.TGA with (2) and (3) on disk gives (4); a name already ending in " (2)"
// counts on to (3) instead of gaining a second number; "(07)" and "()" count as no number, so a
// new one is appended; only the text after the last dot that is not a leading one is the
// extension; and "A (2).TXT" on disk does not block "a (2).txt", so letter case counts.
INSTANTIATE_TEST_SUITE_P(
    Names, FreeFileNames,
    ::testing::Values(
        FreeNameCase{
            "TheNumberGoesBeforeTheExtension", "RLE24.TGA", {"RLE24.TGA"}, {}, "RLE24 (2).TGA"},
        FreeNameCase{"ATakenNumberIsPassedOver",
                     "RLE24.TGA",
                     {"RLE24.TGA", "RLE24 (2).TGA", "RLE24 (3).TGA"},
                     {},
                     "RLE24 (4).TGA"},
        FreeNameCase{
            "ANumberedNameCountsOn", "RLE24 (2).TGA", {"RLE24 (2).TGA"}, {}, "RLE24 (3).TGA"},
        FreeNameCase{"AReservedNameIsPassedOver", "A.TXT", {"A.TXT"}, {"A (2).TXT"}, "A (3).TXT"},
        FreeNameCase{"NoExtension", "README", {"README"}, {}, "README (2)"},
        FreeNameCase{"ALeadingDotIsNoExtension", ".hidden", {".hidden"}, {}, ".hidden (2)"},
        FreeNameCase{"OnlyTheLastExtension", "a.tar.gz", {"a.tar.gz"}, {}, "a.tar (2).gz"},
        FreeNameCase{"ANumberWithALeadingZeroIsPartOfTheName",
                     "X (07).TXT",
                     {"X (07).TXT"},
                     {},
                     "X (07) (2).TXT"},
        FreeNameCase{"ParenthesesWithoutANumber", "X ().TXT", {"X ().TXT"}, {}, "X () (2).TXT"},
        FreeNameCase{"CaseMatters", "a.txt", {"a.txt", "A (2).TXT"}, {}, "a (2).txt"}),
    [](const auto& info) { return std::string(info.param.label); });

// A folder and a dangling link, whose target "nowhere" is never made, both count as taken, so the
// first free number is 4.
TEST(FreeFileName, PassesOverAFolderAndALinkToNothing) {
    fixtures::TempDir folder;
    fs::create_directory(folder.Path() / "A (2).TXT");
    fs::create_symlink(folder.Path() / "nowhere", folder.Path() / "A (3).TXT");
    EXPECT_EQ(FreeFileName(folder.Path().string(), "A.TXT", {}), "A (4).TXT");
}

// One typed name and the verdict CheckNewName should give for it.
struct NewNameCase {
    const char* label;
    std::string name;
    NewNameCheck check;
};

void PrintTo(const NewNameCase& c, std::ostream* os) {
    *os << c.label;
}

class NewNameChecks : public ::testing::TestWithParam<NewNameCase> {};

// The folder holds the file THERE.TXT and the folder SUB, and LATER.TXT is reserved without being
// on disk, so Free, Taken and Reserved can all be reached.
TEST_P(NewNameChecks, SayWhatStandsInTheWay) {
    fixtures::TempDir folder;
    fixtures::WriteFileBytes(folder.Path() / "THERE.TXT", "x");
    fs::create_directory(folder.Path() / "SUB");
    EXPECT_EQ(CheckNewName(folder.Path().string(), GetParam().name, {"LATER.TXT"}),
              GetParam().check);
}

// NotPlain covers an empty name, "." and "..", either slash and a control byte; spaces,
// parentheses and non-ASCII UTF-8 bytes are allowed, and a folder takes a name just as a file
// does.
INSTANTIATE_TEST_SUITE_P(
    Names, NewNameChecks,
    ::testing::Values(NewNameCase{"Free", "mine.txt", NewNameCheck::Free},
                      NewNameCase{"FreeWithSpacesAndUtf8", "my caf\xC3\xA9 (2).txt",
                                  NewNameCheck::Free},
                      NewNameCase{"Empty", "", NewNameCheck::NotPlain},
                      NewNameCase{"Dot", ".", NewNameCheck::NotPlain},
                      NewNameCase{"DotDot", "..", NewNameCheck::NotPlain},
                      NewNameCase{"IntoAFolder", "SUB/mine.txt", NewNameCheck::NotPlain},
                      NewNameCase{"UpAndOut", "../mine.txt", NewNameCheck::NotPlain},
                      NewNameCase{"Backslash", "a\\b", NewNameCheck::NotPlain},
                      NewNameCase{"ControlCharacter", "bell\x07.txt", NewNameCheck::NotPlain},
                      NewNameCase{"AFileThere", "THERE.TXT", NewNameCheck::Taken},
                      NewNameCase{"AFolderThere", "SUB", NewNameCheck::Taken},
                      NewNameCase{"AnotherFileOfTheRun", "LATER.TXT", NewNameCheck::Reserved}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace shx
