#!/usr/bin/env bash
# Runs a scratch copy of tools/install-deps.sh with stand-ins for id, dpkg-query, apt-get and
# sudo (and stty, as what sudo runs in a terminal sees it), so nothing is installed. The script
# takes the part of a user who is not root unless a case says otherwise, whoever runs the test.
# Usage: InstallDepsTest.sh slow-update|nothing-missing|sudo-accounts|prompts|download-count|
#        slow-package|terminal <path of install-deps.sh>
set -uo pipefail
which=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tools" "$scratch/bin" "$scratch/sudo" "$scratch/sudo-terminal" "$scratch/system" \
    "$scratch/cache"
cp "$2" "$scratch/tools/install-deps.sh"
output=$scratch/output
calls=$scratch/calls
terminal=$scratch/terminal
export CALLS=$calls SUDO_STAMP=$scratch/sudo-stamp APT_CACHE=$scratch/cache \
    STTY=$scratch/system/stty SUDO_TERMINAL_TOOLS=$scratch/sudo-terminal

# The script sees only the stand-ins and these tools: never the machine's own sudo or apt-get.
for tool in bash env mktemp rm sleep tail tee grep sed cat dirname basename true stty; do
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
# apt-get as Debian 12's (apt 2.6): planning and listing work for anyone, changing anything needs
# root. -o APT::Status-Fd=N sends its status lines to that file descriptor, at once and twice a
# second while it downloads ("dlstatus:<the file it fetches, from 1>:<% of all data>:..."), and
# -o Dpkg::Options::=--status-fd=N dpkg's ("status: <package>: <state>"). Where its input is a
# terminal, it saves and restores the terminal's settings around dpkg. What debconf would do
# with a question is noted in the calls: it asks where it can draw one (TERM, not dumb) or read
# an answer (the terminal as input), and nobody would see it.
# SLOW=update: the update lasts until the script has said it is still running (30 s at most).
# With PAUSE (whole seconds), the package named in BIG takes that long to download and to
# unpack, and the status line that tells that the package in PARTED has arrived comes in two
# parts that long apart. Each package's arrival is noted in the calls with its time; what has
# arrived stays in the cache (APT_CACHE).
cat >"$scratch/bin/apt-get" <<'STAND_IN'
#!/usr/bin/env bash
echo "apt-get $*" >>"$CALLS"
now() { echo "${EPOCHREALTIME//[!0-9]/}"; }
status_fd="" dpkg_status_fd="" previous=""
for argument in "$@"; do
    if [ "$previous" = -o ]; then
        case $argument in
            APT::Status-Fd=*) status_fd=${argument#*=} ;;
            Dpkg::Options::=--status-fd=*) dpkg_status_fd=${argument##*=} ;;
        esac
    fi
    previous=$argument
done
apt_status() { if [ -n "$status_fd" ]; then printf "%s$2" "$1" >&"$status_fd"; fi; }
dpkg_status() { if [ -n "$dpkg_status_fd" ]; then echo "status: $1" >&"$dpkg_status_fd"; fi; }
case " $* " in
    *" --version "*)
        echo "apt 2.6.1 (amd64)"
        exit 0 ;;
    *" -s "*)
        for p in $MISSING; do echo "Inst $p (1 Debian:12/stable [amd64])"; done
        exit 0 ;;
    *" --print-uris "*)
        for p in $MISSING; do
            [ -e "$APT_CACHE/$p" ] || echo "'http://archive.invalid/$p.deb' ${p}_1_amd64.deb 1000 SHA256:0"
        done
        exit 0 ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    echo "E: Could not open lock file /var/lib/dpkg/lock-frontend - open (13: Permission denied)"
    exit 100
fi
if [ -n "${DEBIAN_FRONTEND:-}" ]; then
    debconf=$DEBIAN_FRONTEND
elif [ -n "${TERM:-}" ] && [ "$TERM" != dumb ]; then
    debconf="dialog, waiting for an answer"
elif [ -t 0 ]; then
    debconf="readline, waiting for an answer"
else
    debconf="no question can be asked"
