#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need.
# Quiet and quick when everything is already there; otherwise a line per stage,
# counts while packages are downloaded, unpacked and set up, a line at least every
# INSTALL_DEPS_INTERVAL seconds (10 unless set) while a step runs, and apt's own
# messages when it fails.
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
refused() {
    say "sudo did not let you install (its message is above): where it needs your password, run this command in a terminal; where it refuses you, run $(as_root) with root's password; then this command again" >&2
    exit 1
}

# How the next step runs apt-get as root (apt), which of the ways below that is (how), and
# whether sudo will ask for a password before apt-get starts (asks), so that no line of ours
# comes while its prompt waits. Chosen again before each step, as a step may outlast sudo's
# memory of the password. debconf must not ask anything: nobody would see its questions. The
# environment says so where sudo lets the caller set it (an entry for all commands does); an
# entry for apt-get alone lets no variable through but TERM (env_refused once sudo said so),
# and on a dumb terminal and with no input debconf can neither draw a question nor read an
# answer.
apt=() how="" asks="" env_refused=""
choose_apt() {
    asks=""
    if [ "$(id -u)" -eq 0 ]; then
        how=root apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
        return
    fi
    if ! command -v sudo >/dev/null; then
        say "installing needs root, and sudo is not installed: run $(as_root) with root's password, then this command again" >&2
        exit 1
    fi
    if [ -z "$env_refused" ] && sudo -n DEBIAN_FRONTEND=noninteractive apt-get --version >/dev/null 2>&1; then
        how=sudo
    elif sudo -n apt-get --version >/dev/null 2>&1; then
        how=sudo-apt-get
    else
        # sudo would ask for the password before it says that it does not let the user in.
        local said
        said=$(LC_ALL=C sudo -n -v 2>&1) || true
        if [[ $said == *"may not run sudo"* ]]; then
            echo "$said" >&2
            refused
        fi
        asks=1 how=sudo
        [ -z "$env_refused" ] || how=sudo-apt-get
    fi
    case $how in
        sudo) apt=(sudo DEBIAN_FRONTEND=noninteractive apt-get) ;;
        sudo-apt-get) apt=(env TERM=dumb sudo apt-get) ;;
    esac
}

# apt-get gets no input: given the terminal, Debian's sudo (use_pty) puts it into raw mode while
# apt-get runs dpkg, and our lines step down the screen. Without input, dpkg keeps a changed
# configuration file as it is instead of asking. The status lines of apt (downloads) and of
# dpkg (packages) come with the output; they read the same in every language.
apt_options=(-q -o Dpkg::Use-Pty=0 -o APT::Status-Fd=2 -o Dpkg::Options::=--status-fd=1
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold)
log=$(mktemp)
ticker=
trap 'stop_ticker; rm -f "$log"' EXIT
started=$SECONDS

# Times are microseconds of the wall clock (the digits of EPOCHREALTIME, whatever the locale's
# decimal mark); this gives the whole seconds since one.
now() { echo "${EPOCHREALTIME//[!0-9]/}"; }
seconds_since() { echo $((($(now) - $1 + 500000) / 1000000)); }

# A step that prints nothing of its own (apt's planning) gets a line at least every interval
# from a background ticker, so a slow one never looks stuck.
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
    tail -n 30 "$log" >&2
    say "failed; apt's messages are above" >&2
    exit 1
}

# Runs apt-get as root with the given arguments, its output read by follow (the activity it
# starts with); where sudo refuses the environment (after asking for the password, where it
# asks), once more without it.
apt_step() {
    local activity=$1 status
    shift
    while :; do
        status=0
        "${apt[@]}" "${apt_options[@]}" "$@" </dev/null 2>&1 | follow "$activity" || status=${PIPESTATUS[0]}
        ((status != 0)) || return 0
        # apt-get ends with 100 when it fails; 1 is sudo's refusal, which names the variable in
        # any language where the environment is what it refuses.
        if ((status != 1)) || [ "$how" = root ]; then failed; fi
        if [ "$how" = sudo ] && grep -q DEBIAN_FRONTEND "$log"; then
            env_refused=1
            choose_apt
            continue
        fi
        cat "$log" >&2
        refused
    done
}

