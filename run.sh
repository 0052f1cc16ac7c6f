#!/usr/bin/env bash
# Sets everything up and starts Pictavo from its program folder dist/.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
if [ ! -x "$root/dist/Pictavo" ] || [ ! -f "$root/dist/PICTAVO.GDB" ] || [ "$root/build/Pictavo" -nt "$root/dist/Pictavo" ]; then
  "$root/scripts/install.sh" "$root/dist" "$@"
fi
exec "$root/dist/Pictavo"
