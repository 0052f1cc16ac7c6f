#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Pictavo needs.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  libjpeg62-turbo-dev libjpeg-turbo-progs
  firebird3.0-server-core firebird3.0-utils libfbclient2 firebird-dev
  libzip-dev zip unzip
  libcurl4-openssl-dev
  libsane-dev sane-utils libsane1
  xorriso libimage-exiftool-perl
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core gnome-icon-theme qt6-translations-l10n
  xvfb xauth x11-utils imagemagick openbox xdotool
  poppler-utils
  qtkeychain-qt6-dev openssl
  libjemalloc-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
