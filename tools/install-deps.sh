#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need.
# Quiet and quick when everything is already there; otherwise a line per stage,
# counts while packages are downloaded, unpacked and set up, a line at least every
# INSTALL_DEPS_INTERVAL seconds (10 unless set) while a step says nothing, and
# apt's own messages when it fails.
set -euo pipefail

interval=${INSTALL_DEPS_INTERVAL:-10}
[[ $interval =~ ^[1-9][0-9]*$ ]] || interval=10
# Waits between lines end a quarter of a second early, time enough to print on a busy machine.
wait_us=$((interval * 1000000 - 250000))
printf -v wait_seconds '%d.%06d' $((wait_us / 1000000)) $((wait_us % 1000000))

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

# The command that runs this script as root with root's password, for a user whom sudo does
# not let in.
as_root() {
    local self
    self=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
    printf 'su -c %q' "$(printf '%q' "$self")"
}

# Asks for the password now if sudo needs one, before progress lines could run over its
# prompt: before each step that runs apt, as a step before may have outlasted sudo's memory
# of the password (15 minutes unless set otherwise). Only when it needs one: sudo -v asks
# even a user whose own entry needs no password as soon as any other entry that applies (a
# group's) does.
become_root() {
    [ "$(id -u)" -ne 0 ] || return 0
    if ! command -v sudo >/dev/null; then
        say "installing needs root, and sudo is not installed: run $(as_root) with root's password, then this command again" >&2
        exit 1
    fi
    sudo -n true 2>/dev/null && return
    sudo -v && return
    say "sudo did not let you install (its message is above): where it needs your password, run this command in a terminal; where it refuses you, run $(as_root) with root's password; then this command again" >&2
    exit 1
}

# sudo drops the caller's environment, so the setting goes on its command line.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -q -o Dpkg::Use-Pty=0)
[ "$(id -u)" -eq 0 ] || apt=(sudo "${apt[@]}")
log=$(mktemp)
ticker=
trap 'stop_ticker; rm -f "$log"' EXIT
started=$SECONDS

# Times are microseconds of the wall clock (the digits of EPOCHREALTIME, whatever the locale's
# decimal mark); this gives the whole seconds since one.
now() { echo "${EPOCHREALTIME//[!0-9]/}"; }
seconds_since() { echo $((($(now) - $1 + 500000) / 1000000)); }

# Steps that print nothing of their own (the package lists, apt's planning) get a line
# at least every interval from a background ticker, so a slow one never looks stuck.
start_ticker() {
    local what=$1 begun pause=
    begun=$(now)
    (
        trap 'kill "$pause" 2>/dev/null; exit 0' TERM
        while :; do
            sleep "$wait_seconds" &
            pause=$!
            wait "$pause"
            kill -0 $$ 2>/dev/null || exit 0 # the script is gone without stopping it
            say "  still $what ($(seconds_since "$begun") s)"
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
# stage, and one before an interval passes without a line, also while apt spends long
# on one large package and writes nothing.
progress() {
    local total=$1 activity=$2 of="" line partial="" latest="" left wait_for
    [ "$total" -gt 0 ] && of=" of $total"
    local -A counted=() shown=()
    local begun last
    begun=$(now)
    last=$begun
    while :; do
        left=$((last + wait_us - ${EPOCHREALTIME//[!0-9]/})) # now, without a subshell per line
        ((left > 1000)) || left=1000
        printf -v wait_for '%d.%06d' $((left / 1000000)) $((left % 1000000))
        if IFS= read -r -t "$wait_for" line; then
            count_stage "$partial$line"
            partial=""
        elif (($? > 128)); then
            partial+=$line # the start of a line that came before the wait ended
            last=$(now)
            say "  still $activity (${latest:+$latest so far, }$(seconds_since "$begun") s)"
        else
            count_stage "$partial$line" # a last line without its line end, if any
            break
        fi
    done
}
# One line of apt's output, for progress (whose variables it shares).
count_stage() {
    local stage n step
    case $1 in
        Get:*) stage=downloaded ;;
        "Unpacking "*) stage=unpacked ;;
        "Setting up "*) stage="set up" ;;
        *) return 0 ;;
    esac
    n=$((${counted[$stage]:-0} + 1))
    counted[$stage]=$n
    latest="$n$of $stage"
    step=$((n * 10 / (total > n ? total : n)))
    if ((step > ${shown[$stage]:-0})); then
        shown[$stage]=$step
        last=$(now)
        say "  $latest"
    fi
}

become_root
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
    become_root
    say "downloading $fetch packages (the missing ones and what they need)"
    "${apt[@]}" install -y --no-install-recommends --download-only "${missing[@]}" 2>&1 |
        tee "$log" | progress "$fetch" downloading || failed
fi

become_root
say "unpacking and setting up $total packages"
"${apt[@]}" install -y --no-install-recommends "${missing[@]}" 2>&1 |
    tee "$log" | progress "$total" "unpacking and setting up" || failed

say "done in $((SECONDS - started)) s"
