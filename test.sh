#!/usr/bin/env bash
# Sets everything up, builds and runs every test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
# The embedded engine's lock files live in /tmp/firebird by default; a test
# program killed mid-run can leave a lock there that stalls the next run, so
# every run keeps its locks in a folder of its own.
export FIREBIRD_LOCK="${FIREBIRD_LOCK:-$(mktemp -d)}"
cd "$root/build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
