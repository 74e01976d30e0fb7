// Numbers as messages and listings write them: plain decimal digits, a minus
// sign for a negative one.
#pragma once

#include <charconv>
#include <concepts>
#include <string>

namespace shx {

// Without a locale and without a temporary: a listing writes several numbers
// for each of its rows.
template <std::integral Number> std::string Decimal(Number value) {
    char text[24]; // the longest 64-bit number and its sign
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

} // namespace shx
