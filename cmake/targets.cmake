# The target this build is for, decided before any target is defined: Pd's CPU name, the float
# size, and from the table packaging/targets.txt the plug-ins' extension (PD_EXTENSION), the
# deken package's architecture (DEKEN_ARCH), how the suite runs (PDTRIO_RUNNER) and the
# extensions the headless host tries.
set(PDTRIO_TARGETS ${CMAKE_SOURCE_DIR}/packaging/targets.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PDTRIO_TARGETS})
include(${CMAKE_CURRENT_LIST_DIR}/target_table.cmake)
target_table_read(${PDTRIO_TARGETS})

set(PD_FLOATSIZE 32 CACHE STRING "Bits of Pd's t_float the externals are built for: 32 or 64")
set_property(CACHE PD_FLOATSIZE PROPERTY STRINGS 32 64)
if(NOT PD_FLOATSIZE STREQUAL "32" AND NOT PD_FLOATSIZE STREQUAL "64")
  message(FATAL_ERROR "PD_FLOATSIZE must be 32 or 64, not ${PD_FLOATSIZE}")
endif()

# The row of this system, CPU and float size: its extension, deken name, the way its suite
# runs (PDTRIO_RUNNER: native, qemu, wine or check) and the extensions the host tries.
target_table_cpu("${CMAKE_SYSTEM_PROCESSOR}" PD_CPU)
foreach(_preset IN LISTS TARGET_ROWS)
  if(TARGET_${_preset}_SYSTEM STREQUAL CMAKE_SYSTEM_NAME AND TARGET_${_preset}_CPU STREQUAL PD_CPU
     AND TARGET_${_preset}_FLOATSIZE STREQUAL PD_FLOATSIZE)
    set(PD_EXTENSION ${TARGET_${_preset}_EXTENSION})
    set(DEKEN_ARCH ${TARGET_${_preset}_DEKEN})
    set(PDTRIO_RUNNER ${TARGET_${_preset}_RUN})
    set(PD_HOST_EXTENSIONS ${TARGET_${_preset}_LOOKS})
  endif()
endforeach()
if(NOT DEFINED PD_EXTENSION)
  message(FATAL_ERROR "packaging/targets.txt has no row for ${CMAKE_SYSTEM_NAME} on "
          "${CMAKE_SYSTEM_PROCESSOR} with ${PD_FLOATSIZE}-bit floats")
endif()
# A suite run under qemu-user or wine needs the toolchain's emulator; one run natively or only
# checked has none.
if(PDTRIO_RUNNER MATCHES "^(qemu|wine)$" AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "the target table runs this target's suite under ${PDTRIO_RUNNER}: "
          "its toolchain file sets no CMAKE_CROSSCOMPILING_EMULATOR")
elseif(PDTRIO_RUNNER MATCHES "^(native|check)$" AND CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "the target table runs this target's suite ${PDTRIO_RUNNER}, "
          "but its toolchain file sets an emulator")
endif()

# Double precision: every program and plug-in compiles with PD_FLOATSIZE=64, with which m_pd.h
# makes t_float and t_word double and renames class_new.
if(PD_FLOATSIZE EQUAL 64)
  add_compile_definitions(PD_FLOATSIZE=64)
  message(STATUS "Double-precision build: plug-ins as NAME${PD_EXTENSION}")
endif()

# The headless host's loader tries the extensions of this row, in its order.
list(JOIN PD_HOST_EXTENSIONS "\", \"" _extensions)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/plugin_extensions.h CONTENT
"/* Made by cmake/targets.cmake from packaging/targets.txt: the extensions Pd for
   ${CMAKE_SYSTEM_NAME} ${PD_CPU} with ${PD_FLOATSIZE}-bit floats looks for, in its order. */
#define HS_PLUGIN_EXTENSIONS \"${_extensions}\"
")
