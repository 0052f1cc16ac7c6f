#!/usr/bin/env bash
# The installer: lays out the program folder DIR, writes the machine key
# (InstallLanguage, InstallPath), leaves install.log as the failure marker and
# runs Provisioner, which builds or migrates the catalogue and removes the
# marker when it succeeds. Running it again over a folder is an upgrade.
# Usage: scripts/install.sh DIR [--french|--english]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 DIR [--french|--english]" >&2; exit 2; }
dir="$1"; shift
lang=ENGLISH
for a in "$@"; do
  case "$a" in
    --french) lang=FRENCH ;;
    --english) lang=ENGLISH ;;
    *) echo "unknown option $a" >&2; exit 2 ;;
  esac
done
build="${PV_BUILD_DIR:-$root/build}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"

# The marker stays until Provisioner has finished its work.
echo "Installation started $(date '+%Y-%m-%d %H:%M:%S')" > "$dir/install.log"

cmake --install "$build" --prefix "$dir" > /dev/null

# The empty database that Provisioner fills.
if [ -x "$build/pvmkdb" ]; then
  rm -f "$dir/DATINSTALL.GDB"
  "$build/pvmkdb" "$dir/DATINSTALL.GDB"
fi

# The machine key, through the same files the programs read.
reg="${PICTAVO_MACHINE_REGISTRY:-${XDG_CONFIG_HOME:-$HOME/.config}/pictavo/machine.ini}"
mkdir -p "$(dirname "$reg")"
tmp="$(mktemp)"
if [ -f "$reg" ]; then
  # Keep every other key of the file; drop every section of this one (a
  # file written before may hold it more than once), whatever the line ends
  # and the letter case.
  awk '{ line = $0; sub(/\r$/, "", line); gsub(/^[ \t]+|[ \t]+$/, "", line) }
       line ~ /^\[/ { skip = (tolower(line) == "[software\\pictavo]") }
       !skip { print }' "$reg" > "$tmp"
fi
printf '[Software\\Pictavo]\r\nInstallLanguage=%s\r\nInstallPath=%s/\r\n' "$lang" "$dir" >> "$tmp"
mv "$tmp" "$reg"

# Provisioner works in the folder it is given, whatever the caller's environment names.
if PICTAVO_HOME="$dir" "$dir/Provisioner" /PICTAVO "/$lang"; then
  echo "Pictavo is installed in $dir"
else
  echo "Provisioner could not finish; see $dir/migration.log" >&2
  exit 1
fi