fi
echo "apt-get as root, debconf: $debconf" >>"$CALLS"
case " $* " in
    *" update "*)
        apt_status "dlstatus:1:0.0000:Retrieving file 1 of 3" "\n"
        if [ "${SLOW:-}" = update ]; then
            deadline=$((SECONDS + 30))
            until grep -q "still updating the package lists" "$OUTPUT" || ((SECONDS > deadline)); do
                sleep 0.5
                apt_status "dlstatus:1:0.0000:Retrieving file 1 of 3" "\n"
            done
        fi
        echo "Get:1 http://archive.invalid/debian bookworm InRelease [151 kB]"
        apt_status "dlstatus:3:100.0000:Retrieving file 3 of 3" "\n"
        echo "Reading package lists..." ;;
    *" install "*)
        echo "Reading package lists..."
        fetch=()
        for p in $MISSING; do [ -e "$APT_CACHE/$p" ] || fetch+=("$p"); done
        count=${#fetch[@]} n=0
        for p in "${fetch[@]}"; do
            n=$((n + 1))
            echo "Get:$n http://archive.invalid/debian bookworm/main amd64 $p amd64 1 [1000 kB]"
            if [ "$p" = "${BIG:-}" ]; then
                begun=$(now) span=$((PAUSE * 1000000))
                while sleep 0.5; elapsed=$(($(now) - begun)); ((elapsed < span)); do
                    apt_status "dlstatus:$n:$((((n - 1) * span + elapsed) * 100 / (count * span))).0000:Retrieving file $n of $count" "\n"
                done
            fi
            : >"$APT_CACHE/$p"
            echo "arrived $p $(now)" >>"$CALLS"
            item=$((n < count ? n + 1 : n))
            line="dlstatus:$item:$((n * 100 / count)).0000:Retrieving file $item of $count"
            if [ "$p" = "${PARTED:-}" ]; then
                apt_status "${line:0:12}" ""
                sleep "$PAUSE"
                apt_status "${line:12}" "\n"
            else
                apt_status "$line" "\n"
            fi
        done
        [ "$count" -eq 0 ] || echo "Fetched $((count * 1000)) kB in 1s (1000 kB/s)"
        if [[ " $* " == *" --download-only "* ]]; then
            echo "Download complete and in download only mode"
            exit 0
        fi
        if [ -t 0 ]; then
            saved=$(stty -g)
            stty "$saved"
        fi
        for p in $MISSING; do
            dpkg_status "$p: half-installed"
            echo "Unpacking $p (1) ..."
            [ "$p" = "${BIG:-}" ] && sleep "$PAUSE"
            dpkg_status "$p: unpacked"
        done
        for p in $MISSING; do
            echo "Setting up $p (1) ..."
            dpkg_status "$p: half-configured"
            dpkg_status "$p: installed"
        done ;;
esac
exit 0
STAND_IN
# sudo as Debian 12's (1.9, default sudoers: env_reset, use_pty) treats the account in
# SUDO_ACCOUNT:
#   password               in group sudo with a password: asks for it (right-password), then
#                          remembers it (SUDO_STAMP) for SUDO_TIMEOUT seconds after each use
#                          (900; 0: never)
#   nopasswd               every entry NOPASSWD: never asks
#   nopasswd-and-group     its own NOPASSWD entry and its group's entry with a password, and no
#                          password of its own: commands run without asking, but -v asks
#                          (verifypw all wants every entry NOPASSWD), and nothing typed is right
#   apt-get-only           "ALL=(root) NOPASSWD: /usr/bin/apt-get": apt-get runs without asking
#                          and -v passes; anything else asks for the password, then is refused
#   apt-get-with-password  "ALL=(root) /usr/bin/apt-get": as password, but for apt-get alone
#   not-in-sudoers         -v refuses at once; a command asks for the password, then is refused
# Variables set on its command line (NAME=value) pass where the entry is for all commands, and
# are refused after the password elsewhere; of the caller's environment TERM and the test's own
# settings pass, DEBIAN_FRONTEND does not. SUDO_TYPED is what the user types at each prompt, in
# SUDO_TYPING seconds (0); unset, there is no terminal to ask in. The prompt and "Sorry, try
# again." go to the terminal: the file SUDO_TERMINAL (each line after the time it came, in
# microseconds, with a line for the end of the typing) or, without it, the real one. Its other
# messages go to standard error.
# Where there is a terminal, the command runs on sudo's own pseudo-terminal (use_pty) and the
# user's terminal is in raw mode until it ends: from the start where sudo runs it in the
# foreground (its input the terminal, its output no pipe), else from its first change of the
# terminal's settings, which stops it until sudo, in the foreground, resumes it.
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
variables=()
while [[ ${1:-} == *=* ]]; do
    variables+=("$1")
    shift
done
remembered() {
    local stamp
    stamp=$(cat "$SUDO_STAMP" 2>/dev/null)
    [ -n "$stamp" ] && ((EPOCHSECONDS - stamp < ${SUDO_TIMEOUT:-900}))
}
# to_terminal <line for the file> <what the real terminal gets>
to_terminal() {
    if [ -n "${SUDO_TERMINAL:-}" ]; then
        echo "${EPOCHREALTIME//[!0-9]/} $1" >>"$SUDO_TERMINAL"
    else
        printf '%s' "$2" >/dev/tty
    fi
}
password=right-password all=1 allowed=1 asks=""
case $SUDO_ACCOUNT in
    password) remembered || asks=1 ;;
    nopasswd) ;;
    nopasswd-and-group) asks=$validate password="" ;;
    apt-get-only)
        all=""
        [ -n "$validate" ] || [ "${1:-}" = apt-get ] || asks=1 allowed="" ;;
    apt-get-with-password)
        all=""
        remembered || asks=1
        [ -n "$validate" ] || [ "${1:-}" = apt-get ] || allowed="" ;;
    not-in-sudoers)
        if [ -n "$validate" ]; then
            echo "Sorry, user tester may not run sudo on testhost." >&2
            exit 1
        fi
        asks=1 allowed="" ;;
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
        to_terminal "[sudo] password for tester: " "[sudo] password for tester: "
        sleep "${SUDO_TYPING:-0}"
        to_terminal "(the password typed)" $'\n'
        [ -n "$password" ] && [ "$SUDO_TYPED" = "$password" ] && break
        if [ "$attempt" -eq 3 ]; then
            echo "sudo: 3 incorrect password attempts" >&2
            exit 1
        fi
        to_terminal "Sorry, try again." $'Sorry, try again.\n'
    done
    if [ "$SUDO_ACCOUNT" = not-in-sudoers ]; then
        echo "tester is not in the sudoers file." >&2
        exit 1
    fi
