# The instrumented builds. -DPDTRIO_SANITIZE=ON: every target (plug-ins, headless host, tests,
# tools) with AddressSanitizer and UndefinedBehaviorSanitizer, any report ending the program.
# -DPDTRIO_FUZZ=ON (clang): the same, plus the libFuzzer targets of fuzz/, with the plug-ins
# instrumented for the fuzzer's coverage; -DPDTRIO_COVERAGE=ON adds llvm-cov's line counts.
option(PDTRIO_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(PDTRIO_FUZZ "Build the libFuzzer targets in fuzz/ (clang; implies PDTRIO_SANITIZE)" OFF)
option(PDTRIO_COVERAGE "Instrument the plug-ins for llvm-cov line coverage (clang)" OFF)

if(PDTRIO_FUZZ OR PDTRIO_COVERAGE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PDTRIO_FUZZ and PDTRIO_COVERAGE need clang: configure with CC=clang-14 CXX=clang++-14")
  endif()
endif()
if(PDTRIO_FUZZ)
  set(PDTRIO_SANITIZE ON)
endif()

if(PDTRIO_SANITIZE)
  # No recovery: the first report of either sanitizer ends the program with a failure.
  # float-cast-overflow is not in GCC's "undefined" set; a float that does not fit the integer
  # it is converted to is exactly the fault the plug-ins must never commit, so ask for it.
  set(PDTRIO_SANITIZE_FLAGS
    -fsanitize=address,undefined,float-cast-overflow
    -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_compile_options(${PDTRIO_SANITIZE_FLAGS})
  add_link_options(${PDTRIO_SANITIZE_FLAGS})
  message(STATUS "Sanitizer build: ${PDTRIO_SANITIZE_FLAGS}")
endif()

# Only the plug-ins (the MODULE libraries) carry the fuzzer's and llvm-cov's instrumentation:
# the coverage the fuzzer steers by, and the lines reported, are the plug-ins' own.
set(pdtrio_plugin "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>")
if(PDTRIO_FUZZ)
  add_compile_options("$<${pdtrio_plugin}:-fsanitize=fuzzer-no-link>")
endif()
if(PDTRIO_COVERAGE)
  add_compile_options("$<${pdtrio_plugin}:-fprofile-instr-generate;-fcoverage-mapping>")
  add_link_options(-fprofile-instr-generate)
endif()
