#!/bin/sh
# Each build fact is written in one place, which every part of the build reads: this fails
# when a second copy appears in the sources (documentation, pictures and patches aside).
#   the objects     packaging/objects.txt: no other line names them all
#   the targets     packaging/targets.txt: no other line names two of its presets, but the
#                   presets made from it (CMakePresets.json, checked by ship.presets)
#   the flags       packaging/flags.txt: no other file sets a plug-in flag or the file offsets
#   the install     packaging/install.txt: no other build file says how to strip
#   the version     CMakeLists.txt: no other file holds it, but the README and the help
#                   patches, which must hold that one (checked here, and by the help tests)
#   the minimum     CMakeLists.txt: no other cmake_minimum_required with a version
#   the sanitizers  cmake/sanitizer.env: no other file sets their options
# usage: one_place_test.sh SOURCE_DIR VERSION
set -eu
. "$(dirname "$0")/common.sh"
cd "$1"
version=$2
found=0

# The text files of the sources, each as ./PATH (build folders, git's own and this script
# left out); with "build", only the build's own files: CMake's, make's, the scripts, tables.
sources() {
    find . \( -path './build*' -type d -o -path ./.git \) -prune -o -type f \
        ! -name '*.md' ! -name '*.svg' ! -name '*.pd' ! -name one_place_test.sh -print | sort |
        if [ "$1" = build ]; then grep -E '/CMakeLists\.txt$|\.(cmake|mk|sh|json|txt|py)$|/Makefile$|^\./\.ci/'; else cat; fi
}

# copies [build] FACT ALLOWED-FILE... -- AWK-PROGRAM: each line of a source (of the build's own
# files with "build"), other than the allowed files, for which the awk program prints
# something, is a second copy of FACT.
copies() {
    kind=all
    [ "$1" != build ] || { kind=build; shift; }
    fact=$1
    shift
    allowed=""
    while [ "$1" != -- ]; do allowed="$allowed ./$1 "; shift; done
    shift
    for f in $(sources $kind); do
        case "$allowed" in *" $f "*) continue ;; esac
        grep -Iq . "$f" 2>/dev/null || continue
        awk "$1" "$f" | while IFS= read -r line; do
            echo "second copy of $fact: ${f#./}: $line"
        done
    done >"$tmp/copies"
    if [ -s "$tmp/copies" ]; then
        cat "$tmp/copies"
        found=1
    fi
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A word of names, as awk matches it: not inside a longer name (a preset like arm64-64 is
# not also arm64).
word='(^|[^A-Za-z0-9_.-])'
end='([^A-Za-z0-9_-]|$)'

objects=$(awk '$1 == "object" { print $2 }' packaging/objects.txt)
[ -n "$objects" ] || fail "packaging/objects.txt names no object"
program=""
for o in $objects; do program="$program && \$0 ~ /$word$o$end/"; done
copies build "the object list" packaging/objects.txt -- "${program# && } { print FNR \": \" \$0 }"

presets=$(awk '$1 == "target" { print $7 }' packaging/targets.txt)
[ -n "$presets" ] || fail "packaging/targets.txt names no target"
program="{ n = 0"
for p in $presets; do program="$program; if (\$0 ~ /$word$p$end/) n++"; done
copies build "the targets" packaging/targets.txt CMakePresets.json -- "$program } n >= 2 { print FNR \": \" \$0 }"

copies build "a plug-in flag" packaging/flags.txt -- \
    '/-fvisibility|-fno-rtti|-fno-exceptions|-fno-threadsafe-statics|-fno-asynchronous-unwind-tables|_FILE_OFFSET_BITS|-ffp-contract/ { print FNR ": " $0 }'

copies build "the install policy" packaging/install.txt -- \
    '/--strip-(unneeded|all|debug)/ { print FNR ": " $0 }'

copies "the version" CMakeLists.txt -- "index(\$0, \"$version\") { print FNR \": \" \$0 }"

copies "the minimum CMake version" CMakeLists.txt CMakePresets.json cmake/presets.cmake -- \
    '/cmake_minimum_required\(VERSION [0-9]|cmakeMinimumRequired/ { print FNR ": " $0 }'

copies "the sanitizers' options" cmake/sanitizer.env CMakePresets.json -- \
    '/halt_on_error|detect_leaks|print_stacktrace/ { print FNR ": " $0 }'

# The README and the help patches give the version of CMakeLists.txt, wherever they name one.
for f in README.md */*-help.pd; do
    grep -noE '(version |\[v|VERSION )[0-9]+\.[0-9]+(\.[0-9]+)?' "$f" | while IFS= read -r hit; do
        case "$hit" in
            *" $version" | *"[v$version") ;;
            *) echo "$f:$hit: not the version of CMakeLists.txt ($version)" ;;
        esac
    done
done >"$tmp/versions"
if [ -s "$tmp/versions" ]; then
    cat "$tmp/versions"
    found=1
fi
grep -q "version $version" README.md || { echo "README.md: does not say version $version"; found=1; }

[ "$found" = 0 ] || fail "a build fact is written twice (above)"
echo "each build fact in one place"
