// Text from the archives is single-byte Windows ANSI (code page 1252); the
// windows and the file system speak UTF-8. Convert only at that boundary.
#pragma once

#include <string>

namespace shx {

// Every byte becomes one character. The five bytes that the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their own code point, as
// Windows maps them, so no name is ever lost.
std::string AnsiToUtf8(const std::string& ansi);

// Characters the code page cannot hold become "?"; invalid UTF-8 bytes too.
std::string Utf8ToAnsi(const std::string& utf8);

} // namespace shx
