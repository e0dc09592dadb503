#!/bin/sh
# Builds the three objects with the top-level Makefile from the unpacked sources package,
# with real pd-lib-builder (RULES pdlibbuilder: the one in PDLIBBUILDER_DIR, by default
# Debian's in /usr/share/pd-lib-builder; skipped where there is none) or with the built-in
# Linux rules (RULES builtin), and runs `make`, `make floatsize=64` and
# `make install` in every order one after the other. After each step every binary must be
# of its own float size, load in a host of that float size (this build's, and the other
# build's when given), export just its entry points and need nothing but libc and libm;
# `make install` must put exactly the stripped binaries beside their help patches, the README
# for Pd users with its pictures and LICENSE into PDLIBDIR/pdtrio under DESTDIR (without
# PDLIBDIR into HOME's .local/lib/pd/extra, as CMake does); `make uninstall` of one float size
# must keep what the other's binaries use, name each file it keeps that the install did not
# put there, and take the folders the install made once empty, never one that was there
# before; after `make PLATFORM=aarch64-linux-gnu` (natively,
# where that compiler is installed) a plain `make` must build for this machine again and
# `make install` install it all; an install that cannot strip must install nothing. The build must give no warning, and the
# objects the same inlets and outlets as the CMake build's. A cross build gives its target's
# triplet in MAKE_PLATFORM, which make gets as PLATFORM; its hosts run under its emulator.
# usage: makefile_test.sh RULES CMAKE SOURCE_DIR BUILD_DIR FLOATSIZE SHIP_LOAD [OTHER_BUILD_DIR] -- OBJECT...
set -eu
. "$(dirname "$0")/common.sh"
rules=$1 cmake=$2 src=$3 build=$4 floatsize=$5 load=$6
shift 6
other=
[ "$1" = -- ] || { other=$1; shift; }
shift
objects="$*"
platform=${MAKE_PLATFORM:-}

pdlibbuilder=${PDLIBBUILDER_DIR:-/usr/share/pd-lib-builder}
case $rules in
pdlibbuilder)
    [ -f "$pdlibbuilder/Makefile.pdlibbuilder" ] || { echo "pd-lib-builder is not installed"; exit 77; }
    banner="using Makefile.pdlibbuilder version" ;;
builtin)
    pdlibbuilder=/nonexistent banner="using packaging/linux-rules.mk" ;;
*) fail "RULES must be pdlibbuilder or builtin, not $rules" ;;
esac

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The hosts that load each float size's binaries: this build's, and the other build's, each
# run through its build's run-on-target.
load32= load64= run32= run64=
if [ "$floatsize" = 64 ]; then load64=$load run64=$RUN_ON_TARGET; else load32=$load run32=$RUN_ON_TARGET; fi
if [ -n "$other" ]; then
    if [ "$floatsize" = 64 ]; then
        load32=$other/tests/ship/ship_load run32=$other/run-on-target
    else
        load64=$other/tests/ship/ship_load run64=$other/run-on-target
    fi
fi
# The extensions of the target's binaries (the first word of PLATFORM, or this machine's).
machine=${platform:-$(uname -m)}
ext32=$(target_extension "$src" Linux "${machine%%-*}" 32) ext64=$(target_extension "$src" Linux "${machine%%-*}" 64)

"$cmake" -DLIBRARY=pdtrio -DVERSION=0 -DARCH=Sources -DOBJECTS="$(echo $objects | tr ' ' ,)" \
    -DSOURCE_DIR="$src" -DOUT_DIR="$tmp" -P "$src/packaging/deken.cmake" >/dev/null || fail "making the sources package failed"
(cd "$tmp" && "$cmake" -E tar xf "pdtrio[v0](Sources).dek") || fail "the sources package does not unpack"
work=$tmp/pdtrio
dest=$tmp/destdir
installed=$dest/opt/pd/extra/pdtrio

