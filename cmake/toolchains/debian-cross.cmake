# Shared by the toolchain files: Debian's cross compiler for PDTRIO_TRIPLET, its libraries in
# /usr/PDTRIO_TRIPLET, and qemu-user as the emulator PDTRIO_QEMU through which every test runs
# a program built here (binfmt_misc may be absent, so a foreign binary is never run directly);
# none where the build machine runs the target's programs itself (i386 on amd64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${PDTRIO_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PDTRIO_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${PDTRIO_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Pd's m_pd.h, the one header looked for, is the same for every CPU: the build machine's.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
if(PDTRIO_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PDTRIO_QEMU} -L /usr/${PDTRIO_TRIPLET})
endif()
