// The ASCII case fold that every name comparison uses.
#include "platform/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace shx {
namespace {

// Every byte stands for itself, except the 26 capital letters.
std::array<char, 256> ExpectedFold() {
    std::array<char, 256> fold{};
    for (int b = 0; b < 256; ++b)
        fold[static_cast<size_t>(b)] = static_cast<char>(b);
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string lower = "abcdefghijklmnopqrstuvwxyz";
    for (size_t i = 0; i < upper.size(); ++i)
        fold[static_cast<unsigned char>(upper[i])] = lower[i];
    return fold;
}

TEST(LowerAscii, FoldsExactlyTheCapitalLettersOfEveryByte) {
    const std::array<char, 256> fold = ExpectedFold();
    std::string all, folded;
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(LowerAscii(c), fold[static_cast<size_t>(b)]) << "byte " << b;
        all += c;
        folded += fold[static_cast<size_t>(b)];
    }
    EXPECT_EQ(LowerAscii(all), folded);
}

} // namespace
} // namespace shx
