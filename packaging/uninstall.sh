#!/bin/sh
# Undoes one install, for both routes (CMake's uninstall component and `make uninstall`), from
# the record that install kept. Run as: sh uninstall.sh RECORD OBJECT...
# A record has one line per entry: "library FOLDER" (the library folder, DESTDIR included),
# "file PATH" (a file the install put there) and "folder PATH" (a folder it made, which did
# not exist before it). The binaries go first; a help patch stays while a binary of its object
# is left in the library folder, and the README, LICENSE and pictures while any binary is;
# each file kept is named with the reason. Then every folder the install made, and the
# library's own folders, go if they are empty: never a folder that was there before. When the
# library folder stays, the record keeps the folders the install made, and hands them on to the
# other records of the same folder beside it, whose uninstall may empty it.
set -eu
record=$1
shift
objects=" $* "

if [ ! -f "$record" ]; then
    echo "No install recorded in $record: nothing removed"
    exit 0
fi
library=$(sed -n 's/^library //p' "$record" | head -n 1)
if [ -n "$library" ]; then
    echo "Uninstalling from $library"
else
    echo "Uninstalling the files recorded in $record"
fi

# A binary of an object: NAME.EXTENSION in the library folder, for an object NAME.
binary_of() {
    [ -n "$library" ] || return 1
    case "$1" in "$library"/*/* | "$library"/*-help.pd) return 1 ;; "$library"/*.*) ;; *) return 1 ;; esac
    name=${1#"$library"/}
    case "$objects" in *" ${name%%.*} "*) return 0 ;; esac
    return 1
}
# The objects whose binaries are left in the library folder, space-separated.
objects_left() {
    for o in $objects; do
        for f in "$library/$o".*; do
            case "$f" in *-help.pd) continue ;; esac
            if [ -e "$f" ]; then printf ' %s' "$o"; break; fi
        done
    done
}
remove() {
    if [ -e "$1" ] || [ -L "$1" ]; then
        echo "Removing $1"
        rm -f "$1"
    else
        echo "Already gone: $1"
    fi
}

sed -n 's/^file //p' "$record" >"$record.files"
trap 'rm -f "$record.files"' EXIT
while IFS= read -r f; do
    if binary_of "$f"; then remove "$f"; fi
done <"$record.files"
left=$(objects_left)
while IFS= read -r f; do
    binary_of "$f" && continue
    user=""
    [ -z "$library" ] || case "$f" in
        "$library"/*-help.pd)
            name=${f#"$library"/}
            case "$left " in *" ${name%-help.pd} "*) user=${name%-help.pd} ;; esac ;;
        "$library"/*) user=$left ;;
    esac
    if [ -n "$user" ]; then
        echo "Keeping $f: the binaries of$user in $library still use it"
    else
        remove "$f"
    fi
done <"$record.files"

# The library's own folders (deepest first), then the folders the install made.
if [ -n "$library" ] && [ -d "$library" ]; then
    find "$library" -depth -type d -exec rmdir {} \; 2>/dev/null || true
fi
sed -n 's/^folder //p' "$record" | sort -r | while IFS= read -r d; do
    rmdir "$d" 2>/dev/null && echo "Removing the folder $d" || true
done
if [ -n "$library" ] && [ -d "$library" ]; then
    find "$library" -type f | sort | while IFS= read -r f; do
        grep -q -x -F "file $f" "$record" ||
            echo "Keeping $f: this install did not put it there (written since, or by another install)"
    done
    echo "Keeping $library: it still holds files; the folders this install made stay in its record, for an uninstall once it is empty"
    for other in "$(dirname "$record")"/*; do
        [ "$other" != "$record" ] && [ -f "$other" ] && grep -q -x -F "library $library" "$other" || continue
        grep '^folder ' "$record" >>"$other" || true
    done
    grep -e '^library ' -e '^folder ' "$record" >"$record.files" || true
    mv "$record.files" "$record"
else
    rm -f "$record"
fi
