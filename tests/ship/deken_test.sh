#!/bin/sh
# Makes the deken package of this build into a temporary folder and checks its name, that it
# is a zip holding LIBRARY/<object>/ with binary and help patch plus README.md and LICENSE,
# that the packaged binaries load, the objects list and the checksum.
# usage: deken_test.sh CMAKE SOURCE_DIR BUILD_DIR LIBRARY VERSION ARCH EXTENSION SHIP_LOAD OBJECT...
set -eu
. "$(dirname "$0")/common.sh"
cmake=$1 src=$2 build=$3 lib=$4 version=$5 arch=$6 ext=$7 load=$8
shift 8
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

objects=$(echo "$@" | tr ' ' ',')
"$cmake" -DLIBRARY="$lib" -DVERSION="$version" -DARCH="$arch" -DOBJECTS="$objects" -DEXTENSION="$ext" \
    -DSOURCE_DIR="$src" -DBUILD_DIR="$build" -DOUT_DIR="$out" -P "$src/packaging/deken.cmake" >/dev/null ||
    fail "making the package failed"

dek="$out/$lib[v$version]($arch).dek"
[ "$(ls "$out")" = "$(printf '%s\n' "$lib[v$version]($arch).dek" "$lib[v$version]($arch).dek.sha256" "$lib[v$version]($arch).dek.txt")" ] ||
    fail "package files: $(ls "$out")"
[ "$(head -c 4 "$dek" | od -An -c | tr -d ' ')" = 'PK003004' ] || fail "$dek is not a zip archive"

mkdir "$out/x"
(cd "$out/x" && "$cmake" -E tar xf "$dek") || fail "the package does not unpack"
(echo "$lib/README.md"; echo "$lib/LICENSE"; for n; do echo "$lib/$n/$n$ext"; echo "$lib/$n/$n-help.pd"; done) |
    check_tree "$out/x" "the package"
for n; do
    cmp "$build/$n/$n$ext" "$out/x/$lib/$n/$n$ext" || fail "$n: packaged binary differs from the build"
    cmp "$src/$n/$n-help.pd" "$out/x/$lib/$n/$n-help.pd" || fail "$n: packaged help patch differs"
done
cmp "$src/README.md" "$out/x/$lib/README.md" || fail "packaged README differs"
cmp "$src/LICENSE" "$out/x/$lib/LICENSE" || fail "packaged LICENSE differs"
on_target "$load" "$out/x/$lib" "$@" >/dev/null || fail "the packaged binaries do not load"

# The objects list: one line per object, its name, a tab, the help patch's DESCRIPTION.
tab=$(printf '\t')
for n; do
    d=$(sed -n 's/^#X text [0-9]* [0-9]* DESCRIPTION \(.*\), f [0-9]*;$/\1/p' "$src/$n/$n-help.pd" | sed 's/ \\,/,/g')
    [ -n "$d" ] || fail "$n: no one-line DESCRIPTION in its help patch"
    echo "$n$tab$d"
done >"$out/expected.txt"
cmp "$out/expected.txt" "$dek.txt" || fail "objects list:
$(cat "$dek.txt")"

[ "$(cat "$dek.sha256")" = "$(sha256sum "$dek" | cut -d' ' -f1)" ] || fail "checksum does not match the package"
echo "deken package $lib[v$version]($arch).dek: ok"
