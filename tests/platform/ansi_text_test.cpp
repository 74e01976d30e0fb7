/*
 * Checks the two-way conversion between code-page text and UTF-8. A table of named cases drives
 * AnsiToUtf8, and direct checks show what Utf8ToAnsi does with characters the code page lacks. A
 * reference built here compares every byte from 0x80 to 0xFF against both functions: the code
 * page's table for 0x80..0x9F, its fallback to the byte's own code point and a small UTF-8
 * encoder. Each byte is tested alone, between letters and in one long string. ASCII must pass
 * through both ways unchanged.
 */
#include "platform/ansi_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace shx;

namespace {

// One row of the table: label names the generated test, ansi is the input bytes and utf8 the exact
// expected output.
struct AnsiCase {
    const char* label;
    std::string ansi;
    std::string utf8;
};

// gtest finds this PrintTo by argument lookup, so a failing case is printed by its label rather
// than as raw bytes.
void PrintTo(const AnsiCase& c, std::ostream* out) {
    *out << c.label;
}

class AnsiToUtf8Cases : public ::testing::TestWithParam<AnsiCase> {};

} // namespace

TEST_P(AnsiToUtf8Cases, ConvertsEveryByte) {
    EXPECT_EQ(AnsiToUtf8(GetParam().ansi), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    AnsiText, AnsiToUtf8Cases,
    ::testing::Values(AnsiCase{"Empty", "", ""}, AnsiCase{"Ascii", "MISSION1.BMS", "MISSION1.BMS"},
                      AnsiCase{"LatinOne", "Caf\xE9 \xDF", "Caf\xC3\xA9 \xC3\x9F"},
                      AnsiCase{"EuroSignFrom0x80", "\x80", "\xE2\x82\xAC"},
                      AnsiCase{"QuotesOfTheCodePage", "\x93x\x94", "\xE2\x80\x9Cx\xE2\x80\x9D"},
                      AnsiCase{"UndefinedBytesKeepTheirCodePoint", "a\x81\x8D\x8F\x90\x9Dz",
                               "a\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9Dz"},
                      AnsiCase{"LongerThanOneBuffer", std::string(1000, '\xE9'),
                               [] {
                                   // Builds the expected output by repeating the two-byte encoding
                                   // 1000 times, so 1000 input bytes must come out as 2000 bytes
                                   // in one call.
                                   std::string s;
                                   for (int i = 0; i < 1000; ++i)
                                       s += "\xC3\xA9";
                                   return s;
                               }()}),
    [](const auto& info) { return std::string(info.param.label); });

// A character the code page lacks becomes one question mark, not one per byte: the four-byte
// sequence outside the BMP yields a single '?', as do a stray byte and a sequence cut short at the
// end.
TEST(AnsiText, Utf8ToAnsiWritesTheCodePageAndQuestionMarksForTheRest) {
    EXPECT_EQ(Utf8ToAnsi("Caf\xC3\xA9 \xE2\x82\xAC"), "Caf\xE9 \x80");
    EXPECT_EQ(Utf8ToAnsi("\xCE\xA9mega"), "?mega");     // Greek capital omega
    EXPECT_EQ(Utf8ToAnsi("a\xF0\x9F\x98\x80z"), "a?z"); // one character outside the BMP
    // The literal is split so that the b is not read as part of the hex escape.
    EXPECT_EQ(Utf8ToAnsi("a\xFF"
                         "b"),
              "a?b");                       // a byte that is no UTF-8
    EXPECT_EQ(Utf8ToAnsi("ab\xC3"), "ab?"); // a sequence cut by the end
}

TEST(AnsiText, RoundTripKeepsEveryDefinedByte) {
    std::string all;
    // Bytes 1 to 255 in one string, the undefined ones included; decoding the UTF-8 must give back
    // exactly the same bytes.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

namespace {

// The code page's characters for 0x80..0x9F (0 where it defines none); from
// 0xA0 on every byte is the Latin-1 character of its own number.
const std::map<unsigned, unsigned> WindowsPunctuation = {
    {0x80, 0x20AC}, {0x81, 0},      {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026},
    {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039},
    {0x8C, 0x0152}, {0x8D, 0},      {0x8E, 0x017D}, {0x8F, 0},      {0x90, 0},      {0x91, 0x2018},
    {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014},
    {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A}, {0x9C, 0x0153}, {0x9D, 0},
    {0x9E, 0x017E}, {0x9F, 0x0178}};

// Where the code page defines nothing the byte keeps its own code point.
unsigned CodePointOf(unsigned byte) {
    // Bytes below 0x80 and from 0xA0 up are not in the table, so find fails and the byte is its
    // own code point, e.g. 0xE9 gives 0xE9; the zero entries fall back the same way.
    const auto punctuation = WindowsPunctuation.find(byte);
    if (punctuation == WindowsPunctuation.end() || punctuation->second == 0)
        return byte;
    return punctuation->second;
}

// Encodes code points below 0x10000, which covers every value CodePointOf returns: one byte below
// 0x80, two below 0x800, else three. For 0xE9: 0xC0 | (0xE9 >> 6) = 0xC3 and 0x80 | (0xE9 & 0x3F)
// = 0xA9.
std::string Utf8Of(unsigned codePoint) {
    std::string bytes;
    if (codePoint < 0x80) {
        bytes += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        bytes += static_cast<char>(0xC0 | (codePoint >> 6));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        bytes += static_cast<char>(0xE0 | (codePoint >> 12));
        bytes += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return bytes;
}

} // namespace

TEST(AnsiText, EveryByteFrom0x80ConvertsToItsCharacterAndBack) {
    std::string allAnsi, allUtf8;
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        const std::string ansi(1, static_cast<char>(byte));
        const std::string utf8 = Utf8Of(CodePointOf(byte));
        EXPECT_EQ(AnsiToUtf8(ansi), utf8) << "byte 0x" << std::hex << byte;
        EXPECT_EQ(Utf8ToAnsi(utf8), ansi) << "byte 0x" << std::hex << byte;
        // Between plain letters, so a conversion that ends or restarts
        // around the byte shows too.
        EXPECT_EQ(AnsiToUtf8("a" + ansi + "z"), "a" + utf8 + "z") << "byte 0x" << std::hex << byte;
        allAnsi += ansi;
        allUtf8 += utf8;
    }
    // The whole upper half in one string shows that adjacent multi-byte characters do not disturb
    // each other in either direction.
    EXPECT_EQ(AnsiToUtf8(allAnsi), allUtf8);
    EXPECT_EQ(Utf8ToAnsi(allUtf8), allAnsi);
}

TEST(AnsiText, AsciiStaysAsItIs) {
    std::string ascii;
    for (int byte = 1; byte < 0x80; ++byte)
        ascii += static_cast<char>(byte);
    EXPECT_EQ(AnsiToUtf8(ascii), ascii);
    EXPECT_EQ(Utf8ToAnsi(ascii), ascii);
}
