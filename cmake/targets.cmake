# The target this build is for, decided before any target is defined: Pd's CPU name, the float
# size, and from the table packaging/targets.txt the plug-ins' extension (PD_EXTENSION), the
# deken package's architecture (DEKEN_ARCH) and the extensions the headless host tries.
set(PDTRIO_TARGETS ${CMAKE_SOURCE_DIR}/packaging/targets.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PDTRIO_TARGETS})
file(STRINGS ${PDTRIO_TARGETS} _rows REGEX "^(machine|target) ")

set(PD_FLOATSIZE 32 CACHE STRING "Bits of Pd's t_float the externals are built for: 32 or 64")
set_property(CACHE PD_FLOATSIZE PROPERTY STRINGS 32 64)
if(NOT PD_FLOATSIZE STREQUAL "32" AND NOT PD_FLOATSIZE STREQUAL "64")
  message(FATAL_ERROR "PD_FLOATSIZE must be 32 or 64, not ${PD_FLOATSIZE}")
endif()

string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _machine)
set(PD_CPU "")
foreach(_row IN LISTS _rows)
  if(NOT PD_CPU AND _row MATCHES "^machine[ \t]+([^ \t]+)[ \t]+([^ \t]+)$")
    set(_cpu ${CMAKE_MATCH_2})
    string(REPLACE "*" ".*" _pattern "${CMAKE_MATCH_1}")
    if(_machine MATCHES "^${_pattern}$")
      set(PD_CPU ${_cpu})
    endif()
  endif()
endforeach()
foreach(_row IN LISTS _rows)
  string(REGEX REPLACE "[ \t]+" ";" _row "${_row}")
  list(POP_FRONT _row _kind _system _cpu _floatsize)
  if(_kind STREQUAL "target" AND _system STREQUAL CMAKE_SYSTEM_NAME AND _cpu STREQUAL PD_CPU
     AND _floatsize STREQUAL PD_FLOATSIZE)
    list(POP_FRONT _row PD_EXTENSION DEKEN_ARCH)
    set(PD_HOST_EXTENSIONS ${_row})
  endif()
endforeach()
if(NOT DEFINED PD_EXTENSION)
  message(FATAL_ERROR "packaging/targets.txt has no row for ${CMAKE_SYSTEM_NAME} on "
          "${CMAKE_SYSTEM_PROCESSOR} with ${PD_FLOATSIZE}-bit floats")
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