fi
case $SUDO_ACCOUNT in
    password | apt-get-with-password)
        ((${SUDO_TIMEOUT:-900} == 0)) || echo "$EPOCHSECONDS" >"$SUDO_STAMP" ;;
esac
[ -n "$validate" ] && exit 0
if [ -z "$allowed" ]; then
    echo "Sorry, user tester is not allowed to execute '$*' as root on testhost." >&2
    exit 1
fi
if [ ${#variables[@]} -gt 0 ] && [ -z "$all" ]; then
    echo "sudo: sorry, you are not allowed to set the following environment variables: ${variables[*]%%=*}" >&2
    exit 1
fi
unset DEBIAN_FRONTEND
export TEST_UID=0 SUDO_USER=tester "${variables[@]}"
{ : </dev/tty; } 2>/dev/null || exec "$@"
saved=$(stty -g </dev/tty)
[ -t 0 ] && [ ! -p /dev/stdout ] && stty raw -echo </dev/tty
PATH=$SUDO_TERMINAL_TOOLS:$PATH "$@"
status=$?
stty "$saved" </dev/tty
exit $status
STAND_IN
# stty as a command sees it on sudo's pseudo-terminal: the settings read are those of the
# terminal it was given; a change stops it, and sudo puts the user's terminal into raw mode
# before it resumes it (the change itself goes to sudo's pseudo-terminal).
cat >"$scratch/sudo-terminal/stty" <<'STAND_IN'
#!/usr/bin/env bash
case ${1:-} in -g | -a) exec "$STTY" "$@" ;; esac
"$STTY" raw -echo </dev/tty
STAND_IN
chmod +x "$scratch/bin/"* "$scratch/sudo/sudo" "$scratch/sudo-terminal/stty"

# terminal.py <received> <screen> <seconds> <command...>: runs the command on a new
# pseudo-terminal, as a user's shell runs it in the foreground of a terminal, and ends it after
# the given seconds. Writes what the terminal receives to the file received as it comes, and
# at the end to screen the rows a terminal shows for it: a line feed moves down a row, in the
# same column, and only a carriage return goes back to the left. Ends with the command's status.
cat >"$scratch/terminal.py" <<'HARNESS'
import os, pty, select, signal, sys, time

received_path, screen_path, seconds, command = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4:]
pid, fd = pty.fork()
if pid == 0:
    os.execvp(command[0], command)
