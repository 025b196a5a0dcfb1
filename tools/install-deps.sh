#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need.
# Quiet and quick when everything is already there; otherwise a line per stage,
# counts while packages are downloaded, unpacked and set up, and apt's own
# messages when it fails.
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

# One query for all: dpkg-query takes a good part of a second per call on a busy machine.
declare -A installed=()
while read -r name status; do
    if [ "$status" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

say() { echo "install-deps: $*"; }
say "missing: ${missing[*]}"

# sudo drops the caller's environment, so the setting goes on its command line.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -q -o Dpkg::Use-Pty=0)
if [ "$(id -u)" -ne 0 ]; then
    apt=(sudo "${apt[@]}")
    sudo -v # asks for the password now, before progress lines could run over its prompt
fi
log=$(mktemp)
ticker=
trap 'stop_ticker; rm -f "$log"' EXIT
started=$SECONDS

# Steps that print nothing of their own (the package lists, apt's planning) get a line
# every 10 s from a background ticker, so a slow one never looks stuck.
start_ticker() {
    local what=$1 begun=$SECONDS pause=
    (
        trap 'kill "$pause" 2>/dev/null; exit 0' TERM
        while :; do
            sleep 10 &
            pause=$!
            wait "$pause"
            kill -0 $$ 2>/dev/null || exit 0 # the script is gone without stopping it
            say "  still $what ($((SECONDS - begun)) s)"
        done
    ) &
    ticker=$!
}
stop_ticker() {
    [ -n "$ticker" ] || return 0
    kill "$ticker" 2>/dev/null || true
    wait "$ticker" 2>/dev/null || true
    ticker=
}

failed() {
    stop_ticker
    tail -n 30 "$log" >&2
    say "failed; apt's messages are above" >&2
    exit 1
}

# Reads apt's output and counts the packages through each stage (downloaded, unpacked,
# set up) out of the given total (0 when apt could not say): a line for every tenth of a
# stage, and one at least every 10 s while its count moves, so a long download or unpack
# is never silent.
progress() {
    local total=$1 of="" line stage n step
    [ "$total" -gt 0 ] && of=" of $total"
    local -A count=() shown=()
    local last=$SECONDS
    while IFS= read -r line; do
        case $line in
            Get:*) stage=downloaded ;;
            "Unpacking "*) stage=unpacked ;;
            "Setting up "*) stage="set up" ;;
            *) continue ;;
        esac
        n=$((${count[$stage]:-0} + 1))
        count[$stage]=$n
        step=$((n * 10 / (total > n ? total : n)))
        if ((step > ${shown[$stage]:-0} || SECONDS - last >= 10)); then
            shown[$stage]=$step
            last=$SECONDS
            say "  $n$of $stage"
        fi
    done
}

say "updating the package lists"
start_ticker "updating the package lists"
"${apt[@]}" update >"$log" 2>&1 || failed
stop_ticker

say "working out what to download"
start_ticker "working out what to download"
total=$(apt-get -s install --no-install-recommends "${missing[@]}" 2>/dev/null | grep -c '^Inst ' || true)
# Packages already in apt's cache are not downloaded again.
fetch=$(apt-get -qq --print-uris install --no-install-recommends "${missing[@]}" 2>/dev/null |
    grep -c "^'" || true)
stop_ticker
if [ "$fetch" -gt 0 ]; then
    say "downloading $fetch packages (the missing ones and what they need)"
    "${apt[@]}" install -y --no-install-recommends --download-only "${missing[@]}" 2>&1 |
        tee "$log" | progress "$fetch" || failed
fi

say "unpacking and setting up $total packages"
"${apt[@]}" install -y --no-install-recommends "${missing[@]}" 2>&1 |
    tee "$log" | progress "$total" || failed

say "done in $((SECONDS - started)) s"
