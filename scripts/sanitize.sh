#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer in
# its own folder (build-asan/, or $PV_ASAN_BUILD_DIR) and runs every suite
# under them, one suite after the other. Any report fails the run: the process
# that made it stops. Address and leak reports (the test programs' and the
# programs they start) are kept in build-asan/sanitize/report.<program>.<pid>;
# undefined-behaviour reports go to the test's output, in its suite's log
# (build-asan/sanitize/<suite>.log). The suppression files in scripts/sanitize/
# name only libraries the project does not build.
# Not part of CI: an instrumented build of everything takes a while.
#   scripts/sanitize.sh                 build and run every suite
#   scripts/sanitize.sh -R Quit         build and run the tests matching a pattern
#   PV_ASAN_JOBS=3 scripts/sanitize.sh  compile and test jobs (default 3)
# The last line says whether the run is clean; the exit status is 0 only then.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PV_ASAN_BUILD_DIR:-$root/build-asan}"
jobs="${PV_ASAN_JOBS:-3}"
supp="$root/scripts/sanitize"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
started=$(date +%s)
# The instrumented programs run several times slower than the normal build's:
# a test gets four times the time CI gives it, and so does every time limit
# a test sets itself (PV_TEST_TIME_SCALE, below).
PV_BUILD_DIR="$build" PV_BUILD_JOBS="$jobs" "$root/scripts/build.sh" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DPV_TEST_TIMEOUT=1200

logs="$build/sanitize"
rm -rf "$logs"
mkdir -p "$logs"
# The programs the tests start inherit these, so a report in a child process
# is kept too. Every kind of report ends the process that made it. This
# compiler's undefined-behaviour runtime ignores log_path and writes to the
# output: a report in a program whose output a test does not show fails that
# test through the program's exit status.
report="print_stacktrace=1:halt_on_error=1"
# intercept_tls_get_addr=0: this compiler's runtime takes some blocks of
# thread-local storage for an old C library's layout and the leak check then
# dies reading them ("Tracer caught signal 11"), in any test, on exit.
export ASAN_OPTIONS="$report:log_path=$logs/report:log_exe_name=1:detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:intercept_tls_get_addr=0:suppressions=$supp/asan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="$report:suppressions=$supp/ubsan.supp"
export QT_QPA_PLATFORM=offscreen
export PV_TEST_TIME_SCALE=4
# A lock folder of this run's own: locks left by a killed run stall the next.
export FIREBIRD_LOCK="${FIREBIRD_LOCK:-$(mktemp -d)}"
cd "$build"

suites=$(ctest --print-labels | sed -n 's/^ *\(test_[A-Za-z0-9_]*\)$/\1/p')
failed=()
total=0
for suite in $suites; do
  echo "== $suite"
  # A pattern may leave a suite without a test; the run as a whole may not.
  ctest -L "^$suite\$" -j "$jobs" --no-tests=ignore --output-on-failure --output-log "$logs/$suite.log" "$@" ||
    failed+=("$suite")
  ran=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$logs/$suite.log" 2>/dev/null | tail -n 1 || true)
  total=$((total + ${ran:-0}))
done

reports=("$logs"/report.*)
[ -e "${reports[0]}" ] || reports=()
for r in "${reports[@]}"; do
  echo "== sanitizer report $r"
  cat "$r"
done
# The reports written to the tests' output (undefined behaviour; the others
# when a test forwards a child's output).
found=$(cat "$logs"/*.log | grep -c -e "runtime error:" -e "ERROR: AddressSanitizer" -e "ERROR: LeakSanitizer" || true)
found=$((found + ${#reports[@]}))
took=$(( $(date +%s) - started ))
took="$((took / 60))m$((took % 60))s"
if [ "$total" -eq 0 ]; then
  echo "sanitize: FAILED: no test ran${*:+ for $*} ($took; logs in $logs)"
  exit 1
fi
if [ "${#failed[@]}" -eq 0 ] && [ "$found" -eq 0 ]; then
  echo "sanitize: clean: $total tests in $(echo $suites | wc -w) suites passed, no sanitizer report ($took; logs in $logs)"
  exit 0
fi
echo "sanitize: FAILED: ${#failed[@]} suite(s) with failures (${failed[*]:-none}), $found sanitizer report(s) ($took; logs in $logs)"
exit 1