# Every binary of each float size, wherever it is, must be of that size and load in its host.
check_binaries() {
    for size in 32 64; do
        eval "e=\$ext$size l=\$load$size r=\$run$size"
        for dir in "$work" "$installed"; do
            [ -f "$dir/vorlix$e" ] || continue
            for n in $objects; do
                [ -f "$dir/$n$e" ] || fail "$1: $dir has vorlix$e but not $n$e"
                check_float_size "$dir/$n$e" "$size"
                check_linkage "$dir/$n$e" "$n"
            done
            if [ -n "$l" ]; then
                "$r" "$l" "$dir" $objects >"$tmp/counts" || fail "$1: the $size-bit binaries in $dir do not load"
            fi
        done
    done
}

# step NAME MAKE-ARGS...: one make run, then the checks.
step() {
    name=$1
    shift
    make -C "$work" PDLIBBUILDER_DIR="$pdlibbuilder" ${platform:+PLATFORM="$platform"} "$@" >"$tmp/make.log" 2>&1 ||
        { cat "$tmp/make.log"; fail "$name failed"; }
    grep -q -F "$banner" "$tmp/make.log" || fail "$name did not run the $rules rules:
$(cat "$tmp/make.log")"
    if grep -i 'warning:' "$tmp/make.log"; then fail "$name warns"; fi
    case " $* " in *" floatsize=64 "*) e=$ext64 ;; *) e=$ext32 ;; esac
    for n in $objects; do
        [ -f "$work/$n$e" ] || fail "$name did not make $n$e"
        case " $* " in *" install "*) [ -f "$installed/$n$e" ] || fail "$name did not install $n$e" ;; esac
    done
    check_binaries "$name (after $steps)"
    steps="$steps, $name"
}

where="DESTDIR=$dest PDLIBDIR=/opt/pd/extra"
install="install $where"
steps=start
# Every order of the three: each one follows each other one somewhere in this sequence.
step "make" -j3
step "make floatsize=64" -j3 floatsize=64
step "make install" $install
step "make"
step "make install" $install
step "make floatsize=64" floatsize=64
step "make"
step "make install floatsize=64" $install floatsize=64

# Both float sizes side by side in the library folder, stripped, each loading with the
# folder as the search path and finding its help patch beside it.
library_files "$src" "$ext32 $ext64" $objects | check_tree "$installed" "make install's PDLIBDIR/pdtrio"
check_copies "$src" "$installed"
for n in $objects; do
    check_stripped "$installed/$n$ext32"
    check_stripped "$installed/$n$ext64"
    cmp -s "$work/$n/$n-help.pd" "$installed/$n-help.pd" || fail "installed $n-help.pd differs"
done
for size in 32 64; do
    eval "l=\$load$size r=\$run$size"
    [ -z "$l" ] || "$r" "$l" --help-beside "$installed" $objects >/dev/null ||
        fail "the $size-bit objects do not load from $installed with their help beside"
done

# The same objects as the CMake build makes.
on_target "$load" "$work" $objects >"$tmp/make.counts" || fail "the Makefile's binaries do not load"
on_target "$load" "$build" $objects >"$tmp/cmake.counts" || fail "the CMake build's binaries do not load"
cmp -s "$tmp/make.counts" "$tmp/cmake.counts" || fail "inlet or outlet counts differ between the builds"

# mk ARGS...: one more make run in the sources, its output in $tmp/make.log.
mk() {
    make -C "$work" PDLIBBUILDER_DIR="$pdlibbuilder" ${platform:+PLATFORM="$platform"} "$@" >"$tmp/make.log" 2>&1 ||
        { cat "$tmp/make.log"; fail "make $* failed"; }
}

# Uninstalling one float size leaves the other's binaries with everything they use; the
# other's uninstall then empties the folder.
mk uninstall $where floatsize=64
library_files "$src" "$ext32" $objects | check_tree "$installed" "the folder after make uninstall floatsize=64"
check_copies "$src" "$installed"
mk uninstall $where
[ ! -e "$installed" ] || fail "make uninstall of both float sizes left $(find "$installed")"

