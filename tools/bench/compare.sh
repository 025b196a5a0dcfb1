#!/usr/bin/env bash
# Compares benchmarks of an older commit with the checkout, in rounds that alternate old and new,
# so that both sides share whatever else the machine does. The older commit is built from a copy
# of its sources beside the checkout (../bench-compare-<checkout>-<commit>: checkouts side by
# side do not share it) with this checkout's tools/bench laid over it, so both sides time the
# same way; the checkout is built in build-bench. A benchmark program one side cannot build (it
# may need a header the older sources lack) is left out with a line saying so, and the others
# are compared.
#
#   tools/bench/compare.sh [-r rounds] [-t build-type] [-j jobs] <old commit> <binary>:<filter> ...
#
# for example
#   tools/bench/compare.sh -r 6 3945403 view_bench:'^BM_CoreBoardFrame/' \
#       d3d8gl_bench:'^LayerManyDraws' qxdevice_bench:'^EmptyFrameThroughExports/'
#
# Prints one line per benchmark and run: round, side, name, real time and CPU time (the process's
# where the benchmark measures it so) with their unit, then the benchmark's counters as
# name=value, or the error a benchmark stopped with.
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
    sed -n '2,18p' "$0"
    exit 2
fi
old=$(git rev-parse --short "$1")
shift

targets=()
for pair in "$@"; do
    target=${pair%%:*}
    [[ " ${targets[*]} " == *" $target "* ]] || targets+=("$target")
done

# The old sources sit beside the checkout, as the checkout does, so both find ../shared.
oldSource=../bench-compare-$(basename "$PWD")-$old
if [ ! -d "$oldSource" ]; then
    mkdir -p "$oldSource"
    git archive "$old" | tar -x -C "$oldSource"
fi
rm -rf "$oldSource/tools/bench"
cp -r tools/bench "$oldSource/tools/bench"

build() { # side, source folder, build folder: prints the targets built
    cmake -S "$2" -B "$3" -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
    for target in "${targets[@]}"; do
        if cmake --build "$3" --parallel "$jobs" --target "$target" >"$3/compare-$target.log" 2>&1
        then
            echo "$target"
        else
            echo "$1 side cannot build $target (see $3/compare-$target.log): left out" >&2
        fi
    done
}
builtOld=" $(build old "$oldSource" "$oldSource/build-bench" | tr '\n' ' ') "
builtNew=" $(build new . build-bench | tr '\n' ' ') "

pairs=()
for pair in "$@"; do
    target=${pair%%:*}
    if [[ $builtOld == *" $target "* && $builtNew == *" $target "* ]]; then
        pairs+=("$pair")
    fi
done
if [ ${#pairs[@]} -eq 0 ]; then
    echo "no benchmark program was built on both sides" >&2
    exit 1
fi

# Each benchmark runs on its own: the CSV report of one run wants the same counters in every row.
run() { # side, build folder, round
    local side=$1 folder=$2 round=$3
    for pair in "${pairs[@]}"; do
        local program=$folder/bench/${pair%%:*}
        QT_QPA_PLATFORM=offscreen "$program" --benchmark_filter="${pair#*:}" \
            --benchmark_list_tests 2>/dev/null |
            while read -r name; do
                QT_QPA_PLATFORM=offscreen "$program" \
                    --benchmark_filter="^$(sed 's/[][\.*^$()+?{}|]/\\&/g' <<<"$name")\$" \
                    --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null </dev/null |
                    report "$round" "$side" ||
                    echo "$round $side $name error: the program ended abnormally"
            done
    done
}

report() { # round, side: one line from a benchmark's CSV report
    awk -F, -v round="$1" -v side="$2" '
        NR == 1 { gsub(/"/, ""); for (i = 1; i <= NF; ++i) column[i] = $i; next }
        $1 != "" {
            gsub(/"/, "")
            line = round " " side " " $1
            if ($9 == "true") {
                print line " error: " $10
                next
            }
            line = line " " $3 " " $4 " " $5
            for (i = 11; i <= NF; ++i)
                if ($i != "")
                    line = line " " column[i] "=" $i
            print line
        }'
}

echo "round side name real cpu unit counters"
for ((round = 1; round <= rounds; ++round)); do
    run old "$oldSource/build-bench" "$round"
    run new build-bench "$round"
done
