# Shared by the Windows toolchain files: Debian's MinGW-w64 for PDTRIO_TRIPLET (the posix
# thread model, which GoogleTest needs), its libraries in /usr/PDTRIO_TRIPLET, and wine as the
# emulator through which every test runs a program built here (wine-run.sh, a prefix inside
# the build).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${PDTRIO_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PDTRIO_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PDTRIO_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${PDTRIO_TRIPLET}-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/${PDTRIO_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The host's headers (m_pd.h) are the build machine's: let them be found.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
