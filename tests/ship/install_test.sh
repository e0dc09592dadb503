#!/bin/sh
# Installs the CMake build into a temporary DESTDIR and checks the tree Pd searches
# (PDLIBDIR/<name>/ with the binary and its help patch) and that the installed binaries load;
# then uninstalls and checks that nothing is left.
# usage: install_test.sh CMAKE BUILD_DIR PDLIBDIR EXTENSION SHIP_LOAD OBJECT...
set -eu
. "$(dirname "$0")/common.sh"
cmake=$1 build=$2 pdlibdir=$3 ext=$4 load=$5
shift 5
tmp=$(mktemp -d)
# The install writes the build's manifest and uninstall removes it: keep a real one.
manifest=$build/install_manifest.txt
[ ! -f "$manifest" ] || cp "$manifest" "$tmp.manifest"
trap 'rm -rf "$tmp"; [ ! -f "$tmp.manifest" ] || mv "$tmp.manifest" "$manifest"' EXIT

DESTDIR=$tmp "$cmake" --install "$build" >"$tmp.log" 2>&1 || { cat "$tmp.log"; fail "install failed"; }
rm -f "$tmp.log"
root=$tmp$pdlibdir
[ -d "$root" ] || fail "nothing installed into $pdlibdir"

for n; do echo "$n/$n$ext"; echo "$n/$n-help.pd"; done | check_tree "$root" "$pdlibdir"
for n; do
    cmp "$build/$n/$n$ext" "$root/$n/$n$ext" || fail "$n: installed binary differs from the build"
    cmp "$build/$n/$n-help.pd" "$root/$n/$n-help.pd" || fail "$n: installed help patch differs"
done
on_target "$load" "$root" "$@" >/dev/null || fail "the installed binaries do not load from $root"

DESTDIR=$tmp "$cmake" --build "$build" --target uninstall >/dev/null || fail "uninstall failed"
left=$(find "$tmp" -type f)
[ -z "$left" ] || fail "left after uninstall: $left"
for n; do
    [ ! -e "$root/$n" ] || fail "uninstall left the folder $root/$n"
done
echo "install and uninstall: ok"
