#!/usr/bin/env bash
# Runs a scratch copy of tools/install-deps.sh with stand-ins for dpkg-query, apt-get and
# sudo, so nothing is installed.
# Usage: InstallDepsTest.sh slow-update|nothing-missing <path of install-deps.sh>
set -uo pipefail
which=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tools" "$scratch/bin"
cp "$2" "$scratch/tools/install-deps.sh"
output=$scratch/output
calls=$scratch/calls
: >"$calls"

# dpkg-query: every package asked for is installed, but those named in $MISSING.
cat >"$scratch/bin/dpkg-query" <<'STAND_IN'
#!/usr/bin/env bash
for name in "$@"; do
    case $name in -*) continue ;; esac
    [[ " ${MISSING:-} " == *" $name "* ]] || echo "$name install ok installed"
done
STAND_IN
# apt-get: the update lasts until the script has said it is still running (30 s at most),
# then plans and installs the missing package without a download.
cat >"$scratch/bin/apt-get" <<STAND_IN
#!/usr/bin/env bash
echo "apt-get \$*" >>"$calls"
case " \$* " in
    *" update "*)
        for _ in \$(seq 150); do
            grep -q "still updating the package lists" "$output" && exit 0
            sleep 0.2
        done ;;
    *" -s "*) echo "Inst \$MISSING (1 Debian)" ;;
    *" --print-uris "*) ;;
    *" install "*) echo "Unpacking \$MISSING (1) ..."; echo "Setting up \$MISSING (1) ..." ;;
esac
STAND_IN
printf '#!/bin/sh\n[ "$1" = -v ] || exec "$@"\n' >"$scratch/bin/sudo"
chmod +x "$scratch/bin/"*

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

run() {
    MISSING=$1 PATH="$scratch/bin:$PATH" "$scratch/tools/install-deps.sh" >"$output" 2>&1
    status=$?
}

case $which in
    slow-update)
        # The package lists take longer than 10 s: a line says so while they update.
        run xauth
        [ "$status" -eq 0 ] || fail "exit status $status"
        lines=$(sed -n 's/^install-deps: *//p' "$output" | tr '\n' '|')
        [[ $lines == *"|updating the package lists|still updating the package lists ("*" s)|working out what to download|"* ]] ||
            fail "no line while the lists update: $lines"
        [[ $lines == *"|done in "*" s|" ]] || fail "not done: $lines"
        ;;
    nothing-missing)
        # Everything installed: no line, and apt is not asked.
        run ""
        [ "$status" -eq 0 ] && [ ! -s "$output" ] && [ ! -s "$calls" ] ||
            fail "status $status, printed $(cat "$output"), ran $(cat "$calls")"
        ;;
    *) echo "unknown case $which" && exit 2 ;;
esac
[ "$failures" -eq 0 ] && echo "passed"
exit $((failures > 0))
