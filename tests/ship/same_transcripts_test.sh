#!/bin/sh
# Runs every demo and example script through this build's pdrun and through the reference
# build's (the build machine's, same float size) and compares transcripts and exit statuses.
# usage: same_transcripts_test.sh PDRUN REFERENCE_BUILD SCRIPT...
set -eu
. "$(dirname "$0")/common.sh"
pdrun=$1 reference=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Each run starts from a copy of the script alone in a fresh folder: a script may write beside
# itself, and the second run must not find what the first wrote.
run_copy() {
    rm -rf "$tmp/run"
    mkdir "$tmp/run"
    cp "$script" "$tmp/run/"
    (cd "$tmp/run" && "$@" "$(basename "$script")")
}
for script; do
    status=0
    run_copy on_target "$pdrun" >"$tmp/this" 2>&1 || status=$?
    ref_status=0
    run_copy "$reference/run-on-target" "$reference/cli/pdrun" >"$tmp/reference" 2>&1 || ref_status=$?
    [ -s "$tmp/reference" ] || fail "$script: the reference build printed nothing"
    diff "$tmp/reference" "$tmp/this" || fail "$script: transcript differs from $reference's"
    [ "$status" = "$ref_status" ] || fail "$script: exit status $status, $reference's $ref_status"
    echo "$script: $(wc -l <"$tmp/this") lines as in $reference"
done
