#!/bin/sh
# Builds the three objects for Windows with the top-level Makefile and pd-lib-builder
# (make PLATFORM=TRIPLET, the build's MinGW-w64 triplet, linked against the headless host's
# pd.dll) in a copy of the sources, and checks that the binaries load under wine with the
# same inlets and outlets as the CMake build's, export and import only what they should
# (bincheck), and that `make install` honours PDLIBDIR and DESTDIR.
# usage: makefile_windows_test.sh SOURCE_DIR BUILD_DIR TRIPLET FLOATSIZE EXTENSION SHIP_LOAD BINCHECK OBJECT...
set -eu
. "$(dirname "$0")/common.sh"
src=$1 build=$2 triplet=$3 floatsize=$4 ext=$5 load=$6 bincheck=$7
shift 7
[ -f /usr/share/pd-lib-builder/Makefile.pdlibbuilder ] || fail "pd-lib-builder is needed to build for Windows"
work=$build/tests/ship/makefile-build
rm -rf "$work"
mkdir -p "$work"
cp "$src/Makefile" "$src/README.md" "$src/LICENSE" "$work/"
cp -R "$src/host" "$src/packaging" "$src/doc" "$work/"
for n; do
    mkdir "$work/$n"
    cp "$src/$n/"*.cpp "$src/$n/$n-help.pd" "$work/$n/"
    cp "$src/$n/"*.h "$work/$n/" 2>/dev/null || true
done
flags="PLATFORM=$triplet PDINCLUDEDIR=/usr/include/pd PDBINDIR=$build/cli floatsize=$floatsize extension=${ext#.}"
make -C "$work" $flags >"$work/make.log" 2>&1 || { cat "$work/make.log"; fail "make failed"; }

on_target "$load" "$work" "$@" >"$work/make.counts" || fail "the Makefile's binaries do not load"
on_target "$load" "$build" "$@" >"$work/cmake.counts" || fail "the CMake build's binaries do not load"
cmp "$work/make.counts" "$work/cmake.counts" || fail "inlet or outlet counts differ between the builds"
for n; do
    made=$work/$n$ext
    [ -f "$made" ] || fail "make did not produce $n$ext"
    on_target "$bincheck" "$made" $(expected_exports "$n") || fail "$n: the Makefile build's exports or imports"
done

dest=$work/destdir
make -C "$work" install $flags DESTDIR="$dest" PDLIBDIR=/opt/pd/extra >>"$work/make.log" 2>&1 ||
    { cat "$work/make.log"; fail "make install failed"; }
library_files "$src" "$ext" "$@" | check_tree "$dest/opt/pd/extra/pdtrio" "make install's PDLIBDIR/pdtrio"
for n; do
    check_stripped "$dest/opt/pd/extra/pdtrio/$n$ext"
    check_float_size "$dest/opt/pd/extra/pdtrio/$n$ext" "$floatsize"
    [ "$(exports_of "$dest/opt/pd/extra/pdtrio/$n$ext")" = "$(expected_exports "$n")" ] || fail "$n: installed exports"
    [ -z "$(extra_needs_of "$dest/opt/pd/extra/pdtrio/$n$ext")" ] || fail "$n: installed binary needs $(extra_needs_of "$dest/opt/pd/extra/pdtrio/$n$ext")"
done
on_target "$load" "$dest/opt/pd/extra/pdtrio" "$@" >/dev/null || fail "the binaries make install put do not load"
echo "Makefile build for Windows: ok"
