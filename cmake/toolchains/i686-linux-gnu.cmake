# Cross build for 32-bit x86 Linux with Debian's g++-i686-linux-gnu. An amd64 kernel runs its
# programs itself (the 32-bit C and C++ runtimes are libc6-i386, lib32stdc++6 and
# lib32gcc-s1), so no emulator. SSE2 arithmetic comes with packaging/flags.txt.
# Debian packages: g++-i686-linux-gnu libc6-i386 lib32stdc++6 lib32gcc-s1
set(PDTRIO_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PDTRIO_QEMU "")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
