# Cross build for macOS on Apple silicon (arm64) with clang and lld (macos.cmake); its
# binaries are checked, never run, here.
# Debian packages: clang-14 lld-14 llvm-14
# npm packages: tools/macos-sdk (installed by macos.cmake)
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(PDTRIO_MACOS_TRIPLE arm64-apple-macos11)
set(PDTRIO_MACOS_ARCHS arm64)
include(${CMAKE_CURRENT_LIST_DIR}/macos.cmake)
