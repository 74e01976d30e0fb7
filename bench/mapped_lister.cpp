// The yardstick of shxtool list: the least a lister of a PFF table can do. It
// maps the archive and prints each record's name and size, then pad bytes, so
// that its output is as large as the listing's; no checks, no types, no
// escaping. Two ways to print: stdio's printf (as a small C tool would), or
// rows made by hand in a buffer written in large pieces (the floor).
//
//     mapped_lister ARCHIVE PAD [--by-hand]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint32_t Word(const unsigned char* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const int fd = ::open(argv[1], O_RDONLY);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_size < 20)
        return 1;
    const auto size = static_cast<size_t>(status.st_size);
    const auto* file =
        static_cast<const unsigned char*>(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    if (file == MAP_FAILED)
        return 1;
    const int pad = std::atoi(argv[2]);
    const std::string filler(static_cast<size_t>(pad), 'x');
    const bool byHand = argc > 3 && std::strcmp(argv[3], "--by-hand") == 0;
    const uint32_t count = Word(file + 8);
    const uint32_t table = Word(file + 16);
    static char out[1 << 16];
    size_t used = 0;
    for (uint32_t i = 0; i < count && table + (uint64_t{i} + 1) * 36 <= size; ++i) {
        const unsigned char* record = file + table + size_t{i} * 36;
        const char* name = reinterpret_cast<const char*>(record + 16);
        const uint32_t bytes = Word(record + 8);
        if (!byHand) {
            std::printf("%.12s\t%u\t%s\n", name, bytes, filler.c_str());
            continue;
        }
        if (used + 64 + filler.size() > sizeof out) {
            if (::write(1, out, used) < 0)
                return 1;
            used = 0;
        }
        const size_t length = ::strnlen(name, 12);
        std::memcpy(out + used, name, length);
        used += length;
        out[used++] = '\t';
        char digits[10];
        int n = 0;
        uint32_t rest = bytes;
        do {
            digits[n++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        while (n > 0)
            out[used++] = digits[--n];
        out[used++] = '\t';
        std::memcpy(out + used, filler.data(), filler.size());
        used += filler.size();
        out[used++] = '\n';
    }
    if (used > 0 && ::write(1, out, used) < 0)
        return 1;
    return 0;
}