# Without PDLIBDIR, on Linux, the folder CMake installs into without a prefix: HOME's
# .local/lib/pd/extra (staged here, so that nothing lands outside the test's folder).
home=$tmp/home stage=$tmp/stage
mkdir "$home"
HOME=$home mk install DESTDIR="$stage"
library_files "$src" "$ext32" $objects | check_tree "$stage$home/.local/lib/pd/extra/pdtrio" "make install without PDLIBDIR"
HOME=$home mk uninstall DESTDIR="$stage"
# the folders the install made (the stage among them) go with it
[ ! -e "$stage" ] || fail "make uninstall without PDLIBDIR left $(find "$stage")"

# As root into /usr/lib/pd/extra (staged), where /usr was there before: a file the install did
# not put there stays, named with the reason; once it is gone, another uninstall takes the
# folders the install made, and leaves /usr.
root=$tmp/root kept=$tmp/root/usr/lib/pd/extra/pdtrio
mkdir -p "$root/usr"
mk install DESTDIR="$root" PDLIBDIR=/usr/lib/pd/extra
echo "a table" >"$kept/table.txt"
mk uninstall DESTDIR="$root" PDLIBDIR=/usr/lib/pd/extra
grep -q -F "Keeping $kept/table.txt: this install did not put it there" "$tmp/make.log" ||
    fail "make uninstall did not say that it kept $kept/table.txt and why:
$(cat "$tmp/make.log")"
[ "$(cd "$root" && find . -type f)" = ./usr/lib/pd/extra/pdtrio/table.txt ] ||
    fail "make uninstall with a table in the folder left $(find "$root" -type f)"
rm "$kept/table.txt"
mk uninstall DESTDIR="$root" PDLIBDIR=/usr/lib/pd/extra
[ "$(cd "$root" && find . | sort | tr '\n' ' ')" = ". ./usr " ] ||
    fail "make uninstall took a folder that was there before, or left one: $(find "$root")"

# A change of PLATFORM rebuilds the objects as a change of float size does: after a build for
# arm64, a plain make builds for this machine again, and make install installs it all.
cross=aarch64-linux-gnu
if [ -z "$platform" ] && command -v "$cross-g++" >/dev/null; then
    mk clean
    make -C "$work" PDLIBBUILDER_DIR="$pdlibbuilder" PLATFORM=$cross -j3 >"$tmp/make.log" 2>&1 ||
        { cat "$tmp/make.log"; fail "make PLATFORM=$cross failed"; }
    readelf -h "$work/vorlix$ext32" | grep -q AArch64 || fail "make PLATFORM=$cross did not build for arm64"
    # An install whose strip cannot read the binaries (this machine's strip, for arm64 ones)
    # fails before it copies anything.
    rm -rf "$dest"
    if make -C "$work" PDLIBBUILDER_DIR="$pdlibbuilder" PLATFORM=$cross STRIP=strip $install >"$tmp/make.log" 2>&1; then
        fail "make install with a strip that cannot read the binaries succeeded"
    fi
    [ ! -e "$dest" ] || fail "a failed make install left $(find "$dest")"
    mk -j3
    rm -rf "$dest"
    mk $install
    check_binaries "make after make PLATFORM=$cross"
    library_files "$src" "$ext32" $objects | check_tree "$installed" "make install after make PLATFORM=$cross, make"
    steps="$steps, make clean, make PLATFORM=$cross, make, make install"
fi

make -C "$work" PDLIBBUILDER_DIR="$pdlibbuilder" ${platform:+PLATFORM="$platform"} clean >/dev/null 2>&1 || fail "make clean failed"
left=$(cd "$work" && find . -name '*.o' -o -name '*.so' -o -name '*.pd_linux' -o -name 'pdtrio.target' -o -name pdtrio.readme)
[ -z "$left" ] || fail "make clean left $left"
echo "Makefile with the $rules rules${platform:+ for $platform}: $steps: ok$([ -n "$load32" ] && [ -n "$load64" ] && echo ', loaded in both hosts')"
