/*
 * Runs a table of byte strings through AnsiToUtf8 as one parameterized suite, then checks
 * Utf8ToAnsi on its own and both directions together. Each case carries its label, which names the
 * generated test and is what gtest prints for it.
 */
#include "platform/ansi_text.h"

#include <gtest/gtest.h>

using namespace shx;

namespace {

struct AnsiCase {
    const char* label;
    std::string ansi;
    std::string utf8;
};

// Without this, gtest would print the case's raw bytes; the label is printed instead.
void PrintTo(const AnsiCase& c, std::ostream* out) {
    *out << c.label;
}

class AnsiToUtf8Cases : public ::testing::TestWithParam<AnsiCase> {};

} // namespace

TEST_P(AnsiToUtf8Cases, ConvertsEveryByte) {
    EXPECT_EQ(AnsiToUtf8(GetParam().ansi), GetParam().utf8);
}

// ASCII passes through unchanged. Each byte above 0x7F becomes a two- or three-byte UTF-8
// sequence, and the bytes in the undefined case each become two bytes.
INSTANTIATE_TEST_SUITE_P(
    ShellText, AnsiToUtf8Cases,
    ::testing::Values(AnsiCase{"Empty", "", ""}, AnsiCase{"Ascii", "MISSION1.BMS", "MISSION1.BMS"},
                      AnsiCase{"LatinOne", "Caf\xE9 \xDF", "Caf\xC3\xA9 \xC3\x9F"},
                      AnsiCase{"EuroSignFrom0x80", "\x80", "\xE2\x82\xAC"},
                      AnsiCase{"QuotesOfTheCodePage", "\x93x\x94", "\xE2\x80\x9Cx\xE2\x80\x9D"},
                      AnsiCase{"UndefinedBytesKeepTheirCodePoint", "a\x81\x8D\x8F\x90\x9Dz",
                               "a\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9Dz"},
                      AnsiCase{"LongerThanOneBuffer", std::string(1000, '\xE9'),
                               [] {
                                   std::string s;
                                   for (int i = 0; i < 1000; ++i)
                                       s += "\xC3\xA9";
                                   return s;
                               }()}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ShellText, Utf8ToAnsiWritesTheCodePageAndQuestionMarksForTheRest) {
    EXPECT_EQ(Utf8ToAnsi("Caf\xC3\xA9 \xE2\x82\xAC"), "Caf\xE9 \x80");
    EXPECT_EQ(Utf8ToAnsi("\xCE\xA9mega"), "?mega");     // Greek capital omega
    EXPECT_EQ(Utf8ToAnsi("a\xF0\x9F\x98\x80z"), "a?z"); // one character outside the BMP
    EXPECT_EQ(Utf8ToAnsi("a\xFF"
                         "b"),
              "a?b");                       // a byte that is no UTF-8
    // A sequence cut off by the end of input gives a single question mark rather than being
    // dropped.
    EXPECT_EQ(Utf8ToAnsi("ab\xC3"), "ab?"); // a sequence cut by the end
}

TEST(ShellText, RoundTripKeepsEveryDefinedByte) {
    // The string covers every byte from 1 to 255, the undefined ones included, and all must
    // survive the round trip.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}
