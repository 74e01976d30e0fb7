// Marks for ThreadSanitizer where an object passes from one thread to another
// through a library that orders the two with locks of its own that the
// sanitizer cannot see: Qt's thread pool, whose library is not built with
// it. Without them, the receiving thread's first use of the object is
// reported as a race with the writes that prepared it. Outside the
// sanitizer's build they compile to nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define SHX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SHX_THREAD_SANITIZER 1
#endif
#endif

#ifdef SHX_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace shx {

// On the handing thread, once the object is complete and before it is handed over.
inline void MarkHandOver([[maybe_unused]] const void* object) {
#ifdef SHX_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(object));
#endif
}

// On the receiving thread, before its first use of the object.
inline void MarkTakeOver([[maybe_unused]] const void* object) {
#ifdef SHX_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(object));
#endif
}

} // namespace shx
