#!/usr/bin/env bash
# One command for everything: installs what is missing, builds, then either
# starts the game (default) or runs every test headless (--test).
set -euo pipefail
cd "$(dirname "$0")"

usage() {
    echo "./build.sh          installs what is missing, builds and starts the game"
    echo "./build.sh --test   installs what is missing, builds and runs every test"
}
# Checked before anything is installed or built, so a mistyped argument costs nothing.
mode=play
position=0
for argument in "$@"; do
    position=$((position + 1))
    case $mode:$argument in
        *:-h | *:--help) usage; exit 0 ;;
        play:--test) mode="test" ;;
        *)
            echo "./build.sh: '$argument' (argument $position) is not understood; the two commands are:" >&2
            usage >&2
            exit 2 ;;
    esac
done

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "$mode" = play ]; then
    cmake --build build --parallel "$(nproc)" --target torvane_program
    # Without a display that opens the game ends at once and says so in one line.
    exec build/program/torvane
fi

cmake --build build --parallel "$(nproc)"
# The fuzz targets as libFuzzer builds them, with the sanitizers, in a folder of their own:
# each replays its seeds, so a target that stops building or a seed that trips a sanitizer
# shows here and not only when someone fuzzes.
echo "Building the fuzz targets once more with clang, libFuzzer and the sanitizers, in build-fuzz/"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVANE_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target fuzz_targets

export QT_QPA_PLATFORM=offscreen
ctest_options=(--output-on-failure --parallel "$(nproc)" --timeout 600)
failed=0
(cd build-fuzz && ctest -L fuzz "${ctest_options[@]}") || failed=1
# Only the tests labelled "display" open real windows; the rest run without a display
# whatever the caller's session has, so they behave the same on every machine.
(cd build && unset DISPLAY && ctest -LE display "${ctest_options[@]}") || failed=1
# The display tests get an X server of their own; xvfb-run -a picks a free display number.
# Without -noreset the server resets whenever its last client leaves, and a test that connects
# in that moment is refused.
if command -v xvfb-run >/dev/null && command -v xauth >/dev/null; then
    (cd build && xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest -L display \
        "${ctest_options[@]}") || failed=1
else
    (cd build && ctest -L display "${ctest_options[@]}") || failed=1
    [ -n "${DISPLAY:-}" ] ||
        echo "Tests that open a window skip: there is no DISPLAY, and xvfb-run and xauth (tools/install-deps.sh installs them) are missing."
fi
# ctest names skipped tests without their reason; the usual one is the missing real-world files.
testdata=$(cd .. && pwd)/shared/testdata
[ -d "$testdata" ] || echo "Tests on the shared real-world model files skip: $testdata is not there."
exit $failed
