// Records the largest single allocation made through operator new, so a test
// can show that input was refused before room was made for it.
#pragma once

#include <cstddef>

namespace shx::fixtures {

void ResetLargestAllocation();
std::size_t LargestAllocation();

} // namespace shx::fixtures
