#!/usr/bin/env bash
# A window test process whose case hangs ends within the case time limit,
# naming the case, and fails:
#     check_case_watchdog.sh PROBE
set -uo pipefail
probe=$1
output=$(SHX_CASE_TIME_LIMIT=1 QT_QPA_PLATFORM=offscreen timeout 60 "$probe" --gtest_brief=1 2>&1)
status=$?
fail() {
  echo "FAILED: $*" >&2
  echo "--- output:" >&2
  echo "$output" >&2
  exit 1
}
[ "$status" -ne 124 ] || fail "the hung case was not ended by the watchdog"
[ "$status" -ne 0 ] || fail "the process succeeded"
grep -qF '[  HUNG IN ] UnansweredDialog.WaitsForAnAnswer' <<<"$output" ||
  fail "the hung case is not named"
echo "ok: the hung case was named and the process ended with status $status"
