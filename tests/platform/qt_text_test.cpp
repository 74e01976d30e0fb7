// Archive text (Windows ANSI) as the windows show it, and back.
#include "platform/ansi_text.h"
#include "platform/qt_text.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>

using namespace shx;

// Each byte alone and inside ASCII, as the plain-ASCII shortcut and the
// conversion each see it; the conversion itself is checked byte by byte in
// the plain platform's tests.
TEST(QtText, EveryByteShowsAsItsCharacterAndComesBack) {
    for (int value = 1; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        const QString expected = QString::fromStdString(AnsiToUtf8(byte));
        ASSERT_EQ(expected.size(), 1) << "byte " << value;
        EXPECT_EQ(AnsiToQString(byte), expected) << "byte " << value;
        EXPECT_EQ(AnsiToQString("A" + byte + "z"), QStringLiteral("A") + expected + "z")
            << "byte " << value;
        EXPECT_EQ(QStringToAnsi(expected), byte) << "byte " << value;
    }
    EXPECT_EQ(AnsiToQString("\x80"), QString(QChar(0x20AC)));
    EXPECT_EQ(AnsiToQString("caf\xE9"), QStringLiteral("caf\u00E9"));
}
