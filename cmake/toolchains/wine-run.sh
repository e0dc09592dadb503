#!/bin/sh
# Runs a Windows program under wine in the prefix of the build it belongs to: BUILD/wineprefix,
# BUILD being the nearest directory above the program that holds a CMakeCache.txt (or
# $PDTRIO_WINE_BUILD). Never the user's prefix. The prefix is made once, under a lock.
# usage: wine-run.sh PROGRAM.exe ARGS...
set -eu
build=${PDTRIO_WINE_BUILD:-}
if [ -z "$build" ]; then
  d=$(cd "$(dirname "$1")" && pwd)
  while [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
  [ -f "$d/CMakeCache.txt" ] || { echo "wine-run.sh: $1 is in no build directory" >&2; exit 125; }
  build=$d
fi
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs: the programs here are plain console programs.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
# pd.dll, which every program on the headless host links, lives beside pdrun.exe in BUILD/cli.
export WINEPATH="Z:$(printf '%s' "$build/cli" | tr / '\\')${WINEPATH:+;$WINEPATH}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$build"
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
  ) 9>"$build/wineprefix.lock"
fi
exec wine "$@"
