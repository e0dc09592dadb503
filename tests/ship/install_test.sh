#!/bin/sh
# Installs the library with CMake, as the README tells, from a fresh release build of the
# sources with HOME pointing at an empty folder: with --prefix, with no prefix (HOME's
# .local, the HOME of the install, not of the configure), with CMAKE_INSTALL_PREFIX, staged
# with DESTDIR, and with PDLIBDIR. Each time the library folder must hold exactly the stripped
# binaries beside their help patches, the README for Pd users with its pictures and LICENSE,
# load with that folder as the search path and find each help patch beside its binary;
# nothing may land elsewhere, in HOME least of all. Uninstall must empty exactly the
# destination it is given (prefix and DESTDIR), from that destination's own record, say so
# when it has none, keep the files that the other float size's binaries there still use,
# name each file it keeps that the install did not put there, and take the folders the
# install made once empty (pdrun's component too), never one that was there before.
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
    configure_in "$build" "$floatsize" "$@"
}
# configure_in BUILD FLOATSIZE ARGS...
configure_in() {
    b=$1 size=$2
    shift 2
    "$cmake" -S "$src" -B "$b" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DPD_FLOATSIZE="$size" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "$@" \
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
        "$strip" $strip_flags -o "$tmp/stripped" "$build/$n/$n$ext"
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

# uninstall_from BUILD ARGS...: the uninstall component of BUILD, with ARGS (--prefix P); its
# output in $tmp/uninstall.log.
uninstall_from() {
    b=$1
    shift
    "$cmake" --install "$b" --component uninstall "$@" >"$tmp/uninstall.log" 2>&1 ||
        { cat "$tmp/uninstall.log"; fail "uninstall $* failed"; }
}

objects="$*"
configure
strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")
# the README's pictures target is there without the suite too (tools/ is added from the top)
"$cmake" --build "$build" --target help | grep -q -x '\.\.\. pictures' ||
    fail "a build with BUILD_TESTING=OFF has no pictures target"
"$cmake" --build "$build" -j 2 --target $objects pdrun >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "build failed"; }

install_into "$tmp/p1/lib/pd/extra" --prefix "$tmp/p1"
uninstall_from "$build" --prefix "$tmp/p1"
[ ! -e "$tmp/p1/lib/pd/extra/pdtrio" ] || fail "uninstall --prefix left $(find "$tmp/p1")"
install_into "$home/.local/lib/pd/extra"
uninstall "$home/.local/lib/pd/extra"
# the folders the install made go with it, once empty: HOME is as it was, empty
[ -z "$(ls -A "$home")" ] || fail "uninstall left in HOME: $(find "$home")"

# folders_of DIR: every folder and file under DIR, one line, for comparing what is left.
folders_of() {
    (cd "$1" && find . | sort | tr '\n' ' ')
}
# A folder that was there before the install stays, empty or not: HOME's own externals
# folder, and as root (staged here) /usr/lib, while the /usr/lib/pd the install made goes.
mkdir -p "$home/.local/lib/pd/extra"
install_into "$home/.local/lib/pd/extra"
uninstall "$home/.local/lib/pd/extra"
[ "$(folders_of "$home")" = ". ./.local ./.local/lib ./.local/lib/pd ./.local/lib/pd/extra " ] ||
    fail "uninstall took a folder that was there before the install, or left one: $(folders_of "$home")"
rm -rf "$home" && mkdir "$home"
mkdir -p "$tmp/root/usr/lib"
export DESTDIR="$tmp/root"
install_into "$tmp/root/usr/lib/pd/extra" --prefix /usr
uninstall_from "$build" --prefix /usr
unset DESTDIR
[ "$(folders_of "$tmp/root")" = ". ./usr ./usr/lib " ] ||
    fail "uninstall --prefix /usr took a folder that was there before, or left one: $(folders_of "$tmp/root")"

# A file the install did not put there (a table the help patch wrote) stays, and uninstall
# says which and why; once it is gone, another uninstall takes the rest.
kept=$tmp/k/lib/pd/extra/pdtrio
install_into "$tmp/k/lib/pd/extra" --prefix "$tmp/k"
echo "a table" >"$kept/table.txt"
uninstall_from "$build" --prefix "$tmp/k"
grep -q -F "Keeping $kept/table.txt: this install did not put it there" "$tmp/uninstall.log" ||
    fail "uninstall did not say that it kept $kept/table.txt and why:
$(cat "$tmp/uninstall.log")"
[ "$(cd "$tmp/k" && find . -type f)" = ./lib/pd/extra/pdtrio/table.txt ] ||
    fail "uninstall with a table in the folder left $(find "$tmp/k" -type f)"
rm "$kept/table.txt"
uninstall_from "$build" --prefix "$tmp/k"
[ ! -e "$tmp/k" ] || fail "uninstall after the table was gone left $(find "$tmp/k")"

# pdrun's own install into the same prefix is recorded with the library's: one uninstall
# takes both and the folders they made.
install_into "$tmp/r/lib/pd/extra" --prefix "$tmp/r"
"$cmake" --install "$build" --component pdrun --prefix "$tmp/r" >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "installing pdrun failed"; }
ls "$tmp/r/bin/pdrun"* >/dev/null 2>&1 || fail "the pdrun component did not install into $tmp/r/bin"
uninstall_from "$build" --prefix "$tmp/r"
[ ! -e "$tmp/r" ] || fail "uninstalling the library and pdrun left $(find "$tmp/r")"

