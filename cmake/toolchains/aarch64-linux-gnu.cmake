# Cross build for 64-bit ARM Linux (Raspberry Pi OS 64-bit and the like) with Debian's
# g++-aarch64-linux-gnu; the programs it builds run under qemu-user, never directly.
# Debian packages: g++-aarch64-linux-gnu qemu-user
set(PDTRIO_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PDTRIO_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
