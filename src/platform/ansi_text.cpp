#include "platform/ansi_text.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace shx {

namespace {

constexpr const char* AnsiCodePage = "CP1252";

// One conversion descriptor for one call; iconv descriptors are not shareable
// between threads, and these conversions are rare and short.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " +
                                     to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts input; at a sequence iconv refuses, onInvalid appends a
    // replacement to the output and says how many input bytes it stands for.
    template <typename OnInvalid>
    std::string Run(const std::string& input, OnInvalid onInvalid) const {
        std::string output;
        char buffer[256];
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        while (inLeft > 0) {
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            const size_t result = iconv(cd_, &in, &inLeft, &out, &outLeft);
            output.append(buffer, static_cast<size_t>(out - buffer));
            if (result != static_cast<size_t>(-1) || errno == E2BIG)
                continue;
            const size_t skipped = onInvalid(in, inLeft, output);
            in += skipped;
            inLeft -= skipped;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return output;
    }

private:
    iconv_t cd_;
};

void AppendUtf8(unsigned codePoint, std::string& output) {
    if (codePoint < 0x80) {
        output += static_cast<char>(codePoint);
    } else {
        output += static_cast<char>(0xC0 | (codePoint >> 6));
        output += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Bytes that one refused UTF-8 sequence takes: its lead byte and the
// continuation bytes that follow it, at most as many as the lead announces.
size_t RefusedSequenceLength(const char* at, size_t available) {
    const auto lead = static_cast<unsigned char>(*at);
    size_t expected = 1;
    if ((lead & 0xE0) == 0xC0)
        expected = 2;
    else if ((lead & 0xF0) == 0xE0)
        expected = 3;
    else if ((lead & 0xF8) == 0xF0)
        expected = 4;
    size_t length = 1;
    while (length < expected && length < available &&
           (static_cast<unsigned char>(at[length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

// U+0081, U+008D, U+008F, U+0090 and U+009D: the bytes the code page leaves
// undefined, as AnsiToUtf8 passes them on (C2 followed by the byte).
bool IsUndefinedAnsiByte(const char* sequence) {
    if (static_cast<unsigned char>(sequence[0]) != 0xC2)
        return false;
    const auto byte = static_cast<unsigned char>(sequence[1]);
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

} // namespace

std::string AnsiToUtf8(const std::string& ansi) {
    const Converter converter("UTF-8", AnsiCodePage);
    return converter.Run(ansi, [](const char* at, size_t, std::string& output) {
        AppendUtf8(static_cast<unsigned char>(*at), output);
        return size_t{1};
    });
}

std::string Utf8ToAnsi(const std::string& utf8) {
    const Converter converter(AnsiCodePage, "UTF-8");
    return converter.Run(utf8, [](const char* at, size_t left, std::string& output) {
        const size_t length = RefusedSequenceLength(at, left);
        output += length == 2 && IsUndefinedAnsiByte(at) ? at[1] : '?';
        return length;
    });
}

} // namespace shx
