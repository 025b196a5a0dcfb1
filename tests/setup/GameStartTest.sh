#!/usr/bin/env bash
# Starts the built game where its windows cannot open: it must end at once with one line that
# says what is missing, naming the display, and not with Qt's abort.
# Usage: GameStartTest.sh <path of the game>
set -uo pipefail
game=$1
# No X server answers on this display number.
unreachable=:4242

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# display|WAYLAND_DISPLAY|what the line names ("-": unset)
for row in "-|-|DISPLAY is unset" "-|wayland-0|DISPLAY is unset" \
    "$unreachable|-|the display $unreachable cannot be opened"; do
    IFS='|' read -r display wayland named <<<"$row"
    settings=()
    [ "$display" = - ] || settings+=(DISPLAY="$display")
    [ "$wayland" = - ] || settings+=(WAYLAND_DISPLAY="$wayland")
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${settings[@]}" \
        timeout 60 "$game" 2>&1)
    status=$?
    row="DISPLAY=$display WAYLAND_DISPLAY=$wayland"
    [ "$status" -eq 1 ] || fail "$row: exit status $status: $output"
    [ "$(wc -l <<<"$output")" -eq 1 ] || fail "$row: not one line: $output"
    grep -qF "No graphical session with X11 ($named" <<<"$output" ||
        fail "$row: does not say '$named': $output"
done
[ "$failures" -eq 0 ] && echo "passed"
exit $((failures > 0))
