#!/usr/bin/env bash
# Compares benchmarks of an older commit with the checkout, in rounds that alternate old and new,
# so that both sides share whatever else the machine does. The older commit is built from a copy
# of its sources beside the checkout (../bench-compare-<commit>) with this checkout's tools/bench
# laid over it, so both sides time the same way; the checkout is built in build-bench.
#
#   tools/bench/compare.sh [-r rounds] [-t build-type] [-j jobs] <old commit> <binary>:<filter> ...
#
# for example
#   tools/bench/compare.sh -r 6 3945403 view_bench:'^BM_CoreBoardFrame/' \
#       d3d8gl_bench:'^LayerManyDraws/' qxdevice_bench:'^EmptyFrameThroughExports/'
#
# Prints one line per benchmark and run: round, side, name, real time and CPU time (the process's
# where the benchmark measures it so) with their unit.
set -euo pipefail
cd "$(dirname "$0")/../.."

rounds=5
type=Release
jobs=$(nproc)
while getopts "r:t:j:" option; do
    case $option in
    r) rounds=$OPTARG ;;
    t) type=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -lt 2 ]; then
    sed -n '2,14p' "$0"
    exit 2
fi
old=$(git rev-parse --short "$1")
shift

targets=()
for pair in "$@"; do
    targets+=("${pair%%:*}")
done

# The old sources sit beside the checkout, as the checkout does, so both find ../shared.
oldSource=../bench-compare-$old
if [ ! -d "$oldSource" ]; then
    mkdir -p "$oldSource"
    git archive "$old" | tar -x -C "$oldSource"
fi
rm -rf "$oldSource/tools/bench"
cp -r tools/bench "$oldSource/tools/bench"

build() { # source folder, build folder
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
    cmake --build "$2" --parallel "$jobs" --target "${targets[@]}" >/dev/null
}
build "$oldSource" "$oldSource/build-bench"
build . build-bench

run() { # side, build folder, round
    local side=$1 folder=$2 round=$3
    for pair in "${pairs[@]}"; do
        QT_QPA_PLATFORM=offscreen "$folder/bench/${pair%%:*}" --benchmark_filter="${pair#*:}" \
            --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null |
            awk -F, -v round="$round" -v side="$side" \
                'NR > 1 && $1 != "" { gsub(/"/, "", $1); print round, side, $1, $3, $4, $5 }'
    done
}

pairs=("$@")
echo "round side name real cpu unit"
for ((round = 1; round <= rounds; ++round)); do
    run old "$oldSource/build-bench" "$round"
    run new build-bench "$round"
done
