#!/bin/sh
# Builds the three objects with the top-level Makefile (pd-lib-builder where installed, else
# its built-in Linux rules) in a copy of the sources, and checks that the binaries load, have
# the same inlets, outlets and exports as the CMake build's, need nothing but libc and libm,
# and that `make install` honours PDLIBDIR and DESTDIR.
# usage: makefile_test.sh SOURCE_DIR BUILD_DIR FLOATSIZE EXTENSION SHIP_LOAD OBJECT...
set -eu
. "$(dirname "$0")/common.sh"
src=$1 build=$2 floatsize=$3 ext=$4 load=$5
shift 5
work=$build/tests/ship/makefile-build
rm -rf "$work"
mkdir -p "$work"
cp "$src/Makefile" "$src/README.md" "$src/LICENSE" "$work/"
cp -R "$src/host" "$src/packaging" "$work/"
for n; do
    mkdir "$work/$n"
    cp "$src/$n/"*.cpp "$src/$n/$n-help.pd" "$work/$n/"
    cp "$src/$n/"*.h "$work/$n/" 2>/dev/null || true
done

make -C "$work" floatsize="$floatsize" >"$work/make.log" 2>&1 || { cat "$work/make.log"; fail "make failed"; }

on_target "$load" "$work" "$@" >"$work/make.counts" || fail "the Makefile's binaries do not load"
on_target "$load" "$build" "$@" >"$work/cmake.counts" || fail "the CMake build's binaries do not load"
cmp "$work/make.counts" "$work/cmake.counts" || fail "inlet or outlet counts differ between the builds"

for n; do
    made=$work/$n$ext
    [ -f "$made" ] || fail "make did not produce $n$ext"
    [ "$(exports_of "$made")" = "$(expected_exports "$n")" ] || fail "$n: Makefile build exports: $(exports_of "$made")"
    [ "$(exports_of "$build/$n/$n$ext")" = "$(expected_exports "$n")" ] || fail "$n: CMake build exports: $(exports_of "$build/$n/$n$ext")"
    [ -z "$(extra_needs_of "$made")" ] || fail "$n: the Makefile build needs $(extra_needs_of "$made")"
    [ -z "$(extra_needs_of "$build/$n/$n$ext")" ] || fail "$n: the CMake build needs $(extra_needs_of "$build/$n/$n$ext")"
done

dest=$work/destdir
make -C "$work" install floatsize="$floatsize" DESTDIR="$dest" PDLIBDIR=/opt/pd/extra >>"$work/make.log" 2>&1 ||
    { cat "$work/make.log"; fail "make install failed"; }
(echo README.md; echo LICENSE; for n; do echo "$n$ext"; echo "$n-help.pd"; done) |
    check_tree "$dest/opt/pd/extra/pdtrio" "make install's PDLIBDIR/pdtrio"
on_target "$load" "$dest/opt/pd/extra/pdtrio" "$@" >/dev/null || fail "the binaries make install put do not load"
echo "Makefile build: ok ($([ -f /usr/share/pd-lib-builder/Makefile.pdlibbuilder ] && echo pd-lib-builder || echo built-in rules))"
