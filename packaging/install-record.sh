#!/bin/sh
# Keeps the record of an install that packaging/uninstall.sh undoes, for both routes (CMake's
# install and `make install`): the folders the install is about to make, and what it puts
# where. Several installs into one destination add to one record.
#   sh install-record.sh RECORD folders DIR...          before installing: each folder of DIR
#                                                       and above it that does not exist yet
#   sh install-record.sh RECORD files LIBRARY FILE...   the library folder (- for none) and the files
# (every path with DESTDIR). The record's lines are described in uninstall.sh.
set -eu
record=$1 what=$2
shift 2
mkdir -p "$(dirname "$record")"
touch "$record"
case "$what" in
folders)
    for dir; do
        while [ ! -e "$dir" ]; do
            echo "folder $dir"
            parent=$(dirname "$dir")
            [ "$parent" != "$dir" ] || break
            dir=$parent
        done
    done ;;
files)
    [ "$1" = - ] || echo "library $1"
    shift
    for f; do echo "file $f"; done ;;
*) echo "install-record.sh: folders or files, not $what" >&2; exit 2 ;;
esac >>"$record"
sort -u -o "$record" "$record"
