#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer in
# its own folder (build-asan/, or $PV_ASAN_BUILD_DIR) and runs every suite
# under them. Any report fails the test that caused it. The suppression files
# in scripts/sanitize/ name only libraries the project does not build.
# Not part of CI: an instrumented build of everything takes a while.
#   scripts/sanitize.sh                 build and run every suite
#   scripts/sanitize.sh -R Quit         build and run the tests matching a pattern
#   PV_ASAN_JOBS=3 scripts/sanitize.sh  compile and test jobs (default 3)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PV_ASAN_BUILD_DIR:-$root/build-asan}"
jobs="${PV_ASAN_JOBS:-3}"
supp="$root/scripts/sanitize"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
PV_BUILD_DIR="$build" PV_BUILD_JOBS="$jobs" "$root/scripts/build.sh" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"

# The programs the tests start inherit these, so a report in a child process
# fails its test too.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=0:suppressions=$supp/asan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
export QT_QPA_PLATFORM=offscreen
# A lock folder of this run's own: locks left by a killed run stall the next.
export FIREBIRD_LOCK="${FIREBIRD_LOCK:-$(mktemp -d)}"
cd "$build"
ctest -j "$jobs" --timeout 1200 --output-on-failure "$@"
