# Cross build for Windows amd64 with Debian's MinGW-w64; the programs it builds run under
# wine (mingw-cross.cmake).
# Debian packages: g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
# the triplet the Makefile tests give make as PLATFORM
set(PDTRIO_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-cross.cmake)
