#!/usr/bin/env bash
# Installs the Debian packages Tessalor needs to build, run and test.
# The one list of system packages lives here; both set-up commands call this script.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config dpkg-dev file
  qt6-base-dev qt6-svg-dev qt6-websockets-dev qt6-qpa-plugins libgl-dev
  qcoro-qt6-dev nlohmann-json3-dev qtkeychain-qt6-dev
  fonts-material-design-icons-iconfont fonts-noto-color-emoji fonts-dejavu-core
  libbenchmark-dev
  libsodium-dev libqt6sql6-sqlite libqt6sql6-psql
  clang libclang-rt-14-dev
  libhttp-parser-dev libtomlplusplus-dev libsystemd-dev libssl-dev openssl
  qt6-multimedia-dev libsdl2-dev
  qt6-l10n-tools qt6-tools-dev qt6-tools-dev-tools
  desktop-file-utils appstream python3-prometheus-client postgresql
  xvfb xauth xdotool imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
