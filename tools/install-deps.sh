#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need.
# Quiet and quick when everything is already there; otherwise a line per stage,
# a count while packages are set up, and apt's own messages when it fails.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
    libstb-dev libfreetype-dev libfontconfig-dev zlib1g-dev lib3ds-dev libx11-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libassimp-dev # only the .x load benchmark compares against it; the library never links it
    clang libclang-rt-dev # the fuzz targets: libFuzzer and the sanitizers' runtimes
    xvfb xauth fonts-wine fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# sudo drops the caller's environment, so the setting goes on its command line.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -q -o Dpkg::Use-Pty=0)
[ "$(id -u)" -ne 0 ] && apt=(sudo "${apt[@]}")
log=$(mktemp)
trap 'rm -f "$log"' EXIT
started=$SECONDS

say() { echo "install-deps: $*"; }
failed() {
    tail -n 30 "$log" >&2
    say "failed; apt's messages are above" >&2
    exit 1
}

say "missing: ${missing[*]}"
say "updating the package lists"
"${apt[@]}" update >"$log" 2>&1 || failed

total=$(apt-get -s install --no-install-recommends "${missing[@]}" 2>/dev/null | grep -c '^Inst ' || true)
say "downloading $total packages (the missing ones and what they need)"
"${apt[@]}" install -y --no-install-recommends --download-only "${missing[@]}" >"$log" 2>&1 || failed

say "unpacking and setting up $total packages"
# One line for every tenth of the packages set up, from apt's own "Setting up" lines.
"${apt[@]}" install -y --no-install-recommends "${missing[@]}" 2>&1 | tee "$log" |
    awk -v total="$total" '
        /^Setting up / && total > 0 {
            done++
            step = int(done * 10 / total)
            if (step > shown) { shown = step; printf "install-deps:   %d of %d set up\n", done, total; fflush() }
        }' || failed

say "done in $((SECONDS - started)) s"
