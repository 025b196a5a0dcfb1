#!/usr/bin/env bash
# Runs a scratch copy of build.sh with stand-ins for the install step, cmake, ctest, xvfb-run
# and the game, so its check of the argument and how it starts the game are tested without
# installing, building or starting anything.
# Usage: BuildCommandTest.sh bad-arguments|display-settings <path of build.sh>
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
# The game checks the display itself: its stand-in says which settings it was given and ends
# with GAME_STATUS.
cat >>"$scratch/build/program/torvane" <<'STAND_IN'
echo "game saw DISPLAY=${DISPLAY-unset} WAYLAND_DISPLAY=${WAYLAND_DISPLAY-unset} QT_QPA_PLATFORM=${QT_QPA_PLATFORM-unset}" >&2
exit "${GAME_STATUS:-0}"
STAND_IN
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

# bad_arguments: an argument not understood is named with its place, the two commands follow
# and nothing runs; a request for help prints the two commands alone, runs nothing and is no
# failure; the two valid commands still run.
bad_arguments() {
    local row arguments named
    # arguments|the one named as not understood ("-": a request for help)
    for row in "--tests|'--tests' (argument 1)" "test|'test' (argument 1)" "TEST|'TEST' (argument 1)" \
        "--test extra|'extra' (argument 2)" "--test --test|'--test' (argument 2)" \
        "--bogus --help|'--bogus' (argument 1)" "|'' (argument 1)" "--help|-" "-h|-" \
        "--test --help|-" "--help --bogus|-"; do
        IFS='|' read -r row named <<<"$row"
        read -ra arguments <<<"$row"
        [ -n "$row" ] || arguments=("")
        run DISPLAY=:9 -- "${arguments[@]}"
        row="'$row'"
        [ -z "$called" ] || fail "$row: ran $called"
        grep -q '^\./build\.sh  ' <<<"$output" || fail "$row: the play command is not printed: $output"
        grep -q '^\./build\.sh --test ' <<<"$output" || fail "$row: the test command is not printed: $output"
        if [ "$named" = - ]; then
            [ "$status" -eq 0 ] || fail "$row: exit status $status"
            [ "$(wc -l <<<"$output")" -eq 2 ] || fail "$row: not the two commands alone: $output"
        else
            [ "$status" -eq 2 ] || fail "$row: exit status $status"
            head -n 1 <<<"$output" | grep -qxF "./build.sh: $named is not understood; the two commands are:" ||
                fail "$row: does not name $named first: $output"
        fi
    done
    # The two valid commands still run.
    run DISPLAY=:9 --
    [ "$status" -eq 0 ] && [[ $called == *install* && $called == *game* ]] ||
        fail "no argument: status $status, ran $called"
    run DISPLAY=:9 -- --test
    [ "$status" -eq 0 ] && [[ $called == *install* && $called == *ctest* ]] ||
        fail "--test: status $status, ran $called: $output"
}

# display_settings: whatever the display settings, the play command builds and starts the game,
# which checks them itself (it tells a missing or unreachable display in one line and ends
# with 1); the game gets the settings as they are, and its answer and status are the command's.
display_settings() {
    local setting expected
    for setting in "" DISPLAY= WAYLAND_DISPLAY=wayland-0 DISPLAY=:42 DISPLAY=:9 QT_QPA_PLATFORM=offscreen; do
        run GAME_STATUS=1 $setting --
        local row="'$setting'"
        expected="game saw DISPLAY=unset WAYLAND_DISPLAY=unset QT_QPA_PLATFORM=unset"
        case $setting in
            DISPLAY=*) expected=${expected/DISPLAY=unset/$setting} ;;
            WAYLAND_DISPLAY=*) expected=${expected/WAYLAND_DISPLAY=unset/$setting} ;;
            QT_QPA_PLATFORM=*) expected=${expected/QT_QPA_PLATFORM=unset/$setting} ;;
        esac
        [ "$status" -eq 1 ] || fail "$row: exit status $status, not the game's"
        [ "$output" = "$expected" ] || fail "$row: printed '$output', not the game's '$expected'"
        [ "$called" = "cmake game install " ] || fail "$row: ran $called"
    done
}

case $which in
    bad-arguments) bad_arguments ;;
    display-settings) display_settings ;;
    *) echo "unknown case $which" && exit 2 ;;
esac
[ "$failures" -eq 0 ] && echo "passed"
exit $((failures > 0))
