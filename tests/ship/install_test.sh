#!/bin/sh
# Installs the library with CMake, as the README tells, from a fresh release build of the
# sources with HOME pointing at an empty folder: with --prefix, with no prefix (HOME's
# .local), with CMAKE_INSTALL_PREFIX, staged with DESTDIR, and with PDLIBDIR. Each time the
# library folder must hold exactly the stripped binaries beside their help patches, README.md
# with its pictures and LICENSE, load with that folder as the search path and find each help patch beside its
# binary; nothing may land elsewhere, in HOME least of all. Uninstall must remove it all.
# usage: install_test.sh CMAKE SOURCE_DIR FLOATSIZE EXTENSION SHIP_LOAD CC CXX OBJECT...
set -eu
. "$(dirname "$0")/common.sh"
cmake=$1 src=$2 floatsize=$3 ext=$4 load=$5 cc=$6 cxx=$7
shift 7
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
home=$tmp/home build=$tmp/build
mkdir "$home"
export HOME="$home"
unset PDLIBDIR DESTDIR || true

configure() {
    "$cmake" -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DPD_FLOATSIZE="$floatsize" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "$@" \
        >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "configuring with $* failed"; }
}

# install WHERE ARGS...: runs cmake --install with ARGS and checks that the library folder
# WHERE/pdtrio is all it wrote (the install manifest lists nothing else).
install_into() {
    where=$1
    shift
    "$cmake" --install "$build" "$@" >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "install $* failed"; }
    folder=$where/pdtrio
    [ -d "$folder" ] || fail "install $* did not make $folder:
$(cat "$tmp/log")"
    outside=$(grep -v -F "${folder#"${DESTDIR:-}"}/" "$build/install_manifest.txt" || true)
    [ -z "$outside" ] || fail "install $* also wrote $outside"
    library_files "$src" "$ext" $objects | check_tree "$folder" "$folder"
    for n in $objects; do
        "$strip" --strip-unneeded -o "$tmp/stripped" "$build/$n/$n$ext"
        cmp -s "$tmp/stripped" "$folder/$n$ext" || fail "$folder/$n$ext is not the build's binary, stripped"
        check_stripped "$folder/$n$ext"
        check_float_size "$folder/$n$ext" "$floatsize"
        check_linkage "$folder/$n$ext" "$n"
        cmp -s "$src/$n/$n-help.pd" "$folder/$n-help.pd" || fail "$folder/$n-help.pd differs from the source"
    done
    check_copies "$src" "$folder"
    on_target "$load" --help-beside "$folder" $objects >/dev/null || fail "the objects do not load from $folder with their help beside"
    [ -z "$(ls -A "$home")" ] || [ "$where" = "$home/.local/lib/pd/extra" ] || fail "install $* wrote into HOME: $(find "$home")"
}

uninstall() {
    "$cmake" --build "$build" --target uninstall >/dev/null || fail "uninstall failed"
    [ ! -e "$1/pdtrio" ] || fail "uninstall left $1/pdtrio: $(find "$1/pdtrio")"
}

objects="$*"
configure
strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")
"$cmake" --build "$build" -j 2 --target $objects >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "build failed"; }

install_into "$tmp/p1/lib/pd/extra" --prefix "$tmp/p1"
uninstall "$tmp/p1/lib/pd/extra"
install_into "$home/.local/lib/pd/extra"
uninstall "$home/.local/lib/pd/extra"
[ -z "$(find "$home" -type f)" ] || fail "uninstall left files in HOME: $(find "$home" -type f)"
rm -rf "$home" && mkdir "$home"

configure -DCMAKE_INSTALL_PREFIX="$tmp/p2"
install_into "$tmp/p2/lib/pd/extra"
export DESTDIR="$tmp/stage"
install_into "$tmp/stage/usr/lib/pd/extra" --prefix /usr
uninstall "$tmp/stage/usr/lib/pd/extra"
unset DESTDIR

export PDLIBDIR="$tmp/externals"
configure
unset PDLIBDIR
install_into "$tmp/externals" --prefix "$tmp/p3"
[ ! -e "$tmp/p3" ] || fail "PDLIBDIR did not override --prefix: $(find "$tmp/p3")"
echo "CMake install: --prefix, default HOME/.local, CMAKE_INSTALL_PREFIX, DESTDIR, PDLIBDIR: ok"
