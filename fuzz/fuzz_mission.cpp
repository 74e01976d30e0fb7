// Reads the header of a fuzzed mission and rewrites its marker both ways
// through a stream that clamps like an entry stream. Only a recognised marker
// is rewritten, only its first three bytes change, and nothing else does.
#include "fuzz_support.h"

#include "archive/unit_tPFFFile.h"
#include "formats/unit_bmsfile.h"

#include <cstdint>
#include <cstring>
#include <string>

using namespace shx;

namespace {

bool HasMarker(const std::string& bytes, const char* marker) {
    return bytes.size() >= 3 && bytes.compare(0, 3, marker) == 0;
}

void CheckText(const std::string& text, size_t width) {
    SHX_FUZZ_CHECK(text.size() < width && text.find('\0') == std::string::npos);
}

// Rewrites a copy of the mission with rewrite and checks the bytes afterwards.
template <typename Rewrite>
void CheckRewrite(const std::string& mission, const char* newMarker, Rewrite rewrite) {
    TMemoryStream memory(mission);
    auto stream =
        tFilePartStream::CreateForRange(&memory, 0, static_cast<int32_t>(mission.size()), 2);
    tBMSFILE header;
    const bool recognised = HasMarker(mission, "BMS") || HasMarker(mission, "FwO");
    SHX_FUZZ_CHECK(rewrite(header, *stream) == recognised);
    const std::string& after = memory.Bytes();
    SHX_FUZZ_CHECK(after.size() == mission.size());
    SHX_FUZZ_CHECK(mission.size() < 3 || after.compare(3, std::string::npos, mission, 3) == 0);
    SHX_FUZZ_CHECK(recognised ? HasMarker(after, newMarker) : after == mission);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string mission(reinterpret_cast<const char*>(data), size);
    {
        TMemoryStream memory(mission);
        auto stream = tFilePartStream::CreateForRange(&memory, 0, static_cast<int32_t>(size), 0);
        tBMSFILE header;
        header.ReadHeader(*stream);
        SHX_FUZZ_CHECK(header.Valid);
        SHX_FUZZ_CHECK(header.Deactivated == !HasMarker(mission, "BMS"));
        CheckText(header.MissionName, 32);
        CheckText(header.HeaderText, 32);
        CheckText(header.HeaderName1, 13);
        CheckText(header.HeaderName2, 13);
        CheckText(header.HeaderName3, 13);
        SHX_FUZZ_CHECK(!header.GameTypeText().empty());
        SHX_FUZZ_CHECK(memory.Bytes() == mission);
    }
    CheckRewrite(mission, "FwO", [](tBMSFILE& h, TStream& s) { return h.Deactivate(s); });
    CheckRewrite(mission, "BMS", [](tBMSFILE& h, TStream& s) { return h.Activate(s); });
    return 0;
}
