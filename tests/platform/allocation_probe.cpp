#include "allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> largest{0};
std::atomic<std::size_t> untilFailure{0}; // 0: no failure armed
std::atomic<bool> failed{false};
} // namespace

namespace shx::fixtures {

void ResetLargestAllocation() {
    largest = 0;
}

std::size_t LargestAllocation() {
    return largest;
}

FailingAllocation::FailingAllocation(std::size_t n) {
    failed = false;
    untilFailure = n;
}

FailingAllocation::~FailingAllocation() {
    untilFailure = 0;
}

bool FailingAllocation::Failed() const {
    return failed;
}

} // namespace shx::fixtures

// The replacements live alone in this file so that no caller sees them inlined.
void* operator new(std::size_t size) {
    std::size_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
    std::size_t left = untilFailure.load();
    while (left > 0 && !untilFailure.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1) {
        failed = true;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

// The library's temporary buffers (std::stable_sort's among them) come from
// the nothrow form: it is watched too, and its blocks go back through free
// like every other.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
