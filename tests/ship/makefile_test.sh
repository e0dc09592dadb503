#!/bin/sh
# Builds the three objects with the top-level Makefile in a copy of the sources, once with
# pd-lib-builder (where installed) and once with its built-in Linux rules, and checks that the
# binaries load, have the same inlets, outlets and exports as the CMake build's, need nothing
# but libc and libm, and that `make install` honours PDLIBDIR and DESTDIR. A cross build gives
# its target's triplet in MAKE_PLATFORM, which make gets as PLATFORM. ELFCHECK is the binary
# check (exports, NEEDED, glibc symbol versions) the CMake build's binaries pass.
# usage: makefile_test.sh SOURCE_DIR BUILD_DIR FLOATSIZE EXTENSION SHIP_LOAD OBJECT...
set -eu
. "$(dirname "$0")/common.sh"
src=$1 build=$2 floatsize=$3 ext=$4 load=$5
shift 5
platform=${MAKE_PLATFORM:-}

# make_with NAME PDLIBBUILDER_DIR OBJECT...: the whole check with one set of rules.
make_with() {
    rules=$1 pdlibbuilder=$2
    shift 2
    work=$build/tests/ship/makefile-build-$rules
    rm -rf "$work"
    mkdir -p "$work"
    cp "$src/Makefile" "$src/README.md" "$src/LICENSE" "$work/"
    cp -R "$src/host" "$src/packaging" "$work/"
    for n; do
        mkdir "$work/$n"
        cp "$src/$n/"*.cpp "$src/$n/$n-help.pd" "$work/$n/"
        cp "$src/$n/"*.h "$work/$n/" 2>/dev/null || true
    done
    make -C "$work" floatsize="$floatsize" PDLIBBUILDER_DIR="$pdlibbuilder" ${platform:+PLATFORM="$platform"} \
        >"$work/make.log" 2>&1 || { cat "$work/make.log"; fail "$rules: make failed"; }

    on_target "$load" "$work" "$@" >"$work/make.counts" || fail "$rules: the Makefile's binaries do not load"
    on_target "$load" "$build" "$@" >"$work/cmake.counts" || fail "the CMake build's binaries do not load"
    cmp "$work/make.counts" "$work/cmake.counts" || fail "$rules: inlet or outlet counts differ between the builds"

    for n; do
        made=$work/$n$ext
        [ -f "$made" ] || fail "$rules: make did not produce $n$ext"
        [ "$(exports_of "$made")" = "$(expected_exports "$n")" ] || fail "$n: $rules build exports: $(exports_of "$made")"
        [ "$(exports_of "$build/$n/$n$ext")" = "$(expected_exports "$n")" ] || fail "$n: CMake build exports: $(exports_of "$build/$n/$n$ext")"
        [ -z "$(extra_needs_of "$made")" ] || fail "$n: the $rules build needs $(extra_needs_of "$made")"
        [ -z "$(extra_needs_of "$build/$n/$n$ext")" ] || fail "$n: the CMake build needs $(extra_needs_of "$build/$n/$n$ext")"
        on_target "$ELFCHECK" "$made" $(expected_exports "$n") >"$work/elfcheck.log" ||
            fail "the $rules build's $(cat "$work/elfcheck.log")"
        [ "$(elf_machine_of "$made")" = "$(elf_machine_of "$build/$n/$n$ext")" ] ||
            fail "$n: the $rules build is for $(elf_machine_of "$made"), the CMake build for $(elf_machine_of "$build/$n/$n$ext")"
    done

    dest=$work/destdir
    make -C "$work" install floatsize="$floatsize" PDLIBBUILDER_DIR="$pdlibbuilder" ${platform:+PLATFORM="$platform"} \
        DESTDIR="$dest" PDLIBDIR=/opt/pd/extra >>"$work/make.log" 2>&1 ||
        { cat "$work/make.log"; fail "$rules: make install failed"; }
    (echo README.md; echo LICENSE; for n; do echo "$n$ext"; echo "$n-help.pd"; done) |
        check_tree "$dest/opt/pd/extra/pdtrio" "$rules: make install's PDLIBDIR/pdtrio"
    on_target "$load" "$dest/opt/pd/extra/pdtrio" "$@" >/dev/null || fail "$rules: the binaries make install put do not load"
    echo "Makefile build with $rules${platform:+ for $platform}: ok"
}

if [ -f /usr/share/pd-lib-builder/Makefile.pdlibbuilder ]; then
    make_with pd-lib-builder /usr/share/pd-lib-builder "$@"
fi
make_with built-in-rules /nonexistent "$@"
