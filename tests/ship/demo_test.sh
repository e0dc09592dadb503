#!/bin/sh
# Runs each demo script as ./build.sh demo does, from a copy in a scratch folder, and checks
# that it runs clean and writes nothing but the files listed for it, beside itself.
# usage: demo_test.sh PDRUN DEMO_DIR
set -eu
. "$(dirname "$0")/common.sh"
pdrun=$1 demos=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for demo in "$demos"/*; do
    name=$(basename "$demo")
    mkdir "$tmp/$name"
    cp "$demos/$name" "$tmp/$name/"
    on_target "$pdrun" "$tmp/$name/$name" >"$tmp/$name.out" || { cat "$tmp/$name.out"; fail "demo $name"; }
    [ -s "$tmp/$name.out" ] || fail "demo $name printed nothing"
    ! grep -q 'HOST ERROR' "$tmp/$name.out" || fail "demo $name: host error"
    case $name in
    tembril) printf '%s\n' tembril tembril-demo.txt ;;
    *) printf '%s\n' "$name" ;;
    esac | check_tree "$tmp/$name" "the folder of demo $name"
done
echo "every demo ran clean and wrote only beside itself"
