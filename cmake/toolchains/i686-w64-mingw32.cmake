# Cross build for 32-bit Windows (i386) with Debian's MinGW-w64 (posix thread model, which
# GoogleTest needs). Programs built here run under wine (wine-run.sh beside this file, a
# prefix inside the build), which runs them only with wine32, a package of the i386
# architecture. SSE2 arithmetic comes with packaging/flags.txt.
# Debian packages: g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386
set(CMAKE_SYSTEM_NAME Windows)
# the triplet the Makefile tests give make as PLATFORM
set(PDTRIO_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_DLLTOOL i686-w64-mingw32-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The host's headers (m_pd.h) are the build machine's: let them be found.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
