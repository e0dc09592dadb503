#!/bin/sh
# --update writes the transcript into the expected file (which a later --expect then passes),
# over an older one too; a malformed script leaves the file as it was.
# usage: update_test.sh RUN PDRUN SCRIPTS_DIR
set -eu
run=$1 pdrun=$2 scripts=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
cp "$scripts/slide.pdrun" "$scripts/slide-changed.expected" "$tmp/"
cd "$tmp"
"$run" "$pdrun" --expect new.expected --update slide.pdrun 2>err || fail "--update of a new file"
[ "$(tr -d '\r' <err)" = "new.expected: written, 8 lines" ] || fail "--update said: $(cat err)"
cmp new.expected "$scripts/slide.expected" || fail "--update wrote another transcript"
"$run" "$pdrun" --expect new.expected slide.pdrun >out || fail "--expect of the file --update wrote"
[ ! -s out ] || fail "--expect printed $(cat out)"
"$run" "$pdrun" --expect slide-changed.expected --update slide.pdrun 2>/dev/null || fail "--update over a file"
cmp slide-changed.expected "$scripts/slide.expected" || fail "--update over a file wrote another transcript"
printf 'echo a\nbogus\n' >bad.pdrun
cp "$scripts/slide.expected" kept.expected
status=0
"$run" "$pdrun" --expect kept.expected --update bad.pdrun 2>err || status=$?
[ "$status" = 2 ] || fail "--update of a malformed script: exit $status"
cmp kept.expected "$scripts/slide.expected" || fail "a malformed script changed the expected file"
echo "--update writes the file, over an old one, and never from a malformed script"
