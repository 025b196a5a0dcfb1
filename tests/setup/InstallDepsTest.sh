#!/usr/bin/env bash
# Runs a scratch copy of tools/install-deps.sh with stand-ins for id, dpkg-query, apt-get and
# sudo, so nothing is installed. The script takes the path of a user who is not root unless a
# case says otherwise, whoever runs the test.
# Usage: InstallDepsTest.sh slow-update|nothing-missing|sudo-accounts|slow-package
#        <path of install-deps.sh>
set -uo pipefail
which=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tools" "$scratch/bin" "$scratch/sudo" "$scratch/system"
cp "$2" "$scratch/tools/install-deps.sh"
output=$scratch/output
calls=$scratch/calls
terminal=$scratch/terminal
export CALLS=$calls SUDO_STAMP=$scratch/sudo-stamp SUDO_TERMINAL=$terminal

# The script sees only the stand-ins and these tools: never the machine's own sudo or apt-get.
for tool in bash env mktemp rm sleep tail tee grep cat dirname basename true; do
    ln -s "$(type -P "$tool")" "$scratch/system/$tool"
done

# id: the user in TEST_UID (the sudo stand-in sets 0 for what it runs).
cat >"$scratch/bin/id" <<'STAND_IN'
#!/usr/bin/env bash
[ "$*" = -u ] && echo "${TEST_UID:-1000}"
STAND_IN
# dpkg-query: every package asked for is installed, but those named in $MISSING.
cat >"$scratch/bin/dpkg-query" <<'STAND_IN'
#!/usr/bin/env bash
for name in "$@"; do
    case $name in -*) continue ;; esac
    [[ " ${MISSING:-} " == *" $name "* ]] || echo "$name install ok installed"
done
STAND_IN
# apt-get as Debian's: planning and listing work for anyone, changing anything needs root.
# SLOW=update: the update lasts until the script has said it is still running (30 s at most).
# With PAUSE (seconds), the package named in BIG takes that long to download and to unpack,
# and the download line of the one in PARTED comes in two parts that long apart.
cat >"$scratch/bin/apt-get" <<'STAND_IN'
#!/usr/bin/env bash
echo "apt-get $*" >>"$CALLS"
case " $* " in
    *" -s "*)
        for p in $MISSING; do echo "Inst $p (1 Debian:12/stable [amd64])"; done
        exit 0 ;;
    *" --print-uris "*)
        for p in $MISSING; do echo "'http://archive.invalid/$p.deb' ${p}_1_amd64.deb 1000 SHA256:0"; done
        exit 0 ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    echo "E: Could not open lock file /var/lib/dpkg/lock-frontend - open (13: Permission denied)"
    exit 100
fi
case " $* " in
    *" update "*)
        if [ "${SLOW:-}" = update ]; then
            deadline=$((SECONDS + 30))
            until grep -q "still updating the package lists" "$OUTPUT" || ((SECONDS > deadline)); do
                sleep 0.2
            done
        fi ;;
    *" --download-only "*)
        n=0
        for p in $MISSING; do
            n=$((n + 1))
            if [ "$p" = "${PARTED:-}" ]; then
                printf 'Get:%d http://archive.invalid/debian bookworm/main ' "$n"
                sleep "$PAUSE"
                echo "amd64 $p amd64 1 [1000 kB]"
            else
                echo "Get:$n http://archive.invalid/debian bookworm/main amd64 $p amd64 1 [1000 kB]"
            fi
            [ "$p" = "${BIG:-}" ] && sleep "$PAUSE"
        done
        echo "Fetched $((n * 1000)) kB in 1s (1000 kB/s)"
        echo "Download complete and in download only mode" ;;
    *" install "*)
        for p in $MISSING; do
            echo "Unpacking $p (1) ..."
            [ "$p" = "${BIG:-}" ] && sleep "$PAUSE"
        done
        for p in $MISSING; do echo "Setting up $p (1) ..."; done ;;
esac
exit 0
STAND_IN
# sudo as Debian 12's (1.9, default sudoers) treats the account kind in SUDO_ACCOUNT:
#   password            asks for its password (right-password), then remembers it (SUDO_STAMP)
#                       for SUDO_TIMEOUT seconds (900) after each use
#   nopasswd            every entry NOPASSWD: never asks
#   nopasswd-and-group  its own NOPASSWD entry and its group's entry with a password, and no
#                       password of its own: commands run without asking, but -v asks
#                       (verifypw all wants every entry NOPASSWD), and nothing typed is right
#   not-in-sudoers      -v refuses at once; a command asks for the password, then refuses
# SUDO_TYPED is what the user types at each prompt, in SUDO_TYPING seconds (0); unset, there
# is no terminal to ask in. The prompt goes to the terminal (SUDO_TERMINAL, each line after the
# time it came, in microseconds), with a line for the password's end; its messages go to
# standard error.
cat >"$scratch/sudo/sudo" <<'STAND_IN'
#!/usr/bin/env bash
echo "sudo $*" >>"$CALLS"
non_interactive="" validate=""
while [[ ${1:-} == -* ]]; do
    case $1 in
        -n) non_interactive=1 ;;
        -v) validate=1 ;;
        *) echo "sudo: the stand-in does not know $1" >&2; exit 1 ;;
    esac
    shift
