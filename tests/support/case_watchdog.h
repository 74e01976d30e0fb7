// Ends a test process whose case has run far too long, naming the case: a
// window test that waits on a modal dialog nobody answers would otherwise
// wait for ctest's limit of the whole process and be reported without a name.
#pragma once

namespace shx::testing {

// From now on, a case still running after SHX_CASE_TIME_LIMIT seconds (60
// unless set; longer in the sanitized build, which runs slower) has its full
// name printed ("[  HUNG IN ] Suite.Case") and the process aborted.
void WatchEachCase();

} // namespace shx::testing
