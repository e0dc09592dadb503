# Windows (MinGW-w64): the headless host is pd.dll, as Pd's own core is, with pdrun.exe and the
# test programs beside it; the plug-ins link against an import library for pd.dll made from a
# .def file (see hostsim/CMakeLists.txt). Programs and pd.dll carry their C++ and thread
# runtimes inside, so that they run with nothing but the system's DLLs and the C runtime.
# M_PI and its kin, which strict C++ hides in MinGW's math.h.
add_compile_definitions(_USE_MATH_DEFINES)
set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} -static")
set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} -static")
