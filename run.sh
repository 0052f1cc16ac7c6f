#!/usr/bin/env bash
# Sets everything up and starts Pictavo from its program folder dist/.
# The first run installs (Provisioner asks for a skin and builds the
# catalogue); later runs refresh the programs and assets and keep the catalogue.
# ./run.sh --french (or --english) installs over the folder in that language:
# the catalogue is migrated and kept, and the programs speak the new language.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
if [ $# -gt 0 ] || [ ! -f "$root/dist/PICTAVO.GDB" ] || [ -f "$root/dist/install.log" ]; then
  "$root/scripts/install.sh" "$root/dist" "$@"
else
  cmake --install "$root/build" --prefix "$root/dist" > /dev/null
fi
exec "$root/dist/Pictavo"
