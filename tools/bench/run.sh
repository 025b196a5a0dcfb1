#!/usr/bin/env bash
# Builds and runs every benchmark (or those named) in a release build.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --parallel "$(nproc)"
for b in build-bench/bench/*; do
    name=$(basename "$b")
    if [ $# -eq 0 ] || [[ " $* " == *" $name "* ]]; then
        echo "== $name"
        QT_QPA_PLATFORM=offscreen "$b" --benchmark_min_time=0.2
    fi
done
