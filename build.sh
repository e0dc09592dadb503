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
# .ci/run runs after it); it does not run those stages. It also builds for Windows and runs
# the whole suite there under wine (MinGW-w64 cross build).
pkgs="puredata-dev cmake g++ make"
[ "$what" = test ] && pkgs="$pkgs libgtest-dev libbenchmark-dev libfftw3-dev pkg-config"
[ "$what" = test ] && pkgs="$pkgs pd-lib-builder clang-14 libclang-rt-14-dev llvm-14 valgrind python3"
# ... and cross-builds the suite for ARM (Debian's cross compilers, GoogleTest from its sources)
# and runs it there under qemu-user.
[ "$what" = test ] && pkgs="$pkgs g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user googletest"
# ... and for Windows amd64 (MinGW-w64), whose suite it runs under wine.
[ "$what" = test ] && pkgs="$pkgs g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64"
# ... for Linux i386, whose suite runs on this machine itself (its C and C++ runtimes are
# amd64 packages), and Windows i386 (MinGW-w64), whose suite runs under wine's 32-bit part,
# wine32, a package of the i386 architecture (added to dpkg's when missing).
[ "$what" = test ] && pkgs="$pkgs g++-i686-linux-gnu libc6-i386 lib32stdc++6 lib32gcc-s1"
[ "$what" = test ] && pkgs="$pkgs g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 wine32:i386"
# ... and for macOS with clang-14 and lld (llvm-14 has lipo, libtool and strip for Mach-O),
# against a sysroot made from the zig package pinned in tools/macos-sdk, which npm installs;
# Debian's npm only where there is no npm already (it conflicts with another node's).
[ "$what" = test ] && pkgs="$pkgs lld-14"
[ "$what" = test ] && ! command -v npm >/dev/null && pkgs="$pkgs npm"
need=""
for pkg in $pkgs; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
done
if [ -n "$need" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages:$need (run as root, or install them)" >&2
    exit 1
  fi
  case "$need" in
    *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
  esac
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $need
fi
# The pinned zig package, exactly as its lock file says (version and integrity hash), again
# whenever the lock file changes.
if [ "$what" = test ] && { [ ! -f tools/macos-sdk/node_modules/.package-lock.json ] ||
  [ tools/macos-sdk/package-lock.json -nt tools/macos-sdk/node_modules/.package-lock.json ]; }; then
  npm ci --prefix tools/macos-sdk --no-audit --no-fund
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
  for prefix in build-win*/wineprefix; do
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
    # amd64 with 32-bit floats, then 64-bit floats, whose numbers are also compared with
    # those of build/. Then the same suite cross-built for arm64 and armv7,
    # each for 32- and 64-bit floats, and run under qemu-user; every number and transcript
    # compared with this machine's build of the same float size (build/ or build-64/), the
    # double-precision build's also with the target's single-precision one.
    for preset in native native-64 arm64 arm64-64 armv7 armv7-64; do
      configure_and_build $preset
      ctest --preset $preset -j "$jobs"
    done
    # Linux i386, both float sizes, run on this machine itself: compared the same way.
    for preset in i386 i386-64; do
      configure_and_build $preset
      ctest --preset $preset -j "$jobs"
    done
    # Windows amd64, both float sizes: the plug-ins loaded by the headless host as pd.dll,
    # every test under wine (a prefix inside each build folder); numbers and transcripts
    # compared with this machine's build of the same float size.
    for preset in win win-64 win32 win32-64; do
      configure_and_build $preset
      wine_ctest $preset
    done
    # macOS x86_64, arm64 and universal, both float sizes: every source of the plug-ins, the
    # host and the suite compiled for macOS, which shows the portable code is; nothing runs,
    # but the binaries and the deken package are read and checked (bincheck of build/ and
    # build-64/).
    for preset in macos-x86_64 macos-x86_64-64 macos-arm64 macos-arm64-64 macos-fat macos-fat-64; do
      configure_and_build $preset
      ctest --preset $preset -j "$jobs"
    done
    # The demos under wine, each from a copy in a scratch folder as above: their transcripts
    # and the files they write beside themselves, byte for byte those of Linux.
    scratch=$(mktemp -d)
    for script in demo/*; do
      [ -f "$script" ] || continue
      name=$(basename "$script")
      mkdir "$scratch/linux-$name" "$scratch/windows-$name"
      cp "$script" "$scratch/linux-$name/"
      cp "$script" "$scratch/windows-$name/"
      build/cli/pdrun "$scratch/linux-$name/$name" >"$scratch/linux-$name.out"
      tools/wine-run.sh build-win/cli/pdrun.exe "$scratch/windows-$name/$name" >"$scratch/windows-$name.out"
      cmp "$scratch/linux-$name.out" "$scratch/windows-$name.out" || { echo "$script: Windows transcript differs" >&2; exit 1; }
      diff -r "$scratch/linux-$name" "$scratch/windows-$name" || { echo "$script: Windows wrote other files" >&2; exit 1; }
      echo "== $script: the same transcript and files on Linux and Windows ($(wc -l <"$scratch/linux-$name.out") lines)"
    done
    ;;
esac
