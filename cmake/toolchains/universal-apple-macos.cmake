# Cross build for macOS as universal ("fat") binaries, one slice for Intel (x86_64) and one
# for Apple silicon (arm64) in each file, with clang and lld (macos.cmake): clang compiles and
# links each slice and joins them with lipo. Checked, never run, here.
# Debian packages: clang-14 lld-14 llvm-14
# npm packages: tools/macos-sdk (installed by macos.cmake)
set(CMAKE_SYSTEM_PROCESSOR universal)
set(PDTRIO_MACOS_TRIPLE x86_64-apple-macos11)
set(PDTRIO_MACOS_ARCHS x86_64 arm64)
include(${CMAKE_CURRENT_LIST_DIR}/macos.cmake)
