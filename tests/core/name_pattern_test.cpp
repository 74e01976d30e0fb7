// Typed name patterns: "*", "?", sets with ranges and negation, escapes, and
// ASCII letter case ignored.
#include "core/name_pattern.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace shx {
namespace {

// One name, one pattern, and whether GlobMatches is expected to accept the whole name.
struct GlobCase {
    const char* label;
    std::string name;
    std::string pattern;
    bool matches;
};

// Shows the label with the name and pattern in quotes, so empty strings and trailing backslashes
// stay visible.
void PrintTo(const GlobCase& c, std::ostream* out) {
    *out << c.label << ": \"" << c.name << "\" against \"" << c.pattern << "\"";
}

class GlobCases : public ::testing::TestWithParam<GlobCase> {};

TEST_P(GlobCases, MatchOrNot) {
    const GlobCase& c = GetParam();
    EXPECT_EQ(GlobMatches(c.name, c.pattern), c.matches)
        << "\"" << c.name << "\" against \"" << c.pattern << "\"";
}

// "XAXXB" against "*a*b" matches, with the first star taking X and the second taking XX; with a
// trailing C nothing covers the end, so it fails. A ']' right after '[' or after a leading '!' is
// a member, a '-' before ']' is plain, and a '[' with no closing ']' is ordinary. A backslash
// makes the next character plain, even in a set, and at the end it stands for itself. '@' and '`',
// like '[' and '{', differ by 0x20 just as letter cases do, but only letters fold; bytes above
// ASCII compare unchanged, and a range over them takes the bytes between its ends.
const GlobCase GlobTable[] = {
    // "*" and "?" over the whole name
    {"StarTakesEverything", "SHVG.PFF", "*", true},
    {"StarTakesNothing", "", "*", true},
    {"StarBeforeAnExtension", "A.WAV", "*.wav", true},
    {"StarLeavesNoTail", "A.WAVX", "*.wav", false},
    {"StarsBacktrack", "XAXXB", "*a*b", true},
    {"StarsBacktrackAndFail", "XAXXBC", "*a*b", false},
    {"QuestionTakesOne", "ABC", "a?c", true},
    {"QuestionTakesNotNone", "AC", "a?c", false},
    {"QuestionTakesNotTwo", "ABBC", "a?c", false},
    {"WholeNameOnly", "ABC", "ab", false},
    {"EmptyPatternEmptyName", "", "", true},
    {"EmptyPatternOtherName", "A", "", false},
    // sets and ranges
    {"SetMember", "B1", "[abc]1", true},
    {"SetNonMember", "D1", "[abc]1", false},
    {"RangeInside", "M", "[a-z]", true},
    {"RangeLowEnd", "a", "[a-c]", true},
    {"RangeHighEnd", "c", "[a-c]", true},
    {"RangeOutside", "d", "[a-c]", false},
    {"DigitRange", "7", "[0-9]", true},
    {"DigitRangeNotALetter", "x", "[0-9]", false},
    {"TwoRanges", "5", "[a-c0-9]", true},
    {"UpperRangeTakesLowerLetters", "k", "[A-Z]", true},
    {"SetTakesOneCharacterOnly", "AB", "[ab]", false},
    {"ClosingBracketFirstBelongsToTheSet", "]", "[]a]", true},
    {"ClosingBracketFirstAndTheRest", "a", "[]a]", true},
    {"DashAtTheEndIsPlain", "-", "[a-]", true},
    {"UnclosedBracketIsPlain", "[AB", "[ab", true},
    {"UnclosedBracketIsNoSet", "A", "[ab", false},
    // negation with "!" and "^"
    {"BangNegatesOutside", "D", "[!a-c]", true},
    {"BangNegatesInside", "B", "[!a-c]", false},
    {"BangNegatesInsideOtherCase", "b", "[!A-C]", false},
    {"CaretNegatesOutside", "D", "[^a-c]", true},
    {"CaretNegatesInside", "B", "[^a-c]", false},
    {"BangNegatesAMemberList", "X", "[!xyz]", false},
    {"BangNegatesAMemberListOutside", "W", "[!xyz]", true},
    {"NegatedClosingBracketFirst", "]", "[!]a]", false},
    {"NegatedClosingBracketFirstOutside", "b", "[!]a]", true},
    {"BangNotFirstIsAMember", "!", "[a!]", true},
    {"CaretNotFirstIsAMember", "^", "[a^]", true},
    {"NegatedSetStillTakesOneCharacter", "", "[!a]", false},
    {"NegatedSetInAName", "MISSION2.BMS", "mission[!1].bms", true},
    {"NegatedSetRefusesInAName", "MISSION1.BMS", "mission[!1].bms", false},
    // "\" makes the next character plain
    {"EscapedStarIsAStar", "A*", "a\\*", true},
    {"EscapedStarIsNoWildcard", "AB", "a\\*", false},
    {"EscapedQuestionIsAQuestionMark", "?", "\\?", true},
    {"EscapedQuestionIsNoWildcard", "X", "\\?", false},
    {"EscapedBracketIsABracket", "[A]", "\\[a]", true},
    {"EscapedBracketIsNoSet", "A", "\\[a]", false},
    {"EscapedBackslash", "A\\B", "a\\\\b", true},
    {"EscapedLetterIsTheLetter", "AB", "a\\b", true},
    {"TrailingBackslashIsPlain", "A\\", "a\\", true},
    {"EscapedClosingBracketInASet", "]", "[\\]]", true},
    {"EscapedDashInASetIsAMember", "-", "[a\\-c]", true},
    {"EscapedDashInASetMakesNoRange", "b", "[a\\-c]", false},
    {"EscapedRangeEnd", "b", "[a-\\c]", true},
    // only ASCII letters fold
    {"LettersFold", "shvg.pff", "SHVG.PFF", true},
    {"AtSignIsNoBacktick", "`", "@", false},
    {"BracketIsNoBrace", "{", "\\[", false},
    {"AnsiLettersDoNotFold", "\xE9", "\xC9", false},
    {"AnsiBytesMatchThemselves", "caf\xE9", "CAF\xE9", true},
    {"AnsiRange", "\xE9", "[\xE0-\xEF]", true},
};

// Labels become test names, so each must be a distinct identifier.
INSTANTIATE_TEST_SUITE_P(NamePattern, GlobCases, ::testing::ValuesIn(GlobTable),
                         [](const auto& info) { return std::string(info.param.label); });

// Each letter, spelt in either case in the pattern, as a plain character, a
// set member and both ends of a range.
TEST(NamePattern, EveryAsciiLetterMatchesInEitherCase) {
    // Each letter is tried as a plain character, inside other text, as a one-member set, as a
    // range from itself to itself, as a negated set and escaped, with name and pattern in both
    // case orders.
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string lower = "abcdefghijklmnopqrstuvwxyz";
    for (size_t i = 0; i < upper.size(); ++i) {
        const std::string u(1, upper[i]), l(1, lower[i]);
        for (const auto& [name, pattern] : {std::pair{u, l}, std::pair{l, u}}) {
            SCOPED_TRACE("letter " + u);
            EXPECT_TRUE(GlobMatches(name, pattern));
            EXPECT_TRUE(GlobMatches("x" + name + "x", "X" + pattern + "X"));
            EXPECT_TRUE(GlobMatches(name, "[" + pattern + "]"));
            EXPECT_TRUE(GlobMatches(name, "[" + pattern + "-" + pattern + "]"));
            EXPECT_FALSE(GlobMatches(name, "[!" + pattern + "]"));
            EXPECT_TRUE(GlobMatches(name, "\\" + pattern));
        }
        // A letter matches no other letter of either case.
        const size_t other = (i + 1) % upper.size();
        EXPECT_FALSE(GlobMatches(u, std::string(1, lower[other]))) << u;
        EXPECT_FALSE(GlobMatches(l, std::string(1, upper[other]))) << l;
    }
}

// Only '*', '?' and '[' mark a pattern; ']', '\', '!', '^' and '-' on their own do not, and an
// empty name has none.
TEST(NamePattern, OnlyStarQuestionAndBracketMakeAPattern) {
    EXPECT_TRUE(HasGlobCharacters("*.wav"));
    EXPECT_TRUE(HasGlobCharacters("A?.TGA"));
    EXPECT_TRUE(HasGlobCharacters("[ab].PCX"));
    EXPECT_FALSE(HasGlobCharacters("SHVG.PFF"));
    EXPECT_FALSE(HasGlobCharacters("a]b\\c!^-"));
    EXPECT_FALSE(HasGlobCharacters(""));
}

} // namespace
} // namespace shx
