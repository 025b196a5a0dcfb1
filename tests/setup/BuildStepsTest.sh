#!/usr/bin/env bash
# Every custom step of the build (copies into the program folder, generated media, ...) has a
# short description: without one Ninja prints the step's whole command line, on every start.
# Usage: BuildStepsTest.sh <build.ninja of the build tree>
# Exits 77, which ctest reports as skipped, where the build tree is not Ninja's.
set -uo pipefail
ninja_file=$1
[ -f "$ninja_file" ] || { echo "SKIP: no $ninja_file, the build tree is not Ninja's"; exit 77; }

# Each custom step is a "build ...: CUSTOM_COMMAND" block of indented settings; names the
# command of every block without a DESC, and every DESC longer than a line.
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
if [ -n "$problems" ]; then
    echo "FAIL:"
    echo "$problems"
    exit 1
fi
echo "passed"
