#!/usr/bin/env bash
# Cases of scripts/run that end before anything is built:
#     run_script_test.sh CHECKOUT CASE
set -uo pipefail
checkout=$1
case_name=$2
run="$checkout/scripts/run"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/games/sv" "$work/other"

fail() {
  echo "FAILED: $*" >&2
  echo "--- stdout:" >&2
  cat "$work/out" >&2
  echo "--- stderr:" >&2
  cat "$work/err" >&2
  exit 1
}

# Runs scripts/run from folder with args, without any graphical session.
run_in() {
  local folder=$1
  shift
  (cd "$folder" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$run" "$@") \
    >"$work/out" 2>"$work/err"
  status=$?
}

expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"; }
expect_err() { grep -qF -- "$1" "$work/err" || fail "stderr lacks: $1"; }
expect_out() { grep -qF -- "$1" "$work/out" || fail "stdout lacks: $1"; }

case "$case_name" in
  RelativeFolderCountsFromTheCallersFolder)
    run_in "$work/games" sv
    expect_status 1
    expect_err "no graphical session"
    expect_err "xvfb-run -a scripts/run $work/games/sv"
    ;;
  DotIsTheCallersFolder)
    run_in "$work/games/sv" .
    expect_status 1
    expect_err "xvfb-run -a scripts/run $work/games/sv"
    ;;
  MissingFolderIsNamedAsGiven)
    run_in "$work/other" sv
    expect_status 2
    expect_err "scripts/run: no such folder: sv"
    ;;
  HelpPrintsTheUsage)
    run_in "$work/games" --help
    expect_status 0
    expect_out "usage: scripts/run [GAME_FOLDER]"
    [ ! -s "$work/err" ] || fail "help wrote to stderr"
    ;;
  UnknownOptionIsRefused)
    run_in "$work/games" --verbose
    expect_status 2
    expect_err "unknown option: --verbose"
    ;;
  WithoutAGraphicalSessionNothingIsBuilt)
    export SHX_BUILD_DIR="$work/build"
    run_in "$work/games" sv
    expect_status 1
    [ ! -e "$work/build" ] || fail "a build was started"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "passed: $case_name"
