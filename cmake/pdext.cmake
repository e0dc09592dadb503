# pd_plugin(name sources...): one Pd external, built as the host loads it.
# Hidden visibility, no exceptions or RTTI, linked as C so that libstdc++ is never needed.
function(pd_plugin name)
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE pdhost)
  target_compile_options(${name} PRIVATE
    -fvisibility=hidden -fvisibility-inlines-hidden -ffp-contract=off
    -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-asynchronous-unwind-tables
    -Wall -Wextra -Wno-cast-function-type)
  target_link_options(${name} PRIVATE -Wl,--as-needed)
  if(WIN32)
    # the host's functions and data come from pd.dll, through its import library
    target_link_libraries(${name} PRIVATE pd_import)
    set(suffix ".m_amd64")
  else()
    set(suffix ".pd_linux")
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ${suffix}
    LINKER_LANGUAGE C
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${name})
  target_link_libraries(${name} PRIVATE m)
endfunction()

# hostsim_executable(name sources...): a program on the headless host. Its host symbols are
# exported so that the plug-ins it dlopens resolve them from the executable, as in Pd.
# It may also run scripts through pdscript.h (cli/), the interpreter behind pdrun.
function(hostsim_executable name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE hostsim pdscript)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  target_compile_definitions(${name} PRIVATE PLUGIN_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# What runs a built program on this machine: nothing for a native build, else the cross
# build's emulator (wine for Windows). Tests through CMake's own add_test(COMMAND target) get
# it from CMake; scripts get it as PDTRIO_RUN (words, may be empty).
string(REPLACE ";" " " PDTRIO_RUN "${CMAKE_CROSSCOMPILING_EMULATOR}")
function(pdtrio_run_environment)
  foreach(test ${ARGN})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "PDTRIO_RUN=${PDTRIO_RUN}")
  endforeach()
endfunction()

# pdrun_test(name SCRIPT EXPECTED [STATUS n] [ERROR line]): runs the pdrun program on a script
# from the script's directory and compares its stdout with the EXPECTED transcript file, its
# exit status with n (default 0) and its stderr with the ERROR line (default: nothing).
function(pdrun_test name script expected)
  cmake_parse_arguments(arg "" "STATUS;ERROR" "" ${ARGN})
  if(NOT DEFINED arg_STATUS)
    set(arg_STATUS 0)
  endif()
  set(error_arg "")
  if(DEFINED arg_ERROR)
    set(error_arg "-DERROR=${arg_ERROR}")
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DPDRUN=$<TARGET_FILE:pdrun> -DSCRIPT=${script}
    "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
    -DEXPECTED=${expected} -DSTATUS=${arg_STATUS} ${error_arg}
    -P ${CMAKE_SOURCE_DIR}/tests/common/pdrun_check.cmake)
endfunction()
