#!/usr/bin/env bash
# Runs every bench program of a build folder (configured with
# -DPV_BUILD_BENCH=ON and built; this script builds nothing) and prints each
# figure beside its floor or peer and its goal, the load of the machine
# before each bench, and at the end every goal missed. Exits 1 when a bench
# missed a goal or failed, 0 when every goal was met.
#
#   bench/run_all.sh BUILD_DIR [BENCH...]      (default: every bench)
#
# The build folder may lie anywhere: the benches find the source tree it was
# configured from. The benches that launch the installed program
# (startup_bench, handover_bench, quit_bench) get an installation made from the build
# folder by scripts/install.sh into a temporary folder. Each bench runs in a
# private environment (its own runtime, configuration and lock folders) on
# the offscreen platform unless QT_QPA_PLATFORM says otherwise; its whole
# output is kept in $PV_BENCH_LOGS (a temporary folder unless given).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [BENCH...]" >&2; exit 2; }
build="$(cd "$1" && pwd)" || exit 2
shift
[ -d "$build/bench" ] || { echo "$build has no bench folder: configure it with -DPV_BUILD_BENCH=ON" >&2; exit 2; }

if [ $# -gt 0 ]; then
  benches=("$@")
else
  benches=()
  for p in "$build"/bench/*_bench; do [ -x "$p" ] && benches+=("$(basename "$p")"); done
fi
[ ${#benches[@]} -gt 0 ] || { echo "no bench program in $build/bench" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/pv-benches.XXXXXX")"
logs="${PV_BENCH_LOGS:-$work/logs}"
mkdir -p "$logs"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" FIREBIRD_LOCK="$work/firebird"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$FIREBIRD_LOCK"
chmod 700 "$XDG_RUNTIME_DIR"

# The installation the launching benches start, made once when one of them runs.
install="$work/install"
install_failed=""
for b in "${benches[@]}"; do
  case "$b" in
    startup_bench | handover_bench | quit_bench)
      if ! PV_BUILD_DIR="$build" "$here/../scripts/install.sh" "$install" > "$logs/install.log" 2>&1; then
        install_failed="see $logs/install.log"
      fi
      break ;;
  esac
done

failed=()
missed=()
for b in "${benches[@]}"; do
  program="$build/bench/$b"
  [ -x "$program" ] || { echo "no bench $b" >&2; failed+=("$b (missing)"); continue; }
  args=()
  case "$b" in
    startup_bench | handover_bench | quit_bench)
      [ -z "$install_failed" ] || { failed+=("$b (the installation failed, $install_failed)"); continue; }
      args=("$install") ;;
  esac
  echo "==== $b   (load $(cut -d' ' -f1-3 /proc/loadavg), $(date '+%H:%M:%S'))"
  "$program" "${args[@]}" 2> "$logs/$b.err" | tee "$logs/$b.log"
  status=${PIPESTATUS[0]}
  case $status in
    0) ;;
    1) missed+=("$b") ;;
    *) failed+=("$b (exit $status, see $logs/$b.err)") ;;
  esac
done

echo "==== summary   (load $(cut -d' ' -f1-3 /proc/loadavg)); logs in $logs"
for b in "${missed[@]}"; do
  echo "  $b missed:"
  grep -E 'MISSED$' "$logs/$b.log" | sed 's/^ */    /'
done
for f in "${failed[@]}"; do echo "  FAILED: $f"; done
if [ ${#missed[@]} -eq 0 ] && [ ${#failed[@]} -eq 0 ]; then
  echo "every goal of every bench met"
  exit 0
fi
exit 1
