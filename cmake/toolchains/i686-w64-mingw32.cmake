# Cross build for 32-bit Windows (i386) with Debian's MinGW-w64. The programs it builds run
# under wine (mingw-cross.cmake), which runs them only with wine32, a package of the i386
# architecture. SSE2 arithmetic comes with packaging/flags.txt.
# Debian packages: g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386
# the triplet the Makefile tests give make as PLATFORM
set(PDTRIO_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-cross.cmake)
