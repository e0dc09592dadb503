# The instrumented builds. -DPDEXT_SANITIZE=ON: every target (plug-ins, headless host, tests,
# tools) with AddressSanitizer and UndefinedBehaviorSanitizer, any report ending the program.
# -DPDEXT_FUZZ=ON (clang): the same, plus the libFuzzer targets of fuzz/, with the plug-ins
# instrumented for the fuzzer's coverage; -DPDEXT_COVERAGE=ON adds llvm-cov's line counts.
option(PDEXT_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(PDEXT_FUZZ "Build the libFuzzer targets in fuzz/ (clang; implies PDEXT_SANITIZE)" OFF)
option(PDEXT_COVERAGE "Instrument the plug-ins for llvm-cov line coverage (clang)" OFF)

if(PDEXT_FUZZ OR PDEXT_COVERAGE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PDEXT_FUZZ and PDEXT_COVERAGE need clang: configure with CC=clang-14 CXX=clang++-14")
  endif()
endif()
if(PDEXT_FUZZ)
  set(PDEXT_SANITIZE ON)
endif()

if(PDEXT_SANITIZE)
  # No recovery: the first report of either sanitizer ends the program with a failure.
  # float-cast-overflow is not in GCC's "undefined" set; a float that does not fit the integer
  # it is converted to is exactly the fault the plug-ins must never commit, so ask for it.
  set(PDEXT_SANITIZE_FLAGS
    -fsanitize=address,undefined,float-cast-overflow
    -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_compile_options(${PDEXT_SANITIZE_FLAGS})
  add_link_options(${PDEXT_SANITIZE_FLAGS})
  message(STATUS "Sanitizer build: ${PDEXT_SANITIZE_FLAGS}")
endif()

# Only the plug-ins (the MODULE libraries) carry the fuzzer's and llvm-cov's instrumentation:
# the coverage the fuzzer steers by, and the lines reported, are the plug-ins' own.
set(pdext_plugin "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>")
if(PDEXT_FUZZ)
  add_compile_options("$<${pdext_plugin}:-fsanitize=fuzzer-no-link>")
endif()
if(PDEXT_COVERAGE)
  add_compile_options("$<${pdext_plugin}:-fprofile-instr-generate;-fcoverage-mapping>")
  add_link_options(-fprofile-instr-generate)
endif()
