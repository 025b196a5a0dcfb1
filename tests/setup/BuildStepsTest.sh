#!/usr/bin/env bash
# The build's own steps (copies into the program folder, generated media, ...) as Ninja runs
# them on every start of the build.
# Usage: BuildStepsTest.sh descriptions|outputs <build.ninja of a built tree>
#   descriptions  every custom step has a short description: without one Ninja prints the
#                 step's whole command line
#   outputs       every custom step of the build has made what it says it makes: a step whose
#                 output never appears runs again on every start, even when nothing changed
# Exits 77, which ctest reports as skipped, where the build tree is not Ninja's.
set -uo pipefail
which=$1
[ -f "$2" ] || { echo "SKIP: no $2, the build tree is not Ninja's"; exit 77; }
build_tree=$(cd "$(dirname "$2")" && pwd)
ninja_file=$build_tree/$(basename "$2")

# Each custom step is a "build <outputs> [| <implicit outputs>]: CUSTOM_COMMAND ..." block of
# indented settings.
case $which in
    descriptions)
        # Names the command of every block without a DESC, and every DESC longer than a line.
        problems=$(awk -v limit=100 '
            function finish() {
                if (step != "" && desc == "") print "no description: " substr(command, 1, 200)
                if (step != "" && length(desc) > limit) print "description over " limit " characters: " desc
                step = ""
            }
            /^build / { finish() }
            /^build .*: CUSTOM_COMMAND/ { step = $0; command = ""; desc = "" }
            step != "" && /^  COMMAND = / { command = substr($0, 13) }
            step != "" && /^  DESC = / { desc = substr($0, 10) }
            END { finish() }
        ' "$ninja_file")
        ;;
    outputs)
        # The explicit outputs of every step but CMake's own commands (test, edit_cache, ...,
        # which no build runs), one a line, with Ninja's escapes undone; each must exist.
        problems=$(cd "$build_tree" && awk '
            /^build .*: CUSTOM_COMMAND/ {
                outputs = substr($0, 7)
                gsub(/\$ /, "\001", outputs)
                gsub(/\$:/, ":", outputs)
                sub(/ *[|:].*/, "", outputs)
                n = split(outputs, output, " ")
                for (i = 1; i <= n; i++) {
                    gsub(/\001/, " ", output[i])
                    gsub(/\$\$/, "$", output[i])
                    if (output[i] !~ /\.util$/) print output[i]
                }
            }
        ' "$ninja_file" | while IFS= read -r output; do
            [ -e "$output" ] || echo "never made, so its step runs on every build: $output"
        done)
        ;;
    *) echo "unknown case $which" && exit 2 ;;
esac
if [ -n "$problems" ]; then
    echo "FAIL:"
    echo "$problems"
    exit 1
fi
echo "passed"