# Reads one step's output: keeps apt's and dpkg's own lines in the log, counts the packages
# through each stage (downloaded, unpacked, set up) out of the planned ones, and says how far
# they are when that passes another tenth, and at least once an interval, also while apt writes
# only its status lines. Where sudo may ask for a password first, it says nothing until apt's
# first line, and counts the seconds from there.
follow() {
    local activity=$1 line partial="" latest="" begun="" due="" left wait_for got
    local -A counted=() shown=() state=()
    : >"$log"
    [ -n "$asks" ] || start_clock
    while :; do
        if [ -n "$due" ]; then
            left=$((due - ${EPOCHREALTIME//[!0-9]/})) # now, without a subshell per line
            ((left > 1000)) || left=1000
            printf -v wait_for '%d.%06d' $((left / 1000000)) $((left % 1000000))
            IFS= read -r -t "$wait_for" line && got=0 || got=$?
        else
            IFS= read -r line && got=0 || got=$?
        fi
        if ((got == 0)); then
            take "$partial$line"
            partial=""
        elif ((got > 128)); then
            partial+=$line # the start of a line that came before the wait ended
        else
            [ -z "$partial$line" ] || take "$partial$line" # a last line without its line end
            return 0
        fi
        [ -n "$begun" ] || start_clock
        if ((${EPOCHREALTIME//[!0-9]/} >= due)); then
            say "  still $activity (${latest:+$latest so far, }$(seconds_since "$begun") s)"
            due=$(($(now) + wait_us))
        fi
    done
}
start_clock() {
    begun=$(now)
    due=$((begun + wait_us))
}
# One line of a step's output, for follow (whose variables it shares).
take() {
    local line=$1 item percent name status
    case $line in
        dlstatus:*)
            [ "$activity" = downloading ] || return 0
            # apt numbers the file it is fetching: the ones before it have arrived, and all of
            # them at 100 % of the data.
            IFS=: read -r _ item percent _ <<<"$line"
            percent=${percent%%.*}
            ((percent < 100)) && item=$((item - 1))
            count downloaded $((item < fetch ? item : fetch)) "$fetch"
            latest+=", $percent % of the data"
            ((item < fetch)) || all_arrived
            ;;
        "status: "*)
            line=${line#status: }
            status=${line##*: }
            name=${line%: *}
            name=${name%%:*}
            [ -n "${planned[$name]:-}" ] || return 0
            [ "$activity" != downloading ] || all_arrived # dpkg has begun
            case ${state[$name]:-}:$status in
                :half-installed) state[$name]=started ;;
                started:unpacked)
                    state[$name]=unpacked
                    count unpacked $((${counted[unpacked]:-0} + 1)) "$total"
                    ;;
                unpacked:installed)
                    state[$name]=set-up
                    count "set up" $((${counted["set up"]:-0} + 1)) "$total"
                    ;;
            esac
            ;;
        pmstatus:* | "processing: "*) ;;
        *) printf '%s\n' "$line" >>"$log" ;;
    esac
}
all_arrived() {
    count downloaded "$fetch" "$fetch"
    activity="unpacking and setting up" latest=""
    say "unpacking and setting up $total packages"
    start_clock
}
# count <stage> <n> <of>: n of the planned packages are through the stage.
count() {
    local stage=$1 n=$2 of=$3 step
    counted[$stage]=$n
    latest="$n of $of $stage"
    step=$((n * 10 / (of > n ? of : n > 0 ? n : 1)))
    if ((step > ${shown[$stage]:-0})); then
        shown[$stage]=$step
        due=$(($(now) + wait_us))
        say "  $latest"
    fi
}

choose_apt
say "updating the package lists"
apt_step "updating the package lists" update

say "working out what to download"
start_ticker "working out what to download"
# The packages apt will install or upgrade, by name.
declare -A planned=()
while read -r name; do planned[$name]=1; done < <(
    apt-get -s install --no-install-recommends "${missing[@]}" 2>/dev/null |
        sed -n 's/^Inst \([^ :]*\).*/\1/p' || true)
total=${#planned[@]}
# Packages already in apt's cache are not downloaded again.
fetch=$(apt-get -qq --print-uris install --no-install-recommends "${missing[@]}" 2>/dev/null |
    grep -c "^'" || true)
stop_ticker

choose_apt
if [ "$fetch" -gt 0 ]; then
    say "downloading $fetch packages (the missing ones and what they need)"
    apt_step downloading install -y --no-install-recommends "${missing[@]}"
else
    say "unpacking and setting up $total packages"
    apt_step "unpacking and setting up" install -y --no-install-recommends "${missing[@]}"
fi

say "done in $((SECONDS - started)) s"