done
password="" asks=""
case $SUDO_ACCOUNT in
    password)
        password=right-password
        remembered=$(cat "$SUDO_STAMP" 2>/dev/null)
        ((EPOCHSECONDS - ${remembered:-0} < ${SUDO_TIMEOUT:-900})) || asks=1 ;;
    nopasswd) ;;
    nopasswd-and-group) asks=$validate ;;
    not-in-sudoers)
        password=right-password
        if [ -n "$validate" ]; then
            echo "Sorry, user tester may not run sudo on testhost." >&2
            exit 1
        fi
        asks=1 ;;
esac
if [ -n "$asks" ]; then
    if [ -n "$non_interactive" ]; then
        echo "sudo: a password is required" >&2
        exit 1
    fi
    if [ -z "${SUDO_TYPED+typed}" ]; then
        echo "sudo: a terminal is required to read the password; either use the -S option to read from standard input or configure an askpass helper" >&2
        echo "sudo: a password is required" >&2
        exit 1
    fi
    for attempt in 1 2 3; do
        echo "${EPOCHREALTIME//[!0-9]/} [sudo] password for tester: " >>"$SUDO_TERMINAL"
        sleep "${SUDO_TYPING:-0}"
        echo "${EPOCHREALTIME//[!0-9]/} (the password typed)" >>"$SUDO_TERMINAL"
        [ -n "$password" ] && [ "$SUDO_TYPED" = "$password" ] && break
        if [ "$attempt" -eq 3 ]; then
            echo "sudo: 3 incorrect password attempts" >&2
            exit 1
        fi
        echo "Sorry, try again." >&2
    done
    if [ "$SUDO_ACCOUNT" = not-in-sudoers ]; then
        echo "tester is not in the sudoers file." >&2
        exit 1
    fi
fi
[ "$SUDO_ACCOUNT" = password ] && echo "$EPOCHSECONDS" >"$SUDO_STAMP"
[ -n "$validate" ] && exit 0
TEST_UID=0 SUDO_USER=tester exec "$@"
STAND_IN
chmod +x "$scratch/bin/"* "$scratch/sudo/sudo"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run <VAR=value...>: the script with the given settings (MISSING, SUDO_ACCOUNT, ...) and sudo
# installed (NO_SUDO=1: not); sets status. Its output is in $output, each line after the time
# it came (microseconds) in $output.times, and what the user saw in $screen: that output and the
# terminal's password prompts in the order they came.
screen=$scratch/screen
run() {
    local path=$scratch/bin:$scratch/sudo:$scratch/system
    [[ " $* " == *" NO_SUDO=1 "* ]] && path=$scratch/bin:$scratch/system
    : >"$calls"
    : >"$output"
    : >"$output.times"
    : >"$terminal"
    rm -f "$SUDO_STAMP"
    env -u SUDO_TYPED -u SUDO_TYPING -u SUDO_TIMEOUT -u SLOW -u BIG -u PARTED -u INSTALL_DEPS_INTERVAL SUDO_ACCOUNT=nopasswd OUTPUT="$output" "$@" \
        PATH="$path" "$(command -v timeout)" 120 "$scratch/tools/install-deps.sh" 2>&1 |
        while IFS= read -r line; do
            echo "$line" >>"$output"
            echo "${EPOCHREALTIME//[!0-9]/} $line" >>"$output.times"
        done
    status=${PIPESTATUS[0]}
    sort -s -n -k 1,1 "$output.times" "$terminal" | cut -d ' ' -f 2- >"$screen"
}

