#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need.
# Quiet and quick when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
    libstb-dev libfreetype-dev libfontconfig-dev zlib1g-dev lib3ds-dev libx11-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libassimp-dev # only the .x load benchmark compares against it; the library never links it
    xvfb xauth fonts-wine fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
