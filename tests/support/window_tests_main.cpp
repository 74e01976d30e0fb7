// The windows' tests run in one application object, offscreen unless told otherwise.
#include "platform/application.h"

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SHX_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SHX_ADDRESS_SANITIZER 1
#endif

#ifdef SHX_ADDRESS_SANITIZER
// Qt is built without frame pointers, so the fast unwinder loses the stack of
// an allocation at Qt's first frame, and the leak suppressions for Qt's own
// allocations (scripts/lsan.supp) could not see whose they are. The window
// tests take the slower, complete unwinder; ASAN_OPTIONS still overrides this.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    shx::TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
