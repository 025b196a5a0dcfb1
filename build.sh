#!/usr/bin/env bash
# One command for everything: installs what is missing, builds, then either
# starts the game (default) or runs every test headless (--test).
set -euo pipefail
cd "$(dirname "$0")"

mode=play
[ "${1:-}" = "--test" ] && mode=test

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "$mode" = play ]; then
    cmake --build build --parallel "$(nproc)" --target torvane_program
    exec build/program/torvane
fi

cmake --build build --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd build
exec ctest --output-on-failure --parallel "$(nproc)" --timeout 600