received = bytearray()
deadline = time.monotonic() + seconds
with open(received_path, "ab", buffering=0) as out:
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            os.kill(pid, signal.SIGKILL)
            break
        if not select.select([fd], [], [], left)[0]:
            continue
        try:
            data = os.read(fd, 4096)
        except OSError:  # the command and all it started have ended
            break
        if not data:
            break
        received += data
        out.write(data)
status = os.waitpid(pid, 0)[1]
rows, row, column = [[]], 0, 0
for character in received.decode("utf-8", "replace"):
    if character == "\n":
        row += 1
        rows.extend([] for _ in range(row + 1 - len(rows)))
    elif character == "\r":
        column = 0
    else:
        line = rows[row]
        line.extend(" " * (column + 1 - len(line)))
        line[column] = character
        column += 1
with open(screen_path, "w") as screen:
    screen.writelines("".join(line).rstrip() + "\n" for line in rows)
sys.exit(os.waitstatus_to_exitcode(status))
HARNESS

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

screen=$scratch/screen
settings_cleared=(-u SUDO_TYPED -u SUDO_TYPING -u SUDO_TIMEOUT -u SLOW -u BIG -u PARTED -u PAUSE
    -u INSTALL_DEPS_INTERVAL -u DEBIAN_FRONTEND -u LC_ALL)
# The PATH the script runs with: the stand-ins, sudo's unless NO_SUDO=1 is among the settings.
script_path() {
    if [[ " $* " == *" NO_SUDO=1 "* ]]; then
        echo "$scratch/bin:$scratch/system"
    else
        echo "$scratch/bin:$scratch/sudo:$scratch/system"
    fi
}
clear_records() {
    : >"$calls"
    : >"$output"
    : >"$output.times"
    : >"$terminal"
    rm -f "$SUDO_STAMP" "$scratch/cache/"*
}

# run <VAR=value...>: the script with the given settings (MISSING, SUDO_ACCOUNT, ...) and no
# terminal; sets status. Its output is in $output, each line after the time it came
# (microseconds) in $output.times, and what the user saw in $screen: that output and the
# terminal's password prompts in the order they came.
run() {
    clear_records
    setsid -w env "${settings_cleared[@]}" SUDO_ACCOUNT=nopasswd TERM=xterm OUTPUT="$output" \
        SUDO_TERMINAL="$terminal" "$@" PATH="$(script_path "$@")" "$(command -v timeout)" 120 \
        "$scratch/tools/install-deps.sh" </dev/null 2>&1 |
        while IFS= read -r line; do
            echo "$line" >>"$output"
            echo "${EPOCHREALTIME//[!0-9]/} $line" >>"$output.times"
        done
    status=${PIPESTATUS[0]}
    sort -s -n -k 1,1 "$output.times" "$terminal" | cut -d ' ' -f 2- >"$screen"
}

# run_in_terminal <VAR=value...>: the script as run() does, but in a terminal of its own, whose
# password prompts are the stand-in sudo's; $output holds what the terminal received and
# $screen what it shows.
run_in_terminal() {
    clear_records
    python3 "$scratch/terminal.py" "$output" "$screen" 120 env "${settings_cleared[@]}" -u SUDO_TERMINAL \
        SUDO_ACCOUNT=nopasswd TERM=xterm OUTPUT="$output" "$@" \
        PATH="$(script_path "$@")" "$scratch/tools/install-deps.sh"
    status=$?
}

