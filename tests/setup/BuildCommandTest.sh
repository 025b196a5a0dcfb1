#!/usr/bin/env bash
# Runs a scratch copy of build.sh with stand-ins for the install step, cmake, ctest, xvfb-run
# and the game, so its checks of the argument and of the display are tested without
# installing, building or starting anything.
# Usage: BuildCommandTest.sh bad-arguments|no-display <path of build.sh>
set -uo pipefail
which=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tools" "$scratch/bin" "$scratch/build/program" "$scratch/build-fuzz"
cp "$2" "$scratch/build.sh"
calls=$scratch/calls

# Each stand-in writes its name to the calls file and succeeds.
stand_in() {
    printf '#!/bin/sh\necho %s >>"%s"\n' "$2" "$calls" >"$1"
    chmod +x "$1"
}
stand_in "$scratch/tools/install-deps.sh" install
stand_in "$scratch/build/program/torvane" game
for tool in cmake ctest xvfb-run xauth; do stand_in "$scratch/bin/$tool" "$tool"; done

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run <VAR=value...> -- <argument...>: build.sh with only the given display settings;
# sets output, status and called (the stand-ins' names, one line).
run() {
    local settings=()
    while [ "$1" != -- ]; do settings+=("$1"); shift; done
    shift
    : >"$calls"
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${settings[@]}" \
        PATH="$scratch/bin:$PATH" "$scratch/build.sh" "$@" 2>&1)
    status=$?
    called=$(sort -u "$calls" | tr '\n' ' ')
}

bad_arguments() {
    local row arguments
    for row in --tests test --help -h TEST "--test extra" ""; do
        read -ra arguments <<<"$row"
        [ -n "$row" ] || arguments=("")
        run DISPLAY=:9 -- "${arguments[@]}"
        row="'$row'"
        [ "$status" -ne 0 ] || fail "$row: exit status 0"
        grep -q '^\./build\.sh  ' <<<"$output" || fail "$row: the play command is not printed: $output"
        grep -q '^\./build\.sh --test ' <<<"$output" || fail "$row: the test command is not printed: $output"
        [ -z "$called" ] || fail "$row: ran $called"
    done
    # The two valid commands still run.
    run DISPLAY=:9 --
    [ "$status" -eq 0 ] && [[ $called == *install* && $called == *game* ]] ||
        fail "no argument: status $status, ran $called"
    run DISPLAY=:9 -- --test
    [ "$status" -eq 0 ] && [[ $called == *install* && $called == *ctest* ]] ||
        fail "--test: status $status, ran $called: $output"
}

no_display() {
    local setting
    # A Wayland session without XWayland has no X11 display for the game either.
    for setting in "" DISPLAY= WAYLAND_DISPLAY=wayland-0; do
        run $setting --
        local row="no display ($setting)"
        [ "$status" -ne 0 ] || fail "$row: exit status 0"
        [ "$(wc -l <<<"$output")" -eq 1 ] || fail "$row: not one line: $output"
        grep -q 'graphical session' <<<"$output" || fail "$row: the missing session is not named: $output"
        grep -qF 'xvfb-run -a ./build.sh' <<<"$output" || fail "$row: no virtual screen offered: $output"
        [ "$called" = "cmake install " ] || fail "$row: ran $called, not the install and build alone"
    done
    # A graphical session, or a Qt platform the caller chose, starts the game.
    for setting in DISPLAY=:9 QT_QPA_PLATFORM=offscreen; do
        run "$setting" --
        [ "$status" -eq 0 ] && [ "$called" = "cmake game install " ] ||
            fail "$setting: status $status, ran $called: $output"
    done
}

case $which in
    bad-arguments) bad_arguments ;;
    no-display) no_display ;;
    *) echo "unknown case $which" && exit 2 ;;
esac
[ "$failures" -eq 0 ] && echo "passed"
exit $((failures > 0))
