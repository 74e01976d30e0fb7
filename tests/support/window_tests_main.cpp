// The windows' tests run in one application object, offscreen unless told
// otherwise; a case that hangs is named and ends the process (case_watchdog.h).
#include "case_watchdog.h"
#include "platform/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    shx::testing::WatchEachCase();
    shx::TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