prompts() { grep -c '^\[sudo\] password' "$screen"; }

# sudo_accounts: each kind of account, with and without a terminal to type a password in.
# Where sudo lets the user in, the packages are installed through it, a password asked for only
# where sudo needs one and once, and debconf cannot wait for an answer nobody would see; where
# it does not, the script ends with sudo's message and a line that says what to do, apt changes
# nothing, and no line blames apt.
sudo_accounts() {
    local row account typed expected asked message settings
    # account|typed ("-": no terminal)|expected|password prompts|sudo's message, where refused
    for row in "root|-|installs|0" "nopasswd|-|installs|0" "nopasswd-and-group|-|installs|0" \
        "nopasswd-and-group|anything|installs|0" "password|right-password|installs|1" \
        "apt-get-only|-|installs|0" "apt-get-with-password|right-password|installs|1" \
        "password|-|refused|0|a terminal is required" \
        "password|wrong|refused|3|3 incorrect password attempts" \
        "apt-get-with-password|-|refused|0|a terminal is required" \
        "not-in-sudoers|-|refused|0|may not run sudo" \
        "not-in-sudoers|right-password|refused|0|may not run sudo" "no-sudo|-|refused|0|"; do
        IFS='|' read -r account typed expected asked message <<<"$row"
        settings=(MISSING=xauth SUDO_ACCOUNT="$account")
        [ "$typed" = - ] || settings+=(SUDO_TYPED="$typed")
        [ "$account" = root ] && settings+=(TEST_UID=0)
        [ "$account" = no-sudo ] && settings+=(NO_SUDO=1)
        run "${settings[@]}"
        row="$account, typed $typed"
        [ "$(prompts)" -eq "$asked" ] || fail "$row: asked $(prompts) times for a password: $(cat "$screen")"
        if [ "$expected" = installs ]; then
            [ "$status" -eq 0 ] || fail "$row: exit status $status: $(cat "$output")"
            grep -qx 'apt-get .* install -y --no-install-recommends xauth' "$calls" ||
                fail "$row: not installed: $(cat "$calls")"
            grep '^apt-get as root, debconf: ' "$calls" | grep -qv ': \(noninteractive\|no question can be asked\)$' &&
                fail "$row: debconf could wait for an answer: $(cat "$calls")"
            tail -n 1 "$output" | grep -q '^install-deps: done in ' || fail "$row: not done: $(cat "$output")"
            if [ "$account" = root ]; then
                ! grep -q '^sudo ' "$calls" || fail "$row: ran sudo: $(cat "$calls")"
            fi
        else
            [ "$status" -eq 1 ] || fail "$row: exit status $status: $(cat "$output")"
            grep -qx 'apt-get .*\(update\|install -y\).*' "$calls" &&
                fail "$row: apt was asked to change something: $(cat "$calls")"
            tail -n 1 "$output" | grep -q "^install-deps: .*su -c $scratch/tools/install-deps.sh" ||
                fail "$row: the last line does not say what to do: $(cat "$output")"
            grep -qF "$message" "$output" || fail "$row: sudo's message '$message' is not shown: $(cat "$output")"
            grep -q "apt's messages" "$output" && fail "$row: apt is blamed: $(cat "$output")"
        fi
    done
}

# prompts_and_lines: a password asked for before every step (sudo remembers none), typed slower
# than the interval: once a step, and no line of the script comes while it is typed.
prompts_and_lines() {
    local account
    for account in password apt-get-with-password; do
        run MISSING="xauth clang" SLOW=update SUDO_ACCOUNT=$account \
            SUDO_TYPED=right-password SUDO_TIMEOUT=0 SUDO_TYPING=2 INSTALL_DEPS_INTERVAL=1
        [ "$status" -eq 0 ] || fail "$account: exit status $status: $(cat "$screen")"
        grep -A 1 '^\[sudo\] password' "$screen" | grep -q '^install-deps:' &&
            fail "$account: a line came while the password was typed: $(cat "$screen")"
        # The first step of the apt-get-only account learns that sudo refuses the environment
        # only after the password, and asks again where sudo remembers none.
        local most=2
        [ "$account" = apt-get-with-password ] && most=3
        [ "$(prompts)" -le "$most" ] || fail "$account: asked $(prompts) times in two steps: $(cat "$screen")"
    done
}

