#!/bin/sh
# Runs the README's section on testing an external with pdrun as it stands: the block after
# each "<!-- external test: KIND ... -->" marker, in order, in a scratch folder that holds the
# sources as pdtrio/ and the counter's source as counter/counter.c, with HOME inside it.
#   commands [linux|windows] [in DIR]  each line run by sh in DIR, and must succeed (with a
#                                      system named: only when testing that system)
#   file PATH                          the block's lines are written to PATH
#   session [in DIR]                   "$ COMMAND" lines, each run by sh in DIR: what it prints
#                                      (stdout and stderr) must be the lines shown after it
# On Windows `pdrun` runs the installed pdrun.exe under wine, as the README says.
# usage: readme_test.sh README SOURCE_DIR COUNTER_C linux|windows [WINE_BUILD]
set -eu
readme=$1 src=$2 counter=$3 system=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The marked blocks, dedented: blocks/N.marker (the marker's words) and blocks/N.text.
mkdir "$tmp/blocks"
awk -v out="$tmp/blocks" '
    /<!-- external test: .* -->/ { n++; sub(/.*<!-- external test: /, ""); sub(/ -->.*/, "");
                                   print > (out "/" n ".marker"); want = 1; next }
    want && /^    / { sub(/^    /, ""); print > (out "/" n ".text"); inblock = 1; next }
    want && inblock { want = 0; inblock = 0 }' "$readme"
[ -f "$tmp/blocks/1.marker" ] || fail "no marked blocks in $readme"

export HOME="$tmp/home"
export PATH="$HOME/.local/bin:$PATH"
mkdir -p "$HOME" "$tmp/counter"
ln -s "$src" "$tmp/pdtrio"
cp "$counter" "$tmp/counter/counter.c"
preamble=
if [ "$system" = windows ]; then
    export PDTRIO_WINE_BUILD=$5
    preamble='pdrun() { "$RUN_ON_TARGET" "$HOME/.local/bin/pdrun.exe" "$@"; };'
fi

n=1
while [ -f "$tmp/blocks/$n.marker" ]; do
    set -- $(cat "$tmp/blocks/$n.marker")
    kind=$1
    shift
    only= dir=. path=${1:-}
    case ${1:-} in linux | windows) only=$1; shift ;; esac
    [ "${1:-}" != in ] || dir=$2
    text="$tmp/blocks/$n.text"
    n=$((n + 1))
    [ -z "$only" ] || [ "$only" = "$system" ] || continue
    case $kind in
    file)
        cp "$text" "$tmp/$path"
        ;;
    commands)
        while IFS= read -r line; do
            (cd "$tmp/$dir" && sh -c "$line") >"$tmp/out" 2>&1 || { cat "$tmp/out"; fail "README command: $line"; }
        done <"$text"
        ;;
    session)
        # each command with the lines shown after it
        awk -v out="$tmp/step" '/^\$ / { k++; sub(/^\$ /, ""); print > (out k ".cmd"); next }
                                { print > (out k ".want") }' "$text"
        k=1
        while [ -f "$tmp/step$k.cmd" ]; do
            cmd=$(cat "$tmp/step$k.cmd")
            touch "$tmp/step$k.want"
            (cd "$tmp/$dir" && sh -c "$preamble $cmd") 2>&1 | tr -d '\r' >"$tmp/got" || true
            diff -u "$tmp/step$k.want" "$tmp/got" || fail "README session: \$ $cmd"
            k=$((k + 1))
        done
        rm -f "$tmp"/step*
        ;;
    *) fail "unknown marker kind '$kind'" ;;
    esac
done
echo "the README's steps for an external of one's own ran as shown ($system)"