# The home is the one of whoever installs, not of whoever configured: the same build folder,
# configured above with HOME=$home, installed and uninstalled with another HOME.
other_home=$tmp/other-home
mkdir "$other_home"
export HOME="$other_home"
install_into "$other_home/.local/lib/pd/extra"
[ -z "$(ls -A "$home")" ] || fail "an install with HOME=$other_home wrote into the configuring HOME: $(find "$home")"
uninstall "$other_home/.local/lib/pd/extra"
export HOME="$home"

# Two prefixes: each install has its own record, so uninstalling the first empties it and
# leaves the second, installed after it, whole.
install_into "$tmp/q1/lib/pd/extra" --prefix "$tmp/q1"
install_into "$tmp/q2/lib/pd/extra" --prefix "$tmp/q2"
uninstall_from "$build" --prefix "$tmp/q1"
[ ! -e "$tmp/q1/lib/pd/extra/pdtrio" ] || fail "uninstalling the first of two prefixes left $(find "$tmp/q1")"
library_files "$src" "$ext" $objects | check_tree "$tmp/q2/lib/pd/extra/pdtrio" "the second prefix after uninstalling the first"
uninstall_from "$build" --prefix "$tmp/q2"
[ ! -e "$tmp/q2/lib/pd/extra/pdtrio" ] || fail "uninstalling the second prefix left $(find "$tmp/q2")"

# Staged with DESTDIR: a plain uninstall of the same prefix aims at the real folder, for which
# there is no record: it says so and removes nothing there (a file planted where the real
# install would be stays), nor in the stage; with the same DESTDIR it empties the stage.
real=$tmp/real/lib/pd/extra/pdtrio
export DESTDIR="$tmp/stage"
install_into "$tmp/stage$tmp/real/lib/pd/extra" --prefix "$tmp/real"
unset DESTDIR
mkdir -p "$real"
echo planted >"$real/vorlix$ext"
uninstall_from "$build" --prefix "$tmp/real"
grep -q -F "No install of this build recorded for $real: nothing removed" "$tmp/uninstall.log" ||
    fail "uninstall without DESTDIR did not say it has no record for $real:
$(cat "$tmp/uninstall.log")"
[ "$(cat "$real/vorlix$ext")" = planted ] || fail "uninstall without DESTDIR removed $real/vorlix$ext"
library_files "$src" "$ext" $objects | check_tree "$tmp/stage$real" "the stage after an uninstall without DESTDIR"
export DESTDIR="$tmp/stage"
uninstall_from "$build" --prefix "$tmp/real"
unset DESTDIR
grep -q -F "Uninstalling from $tmp/stage$real" "$tmp/uninstall.log" || fail "uninstall did not name $tmp/stage$real:
$(cat "$tmp/uninstall.log")"
[ ! -e "$tmp/stage$real" ] || fail "uninstall with DESTDIR left $(find "$tmp/stage")"
rm -rf "$tmp/real"

# Both float sizes in one folder share the help patches, README, LICENSE and doc/: uninstalling
# one size removes its binaries only, the other's keep all they use; uninstalling the other
# then empties the folder.
case $floatsize in 32) size2=64 ;; *) size2=32 ;; esac
build2=$tmp/build-$size2
both=$tmp/both/lib/pd/extra/pdtrio
configure_in "$build2" "$size2" -DCMAKE_INSTALL_PREFIX="$tmp/both"
"$cmake" --build "$build2" -j 2 --target $objects >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "the $size2-bit build failed"; }
ext2=$(cd "$build2/vorlix" && ls vorlix.* | sed 's/^vorlix//')
install_into "$tmp/both/lib/pd/extra" --prefix "$tmp/both"
"$cmake" --install "$build2" >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "the $size2-bit install failed"; }
library_files "$src" "$ext $ext2" $objects | check_tree "$both" "both float sizes' folder"
"$cmake" --build "$build2" --target uninstall >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "the $size2-bit uninstall failed"; }
library_files "$src" "$ext" $objects | check_tree "$both" "the folder after uninstalling the $size2-bit binaries"
check_copies "$src" "$both"
on_target "$load" --help-beside "$both" $objects >/dev/null || fail "the $floatsize-bit objects do not load after the $size2-bit uninstall"
uninstall_from "$build" --prefix "$tmp/both"
[ ! -e "$both" ] || fail "uninstalling both float sizes left $(find "$both")"

configure -DCMAKE_INSTALL_PREFIX="$tmp/p2"
install_into "$tmp/p2/lib/pd/extra"
export DESTDIR="$tmp/stage"
install_into "$tmp/stage/usr/lib/pd/extra" --prefix /usr
uninstall_from "$build" --prefix /usr
[ ! -e "$tmp/stage/usr/lib/pd/extra/pdtrio" ] || fail "uninstall with DESTDIR left $(find "$tmp/stage")"
unset DESTDIR

export PDLIBDIR="$tmp/externals"
configure
unset PDLIBDIR
install_into "$tmp/externals" --prefix "$tmp/p3"
[ ! -e "$tmp/p3" ] || fail "PDLIBDIR did not override --prefix: $(find "$tmp/p3")"
echo "CMake install: --prefix, default HOME/.local read when installing, CMAKE_INSTALL_PREFIX, DESTDIR, PDLIBDIR; uninstall per destination and per float size: ok"
