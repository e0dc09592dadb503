# Cross build for 32-bit ARM Linux (armv7 with hardware floats, Raspberry Pi OS 32-bit) with
# Debian's g++-arm-linux-gnueabihf; the programs it builds run under qemu-user, never directly.
# Debian packages: g++-arm-linux-gnueabihf qemu-user
set(PDTRIO_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(PDTRIO_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
