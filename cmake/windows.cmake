# Windows (MinGW-w64): the headless host is pd.dll, as Pd's own core is, with pdrun.exe and the
# test programs beside it; the plug-ins link against an import library for pd.dll made from a
# .def file (see hostsim/CMakeLists.txt). Programs and pd.dll carry their C++ and thread
# runtimes inside, so that they run with nothing but the system's DLLs and the C runtime.
# M_PI and its kin, which strict C++ hides in MinGW's math.h.
add_compile_definitions(_USE_MATH_DEFINES)
set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} -static")
set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} -static")

# GoogleTest, built from Debian's sources for this target.
if(BUILD_TESTING AND NOT TARGET GTest::gtest)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()
