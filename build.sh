#!/bin/sh
# Sets the machine up, builds everything, then runs the demos (./build.sh demo) or every
# test (./build.sh test). Installs what is missing from Debian's packages, nothing else.
# Each build is a preset of CMakePresets.json (cmake --list-presets).
set -eu
cd "$(dirname "$0")"
what=${1:-demo}
case "$what" in
  demo|test) ;;
  *) echo "usage: $0 demo|test" >&2; exit 2 ;;
esac

# The demo command needs what builds the objects and pdrun: Pd's header, CMake and a compiler.
# The test command also installs GoogleTest for the suite, Google Benchmark and FFTW for the
# benchmarks, pd-lib-builder, which the Makefile tests build with (they skip that where it is
# missing), and what the sanitizer, valgrind and fuzzing stages need (tools/prove.sh, which
# .ci/run runs after it); it does not run those stages. It builds and tests every target of
# packaging/targets.txt: the Debian packages of each one's toolchain are named in its
# toolchain file ("# Debian packages: ..."), and GoogleTest's sources serve every cross build.
table=packaging/targets.txt
pkgs="puredata-dev cmake g++ make"
if [ "$what" = test ]; then
  pkgs="$pkgs libgtest-dev libbenchmark-dev libfftw3-dev pkg-config"
  pkgs="$pkgs pd-lib-builder clang-14 libclang-rt-14-dev llvm-14 valgrind python3 googletest"
  for toolchain in $(awk '$1 == "target" && $8 != "-" { print $8 }' "$table" | sort -u); do
    pkgs="$pkgs $(sed -n 's/^# Debian packages: //p' "cmake/toolchains/$toolchain.cmake")"
  done
fi
need=""
for pkg in $pkgs; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
done
if [ -n "$need" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages:$need (run as root, or install them)" >&2
    exit 1
  fi
  # Another install (unattended upgrades on a fresh machine) may hold the package manager's
  # lock: wait for it, up to a quarter of an hour, rather than fail at once.
  apt-get -o DPkg::Lock::Timeout=900 update
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends $need
fi

jobs=$(nproc 2>/dev/null || echo 2)
# configure_and_build PRESET: one configuration of CMakePresets.json, its build folder made.
configure_and_build() {
  cmake --preset "$1"
  cmake --build --preset "$1" -j "$jobs"
}
# A suite under wine. On a loaded machine wine's client can lose its connection to the wine
# server ("wine client error:0: recvmsg: Connection reset by peer"), which fails a test that
# never ran: the tests that failed run once more, one at a time, and one that fails again
# fails the run.
wine_ctest() {
  ctest --preset "$1" -j "$jobs" || ctest --preset "$1" --rerun-failed
}
# The wine processes of the Windows suites (a wine server per prefix, and what it still runs)
# must not outlive this command: each prefix's server is killed when it ends, however it ends.
stop_wine() {
  for prefix in build*/wineprefix; do
    [ -f "$prefix/system.reg" ] && command -v wineserver >/dev/null || continue
    WINEPREFIX="$PWD/$prefix" wineserver -k 2>/dev/null || true
    WINEPREFIX="$PWD/$prefix" wineserver -w 2>/dev/null || true
  done
}
scratch=""
cleanup() {
  [ "$what" != test ] || stop_wine
  [ -z "$scratch" ] || rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

case "$what" in
  demo)
    # The objects and pdrun only: no test suite, no benchmarks.
    configure_and_build demo
    # Each demo runs from a copy in a scratch folder, so that the files it writes beside
    # itself go away with the folder.
    scratch=$(mktemp -d)
    for script in demo/*; do
      [ -f "$script" ] || continue
      echo "== $script"
      cp "$script" "$scratch/"
      build/cli/pdrun "$scratch/$(basename "$script")"
    done
    ;;
  test)
    # Every target of the table, in its order (each after the builds it is compared with):
    # the build machine's own with 32- and 64-bit floats, then each cross build, whose numbers
    # and transcripts (of the demos too, and the files they write) are compared with the build
    # machine's of the same float size, a 64-bit-float build's also with its 32-bit one.
    # A suite under wine gets the second chance wine_ctest gives.
    for row in $(awk '$1 == "target" { print $7 ":" $9 }' "$table"); do
      preset=${row%%:*}
      configure_and_build "$preset"
      if [ "${row#*:}" = wine ]; then
        wine_ctest "$preset"
      else
        ctest --preset "$preset" -j "$jobs"
      fi
    done
    ;;
esac
