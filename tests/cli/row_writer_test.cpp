#include "cli/cli_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace shx::cli;

namespace {

// What a writer wrote to its stream once it is gone.
template <typename Write> std::string Written(Write write) {
    std::FILE* stream = std::tmpfile();
    EXPECT_NE(stream, nullptr);
    {
        RowWriter out(stream);
        write(out);
    }
    std::string text(static_cast<size_t>(std::ftell(stream)), '\0');
    std::rewind(stream);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), stream), text.size());
    std::fclose(stream);
    return text;
}

} // namespace

TEST(RowWriter, FieldsAreTabSeparatedAndNumbersDecimal) {
    EXPECT_EQ(Written([](RowWriter& out) {
                  out.Name("A.WAV").Number(uint32_t{4294967295u}).Number(int32_t{-2147483647 - 1});
                  out.SafeText("SHVG").Text("");
                  out.EndRow();
                  out.Number(uint32_t{0});
                  out.EndRow();
                  out.EndRow();
              }),
              "A.WAV\t4294967295\t-2147483648\tSHVG\t\n0\n\n");
}

// Names are Windows ANSI (0x9B is a quotation mark there); a text is UTF-8,
// where C1 controls such as U+009B show as "?" and other characters stay.
TEST(RowWriter, ControlCharactersAndC1ShowAsQuestionMarks) {
    EXPECT_EQ(Written([](RowWriter& out) {
                  out.Name("A\tB\x7F"
                           "C")
                      .Name("\xC9T\xC9")
                      .Name("\x9B"
                            "x");
                  out.Text("\xC2\x9B"
                           "y\n\xC2\xA0");
                  out.EndRow();
              }),
              "A?B?C\t\xC3\x89T\xC3\x89\t\xE2\x80\xBAx\t?y?\xC2\xA0\n");
}

TEST(RowWriter, ARowStandsTheGivenNumberOfTimes) {
    EXPECT_EQ(Written([](RowWriter& out) {
                  out.Text("a").Number(uint32_t{1});
                  out.EndRow(3);
                  out.Text("gone");
                  out.EndRow(0);
                  out.Text("b");
                  out.EndRow();
              }),
              "a\t1\na\t1\na\t1\nb\n");
}

// Rows longer than the writer's buffer, and far more rows than it holds at
// once, come out whole and in order.
TEST(RowWriter, LongRowsAndManyRowsComeOutWhole) {
    const std::string longText(300000, 'x');
    std::string expected = "start\t" + longText + "\n";
    for (uint32_t i = 0; i < 50000; ++i)
        expected += "row\t" + std::to_string(i) + "\n";
    expected += longText + "\n" + longText + "\n";
    EXPECT_EQ(Written([&](RowWriter& out) {
                  out.Text("start").SafeText(longText);
                  out.EndRow();
                  for (uint32_t i = 0; i < 50000; ++i) {
                      out.SafeText("row").Number(i);
                      out.EndRow();
                  }
                  out.Text(longText);
                  out.EndRow(2);
              }),
              expected);
}
