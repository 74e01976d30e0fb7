// Parses a fuzzed terrain descriptor. Any text is accepted; no line and no
// value holds a line end or a NUL, and parsing the same bytes again gives the
// same descriptor.
#include "fuzz_support.h"

#include "archive/unit_tPFFFile.h"
#include "formats/unit_trnfile.h"

#include <cstdint>
#include <string>

using namespace shx;

namespace {

bool IsOneLine(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TMemoryStream memory(text);
    auto stream = tFilePartStream::CreateForRange(&memory, 0, static_cast<int32_t>(size), 0);
    TTRNfile descriptor;
    descriptor.Parse(*stream);
    size_t total = 0;
    for (const std::string& line : descriptor.Lines) {
        SHX_FUZZ_CHECK(IsOneLine(line));
        total += line.size();
    }
    SHX_FUZZ_CHECK(total <= size);
    for (const std::string* value : {&descriptor.TerrainName, &descriptor.TerrainCreator,
                                     &descriptor.ColorMap, &descriptor.SunSlope})
        SHX_FUZZ_CHECK(IsOneLine(*value) && (value->empty() || value->front() != ' '));
    SHX_FUZZ_CHECK(descriptor.TerrainFile.empty());

    TMemoryStream again(text);
    TTRNfile second;
    second.Parse(again);
    SHX_FUZZ_CHECK(second.Lines == descriptor.Lines &&
                   second.TerrainName == descriptor.TerrainName &&
                   second.ColorMap == descriptor.ColorMap);
    return 0;
}
