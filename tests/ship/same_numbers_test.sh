#!/bin/sh
# Runs this build's ship_numbers (every value single precision, no host error) and, when the
# other float size's build is given, compares its output with that build's, line by line.
# usage: same_numbers_test.sh SHIP_NUMBERS [OTHER_BUILD_DIR]
set -eu
. "$(dirname "$0")/common.sh"
numbers=$1 other=${2:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
on_target "$numbers" >"$tmp/this" || { cat "$tmp/this"; fail "this build's scenes"; }
[ "$(wc -l <"$tmp/this")" -gt 100 ] || fail "the scenes printed almost nothing"
if [ -z "$other" ]; then
    echo "single precision throughout; no other build given (PDTRIO_OTHER_BUILD) to compare with"
    exit 0
fi
other_numbers=$other/tests/ship/ship_numbers
[ -f "$other_numbers" ] || other_numbers=$other_numbers.exe # a Windows build's
"$other/run-on-target" "$other_numbers" >"$tmp/other" || fail "the other build's scenes"
diff "$tmp/other" "$tmp/this" || fail "the two builds give different numbers"
echo "same numbers as $other: $(wc -l <"$tmp/this") lines"
