#!/usr/bin/env bash
# Sets everything up and starts Pictavo from its program folder dist/.
# The first run installs (Provisioner asks for a skin and builds the
# catalogue); later runs refresh the programs and assets and keep the catalogue.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
if [ ! -f "$root/dist/PICTAVO.GDB" ] || [ -f "$root/dist/install.log" ]; then
  "$root/scripts/install.sh" "$root/dist" "$@"
else
  cmake --install "$root/build" --prefix "$root/dist" > /dev/null
fi
exec "$root/dist/Pictavo"
