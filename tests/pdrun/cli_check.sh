#!/bin/sh
# Runs pdrun with ARGS in DIR and checks its exit status and what it prints on stdout and on
# stderr against files ("-": nothing), line ends read alike on every system.
# usage: cli_check.sh RUN PDRUN DIR STATUS STDOUT|- STDERR|- ARGS...
set -u
run=$1 pdrun=$2 dir=$3 want_status=$4 want_out=$5 want_err=$6
shift 6
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$dir" && "$run" "$pdrun" "$@") >"$tmp/out" 2>"$tmp/err"
status=$?
ok=0
for stream in out err; do
    eval want=\$want_$stream
    [ "$want" = - ] && want=/dev/null
    tr -d '\r' <"$tmp/$stream" >"$tmp/$stream.lf"
    diff -u "$want" "$tmp/$stream.lf" || { echo "FAIL: std$stream differs" >&2; ok=1; }
done
[ "$status" = "$want_status" ] || { echo "FAIL: exit status $status, expected $want_status" >&2; ok=1; }
exit $ok
