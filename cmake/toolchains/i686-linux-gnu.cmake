# Cross build for 32-bit x86 Linux with Debian's g++-i686-linux-gnu. An amd64 kernel runs its
# programs itself (the 32-bit C and C++ runtimes are libc6-i386 and lib32stdc++6), so no
# emulator. SSE2 arithmetic, not the x87 the compiler defaults to for i686: x87 keeps
# intermediate results wider than float or double, and the objects' numbers would differ from
# those of every other target.
set(PDTRIO_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PDTRIO_QEMU "")
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
