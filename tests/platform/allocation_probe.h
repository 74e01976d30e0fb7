// Watches operator new in the core tests: the largest single allocation, and
// an allocation made to fail on purpose, so a test can show what a failure
// at that point leaves behind.
#pragma once

#include <cstddef>

namespace shx::fixtures {

void ResetLargestAllocation();
std::size_t LargestAllocation();

// While alive, the n-th allocation from now (counting from 1) raises
// std::bad_alloc; 0 fails none. Failed() tells whether it came.
class FailingAllocation {
public:
    explicit FailingAllocation(std::size_t n);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
    bool Failed() const;
};

} // namespace shx::fixtures
