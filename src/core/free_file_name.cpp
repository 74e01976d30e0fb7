#include "core/free_file_name.h"

#include "platform/file_output.h"

#include <cstdint>
#include <sys/stat.h>

namespace shx {

namespace {

// Anything at all counts as taken, a link that leads nowhere too: a new
// file would replace it.
bool NameTaken(const std::string& folder, const std::string& name) {
    struct stat info {};
    return ::lstat(JoinPath(folder, name).c_str(), &info) == 0;
}

struct SplitName {
    std::string Stem;
    std::string Extension; // with its dot, or empty
};

SplitName Split(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

// The number of a stem that ends in " (N)", which it then loses; 1 for any
// other stem.
uint64_t TakeNumber(std::string& stem) {
    if (stem.size() < 4 || stem.back() != ')')
        return 1;
    const size_t open = stem.rfind(" (");
    if (open == std::string::npos || open + 2 >= stem.size() - 1)
        return 1;
    const std::string digits = stem.substr(open + 2, stem.size() - open - 3);
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos ||
        digits.front() == '0')
        return 1;
    stem.erase(open);
    return std::stoull(digits);
}

} // namespace

NewNameCheck CheckNewName(const std::string& folder, const std::string& name,
                          const std::unordered_set<std::string>& reserved) {
    if (!IsPlainFileName(name))
        return NewNameCheck::NotPlain;
    if (NameTaken(folder, name))
        return NewNameCheck::Taken;
    if (reserved.contains(name))
        return NewNameCheck::Reserved;
    return NewNameCheck::Free;
}

std::string FreeFileName(const std::string& folder, const std::string& name,
                         const std::unordered_set<std::string>& reserved) {
    SplitName parts = Split(name);
    uint64_t number = TakeNumber(parts.Stem);
    // A folder holds finitely many names, so one of them is free.
    for (;;) {
        const std::string candidate =
            parts.Stem + " (" + std::to_string(++number) + ")" + parts.Extension;
        if (CheckNewName(folder, candidate, reserved) == NewNameCheck::Free)
            return candidate;
    }
}

} // namespace shx