# download_count: a large package first, downloaded for longer than two intervals: no line
# counts it as downloaded before it has arrived, and the lines while it comes say how much of
# the data has.
download_count() {
    run MISSING="clang xauth xvfb" BIG=clang PAUSE=3 INSTALL_DEPS_INTERVAL=1
    [ "$status" -eq 0 ] || fail "exit status $status: $(cat "$output")"
    local arrived early
    arrived=$(sed -n 's/^arrived clang //p' "$calls")
    early=$(awk -v arrived="${arrived:-0}" '$1 < arrived && / [1-9][0-9]* of 3 downloaded/' "$output.times")
    [ -z "$early" ] || fail "counted as downloaded before clang arrived at $arrived: $early"
    grep -q 'still downloading (0 of 3 downloaded, [0-9]* % of the data so far, ' "$output" ||
        fail "no line says how much has come: $(cat "$output")"
    grep -q '^install-deps:   3 of 3 downloaded$' "$output" || fail "not all counted: $(cat "$output")"
}

# slow_package: one large package is downloaded and unpacked for longer than two intervals
# while apt writes only status lines or nothing, and the status line after the last package
# comes in two parts across an interval: a line still comes every interval, and the parted line
# is counted once.
slow_package() {
    local interval=2 slack_us=1000000 longest expected
    run MISSING="xauth clang xvfb" BIG=clang PARTED=xvfb PAUSE=5 INSTALL_DEPS_INTERVAL=$interval
    [ "$status" -eq 0 ] || fail "exit status $status: $(cat "$output")"
    longest=$(awk 'NR > 1 && $1 - previous > longest { longest = $1 - previous }
        { previous = $1 } END { print longest + 0 }' "$output.times")
    ((longest <= interval * 1000000 + slack_us)) ||
        fail "$((longest / 1000)) ms without a line: $(cat "$output.times")"
    for expected in "still downloading (1 of 3 downloaded, " "3 of 3 downloaded" \
        "unpacking and setting up 3 packages" "still unpacking and setting up (1 of 3 unpacked so far, " \
        "3 of 3 set up" "done in "; do
        grep -qF "$expected" "$output" || fail "no line '$expected': $(cat "$output")"
    done
    [ "$(grep -c ' 3 of 3 downloaded$' "$output")" -eq 1 ] ||
        fail "the parted line was not counted once: $(cat "$output")"
}

# in_a_terminal: the script in a terminal, for accounts that type a password and accounts that
# do not, with lines in every stage: every line of the script starts at the left of its row.
in_a_terminal() {
    local row account typed settings
    for row in "nopasswd -" "password right-password" "apt-get-only -"; do
        read -r account typed <<<"$row"
        settings=(MISSING="xauth clang xvfb" BIG=clang PAUSE=2 SLOW=update INSTALL_DEPS_INTERVAL=1
            SUDO_ACCOUNT="$account")
        [ "$typed" = - ] || settings+=(SUDO_TYPED="$typed")
        run_in_terminal "${settings[@]}"
        [ "$status" -eq 0 ] || fail "$row: exit status $status: $(cat "$screen")"
        grep -q 'still updating' "$screen" && grep -q 'still downloading' "$screen" &&
            grep -q 'still unpacking' "$screen" || fail "$row: not a line in every stage: $(cat "$screen")"
        grep 'install-deps:\|\[sudo\]' "$screen" | grep -qv '^\(install-deps:\|\[sudo\]\)' &&
            fail "$row: lines do not start at the left: $(cat "$screen")"
    done
}

case $which in
    slow-update)
        # The package lists take longer than an interval, while apt writes only status lines:
        # a line says it is still updating.
        run MISSING=xauth SLOW=update INSTALL_DEPS_INTERVAL=1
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
    prompts) prompts_and_lines ;;
    download-count) download_count ;;
    slow-package) slow_package ;;
    terminal) in_a_terminal ;;
    *) echo "unknown case $which" && exit 2 ;;
esac
[ "$failures" -eq 0 ] && echo "passed"
exit $((failures > 0))
