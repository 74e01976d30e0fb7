// Helpers shared by the fuzz targets: a scratch folder of the process's own
// and the checks that end a run when a reader breaks a promise.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace shx::fuzz {

// A folder under the temporary folder that only this process uses; removed
// when the process ends normally.
const std::filesystem::path& ScratchFolder();

// Writes bytes to a file of that name in the scratch folder; returns its path.
std::string WriteScratchFile(const std::string& name, const std::string& bytes);
std::string ReadWholeFile(const std::filesystem::path& path);

// Inputs whose counts ask for more work than this are opened and closed but
// not walked record by record, so that one input cannot stall a run.
constexpr uint32_t MaxWalkedRecords = 1u << 16;

} // namespace shx::fuzz

// A broken promise: reported with its place, then abort() so that libFuzzer
// keeps the input.
#define SHX_FUZZ_CHECK(condition)                                                                  \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
