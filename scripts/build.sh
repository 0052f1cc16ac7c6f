#!/usr/bin/env bash
# Configures and builds the project in build/ (Ninja, ccache). Extra arguments go to
# CMake when it configures (an existing folder is configured again with them).
# PV_BUILD_DIR names another build folder, PV_BUILD_JOBS
# the number of compile jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# The precompiled header is cacheable only with these (ccache's manual, section
# "Precompiled headers"); -fpch-preprocess comes from the project's flags.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
build="${PV_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@"
elif [ "$#" -gt 0 ]; then
  cmake -S "$root" -B "$build" "$@"
fi
cmake --build "$build" -j "${PV_BUILD_JOBS:-$(nproc)}"
