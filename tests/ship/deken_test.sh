#!/bin/sh
# Makes the deken package of this build and the sources package into a temporary folder and
# checks their names, that they are zip archives, the objects lists and the checksums. The
# binary package, unpacked into a folder as Pd's package manager does, must give the library
# folder LIBRARY/ with exactly each stripped binary beside its help patch, the README for Pd users with
# its pictures and LICENSE, whose objects load with that folder as the search path and find
# their help patch beside their binary. The sources package holds what the Makefile builds and installs from
# (the whole README with its pictures), unchanged
# (makefile_test.sh builds from it).
# For macOS the binaries are checked by bincheck (SHIP_LOAD) instead, never loaded.
# usage: deken_test.sh CMAKE SOURCE_DIR BUILD_DIR LIBRARY VERSION ARCH EXTENSION FLOATSIZE STRIP SHIP_LOAD OBJECT...
set -eu
. "$(dirname "$0")/common.sh"
cmake=$1 src=$2 build=$3 lib=$4 version=$5 arch=$6 ext=$7 floatsize=$8 strip=$9 load=${10}
shift 10
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
objects=$(echo "$@" | tr ' ' ',')

# package ARCH [ARGS]: makes LIB[vVERSION](ARCH).dek, checks its companions and unpacks it
# into $out/ARCH/.
package() {
    a=$1
    shift
    "$cmake" -DLIBRARY="$lib" -DVERSION="$version" -DARCH="$a" -DOBJECTS="$objects" \
        -DSOURCE_DIR="$src" -DOUT_DIR="$out/dek" "$@" -P "$src/packaging/deken.cmake" >/dev/null ||
        fail "making the $a package failed"
    dek="$out/dek/$lib[v$version]($a).dek"
    [ "$(cd "$out/dek" && ls "$lib[v$version]($a)".dek*)" = "$(printf '%s\n' "$lib[v$version]($a).dek" \
        "$lib[v$version]($a).dek.sha256" "$lib[v$version]($a).dek.txt")" ] || fail "package files: $(ls "$out/dek")"
    [ "$(head -c 4 "$dek" | od -An -c | tr -d ' ')" = 'PK003004' ] || fail "$dek is not a zip archive"
    cmp "$out/expected.txt" "$dek.txt" || fail "objects list of the $a package:
$(cat "$dek.txt")"
    [ "$(cat "$dek.sha256")" = "$(sha256sum "$dek" | cut -d' ' -f1)" ] || fail "checksum does not match the $a package"
    mkdir "$out/$a"
    (cd "$out/$a" && "$cmake" -E tar xf "$dek") || fail "the $a package does not unpack"
}

# The objects list: one line per object, its name, a tab, the help patch's DESCRIPTION.
tab=$(printf '\t')
for n; do
    d=$(sed -n 's/^#X text [0-9]* [0-9]* DESCRIPTION \(.*\), f [0-9]*;$/\1/p' "$src/$n/$n-help.pd" | sed 's/ \\,/,/g')
    [ -n "$d" ] || fail "$n: no one-line DESCRIPTION in its help patch"
    echo "$n$tab$d"
done >"$out/expected.txt"

package "$arch" -DBUILD_DIR="$build"
folder=$out/$arch/$lib
library_files "$src" "$ext" "$@" | check_tree "$folder" "the $arch package's $lib/"
mkdir "$out/stripped"
for n; do
    # under the binary's own name, which a macOS code signature holds
    flags=$strip_flags
    is_macho "$build/$n/$n$ext" && flags=$darwin_strip_flags
    # shellcheck disable=SC2086 # the flags are words
    "$strip" $flags -o "$out/stripped/$n$ext" "$build/$n/$n$ext"
    cmp -s "$out/stripped/$n$ext" "$folder/$n$ext" || fail "$n: packaged binary is not the build's, stripped"
    check_stripped "$folder/$n$ext"
    check_float_size "$folder/$n$ext" "$floatsize"
    cmp "$src/$n/$n-help.pd" "$folder/$n-help.pd" || fail "$n: packaged help patch differs"
done
check_copies "$src" "$folder"
if is_macho "$folder/$1$ext"; then
    # nothing built for macOS runs here: LOAD is the build machine's bincheck, and each
    # packaged binary must pass it as the build's own do (BINCHECK_OPTIONS say what it expects)
    for n; do
        # shellcheck disable=SC2086
        "$load" ${BINCHECK_OPTIONS:?} "$folder/$n$ext" $(expected_exports "$n") >/dev/null ||
            fail "$n: the packaged binary fails bincheck"
    done
else
    on_target "$load" --help-beside "$folder" "$@" >/dev/null || fail "the packaged objects do not load from $folder with their help beside"
fi

package Sources
(cd "$src" && {
    echo README.md; echo LICENSE; echo Makefile; ls packaging/*.txt packaging/*.mk packaging/*.sed packaging/*.sh
    find doc -type f
    ls host/*.h
    for n; do ls "$n"/*.cpp "$n"/*.h "$n/$n-help.pd" 2>/dev/null || true; done
}) | sort -u >"$out/sources.txt"
grep -q -x 'host/pdhost.h' "$out/sources.txt" || fail "the sources list misses host/pdhost.h"
for n; do grep -q -x "$n/$n.cpp" "$out/sources.txt" || fail "the sources list misses $n/$n.cpp"; done
check_tree "$out/Sources/$lib" "the Sources package's $lib/" <"$out/sources.txt"
while read -r f; do
    cmp -s "$src/$f" "$out/Sources/$lib/$f" || fail "$f differs in the Sources package"
done <"$out/sources.txt"
echo "deken packages $lib[v$version]($arch).dek and $lib[v$version](Sources).dek: ok"