# sudo_accounts: each kind of account, with and without a terminal to type a password in.
# Where sudo lets the user in, the packages are installed through it, with a password asked
# for only where sudo needs one, before the lists update; where it does not, the script ends
# with a line that says what to do, and apt changes nothing.
sudo_accounts() {
    local row account typed expected settings prompts
    for row in "root - installs" "nopasswd - installs" "nopasswd-and-group - installs" \
        "nopasswd-and-group anything installs" "password right-password installs" \
        "password - refused" "password wrong refused" "not-in-sudoers - refused" \
        "not-in-sudoers right-password refused" "no-sudo - refused"; do
        read -r account typed expected <<<"$row"
        settings=(MISSING=xauth SUDO_ACCOUNT="$account")
        [ "$typed" = - ] || settings+=(SUDO_TYPED="$typed")
        [ "$account" = root ] && settings+=(TEST_UID=0)
        [ "$account" = no-sudo ] && settings+=(NO_SUDO=1)
        run "${settings[@]}"
        row="$account, typed $typed"
        prompts=$(grep -c '^\[sudo\] password' "$screen")
        if [ "$expected" = installs ]; then
            [ "$status" -eq 0 ] || fail "$row: exit status $status: $(cat "$output")"
            grep -qx 'apt-get .* install -y --no-install-recommends xauth' "$calls" ||
                fail "$row: not installed: $(cat "$calls")"
            tail -n 1 "$output" | grep -q '^install-deps: done in ' || fail "$row: not done: $(cat "$output")"
            [ "$prompts" -eq "$([ "$account" = password ] && echo 1 || echo 0)" ] ||
                fail "$row: asked $prompts times for a password: $(cat "$screen")"
            if [ "$prompts" -gt 0 ]; then
                sed -n '/^\[sudo\] password/q;/^install-deps: updating/p' "$screen" | grep -q . &&
                    fail "$row: the lists were updated before the password prompt: $(cat "$screen")"
            fi
            if [ "$account" = root ]; then
                ! grep -q '^sudo ' "$calls" || fail "$row: ran sudo: $(cat "$calls")"
            fi
        else
            [ "$status" -eq 1 ] || fail "$row: exit status $status: $(cat "$output")"
            grep -qx 'apt-get .*\(update\|install -y\).*' "$calls" &&
                fail "$row: apt was asked to change something: $(cat "$calls")"
            tail -n 1 "$output" | grep -q "^install-deps: .*su -c $scratch/tools/install-deps.sh" ||
                fail "$row: the last line does not say what to do: $(cat "$output")"
            [ "$prompts" -le "$([ "$typed" = wrong ] && echo 3 || echo 0)" ] ||
                fail "$row: asked $prompts times for a password: $(cat "$screen")"
        fi
    done

    # sudo forgets the password during a long download: it is asked for again before the next
    # step, and no line of the script comes while the user types it.
    run MISSING="xauth clang" BIG=clang PAUSE=4 SUDO_ACCOUNT=password SUDO_TYPED=right-password \
        SUDO_TIMEOUT=3 SUDO_TYPING=2 INSTALL_DEPS_INTERVAL=1
    [ "$status" -eq 0 ] || fail "forgotten password: exit status $status: $(cat "$screen")"
    prompts=$(grep -c '^\[sudo\] password' "$screen")
    [ "$prompts" -ge 2 ] || fail "forgotten password: asked $prompts times: $(cat "$screen")"
    grep -A 1 '^\[sudo\] password' "$screen" | grep -q '^install-deps:' &&
        fail "forgotten password: a line came while the password was typed: $(cat "$screen")"
}

# slow_package: one large package is downloaded and unpacked for longer than two intervals
# without a line from apt, and the line after it comes in two parts across an interval: a line
# still comes every interval, and the parted line is counted once.
slow_package() {
    local interval=2 slack_us=1000000 longest
    run MISSING="xauth clang xvfb" BIG=clang PARTED=xvfb PAUSE=5 INSTALL_DEPS_INTERVAL=$interval
    [ "$status" -eq 0 ] || fail "exit status $status: $(cat "$output")"
    longest=$(awk 'NR > 1 && $1 - previous > longest { longest = $1 - previous }
        { previous = $1 } END { print longest + 0 }' "$output.times")
    ((longest <= interval * 1000000 + slack_us)) ||
        fail "$((longest / 1000)) ms without a line: $(cat "$output.times")"
    local expected
    for expected in "still downloading (2 of 3 downloaded so far, " "3 of 3 downloaded" \
        "still unpacking and setting up (2 of 3 unpacked so far, " "3 of 3 set up" "done in "; do
        grep -qF "$expected" "$output" || fail "no line '$expected': $(cat "$output")"
    done
    [ "$(grep -c ' 3 of 3 downloaded$' "$output")" -eq 1 ] ||
        fail "the parted line was not counted once: $(cat "$output")"
}

case $which in
    slow-update)
        # The package lists take longer than 10 s: a line says so while they update.
        run MISSING=xauth SLOW=update
        [ "$status" -eq 0 ] || fail "exit status $status"
        lines=$(sed -n 's/^install-deps: *//p' "$output" | tr '\n' '|')
        [[ $lines == *"|updating the package lists|still updating the package lists ("*" s)|working out what to download|"* ]] ||
            fail "no line while the lists update: $lines"
        [[ $lines == *"|done in "*" s|" ]] || fail "not done: $lines"
        ;;
    nothing-missing)
        # Everything installed: no line, and apt is not asked.
        run MISSING=""
        [ "$status" -eq 0 ] && [ ! -s "$output" ] && [ ! -s "$calls" ] ||
            fail "status $status, printed $(cat "$output"), ran $(cat "$calls")"
        ;;
    sudo-accounts) sudo_accounts ;;
    slow-package) slow_package ;;
    *) echo "unknown case $which" && exit 2 ;;
esac
[ "$failures" -eq 0 ] && echo "passed"
exit $((failures > 0))
