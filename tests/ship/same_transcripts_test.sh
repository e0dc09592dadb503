#!/bin/sh
# Runs every demo and example script through this build's pdrun and through the reference
# build's (the build machine's, same float size) and compares transcripts, exit statuses and
# the files each script wrote beside itself, byte for byte.
# usage: same_transcripts_test.sh PDRUN REFERENCE_BUILD SCRIPT...
set -eu
. "$(dirname "$0")/common.sh"
pdrun=$1 reference=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Each run starts from a copy of the script alone in a fresh folder DIR: a script may write
# beside itself, and the second run must not find what the first wrote.
# usage: run_copy DIR PROGRAM...
run_copy() {
    dir=$1
    shift
    rm -rf "$dir"
    mkdir "$dir"
    cp "$script" "$dir/"
    (cd "$dir" && "$@" "$(basename "$script")")
}
for script; do
    status=0
    run_copy "$tmp/this.d" on_target "$pdrun" >"$tmp/this" 2>&1 || status=$?
    ref_status=0
    run_copy "$tmp/reference.d" "$reference/run-on-target" "$reference/cli/pdrun" >"$tmp/reference" 2>&1 || ref_status=$?
    [ -s "$tmp/reference" ] || fail "$script: the reference build printed nothing"
    diff "$tmp/reference" "$tmp/this" || fail "$script: transcript differs from $reference's"
    [ "$status" = "$ref_status" ] || fail "$script: exit status $status, $reference's $ref_status"
    diff -r "$tmp/reference.d" "$tmp/this.d" || fail "$script: wrote other files than with $reference"
    echo "$script: $(wc -l <"$tmp/this") lines and $(ls "$tmp/this.d" | wc -l) files as in $reference"
done
