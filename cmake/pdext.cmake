# pd_plugin(name sources...): one Pd external, built as the host loads it, named with the
# extension of this build's target (cmake/targets.cmake), with the plug-in flags of
# packaging/flags.txt (cmake/flags.cmake); linked as C so that libstdc++ is never needed.
function(pd_plugin name)
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE pdhost)
  target_compile_options(${name} PRIVATE ${PDTRIO_PLUGIN_FLAGS})
  target_link_options(${name} PRIVATE ${PDTRIO_PLUGIN_LINK_FLAGS})
  if(WIN32)
    # the host's functions and data come from pd.dll, through its import library
    target_link_libraries(${name} PRIVATE pd_import)
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ${PD_EXTENSION}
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

# run-on-target: every test that runs a program of this build runs it through this script.
# Natively it runs the program; in a cross build it runs it under CMAKE_CROSSCOMPILING_EMULATOR
# (qemu-user, wine), since the build machine may not run a foreign binary by itself.
# Shell tests find it in the environment variable RUN_ON_TARGET.
set(PDTRIO_RUN ${CMAKE_BINARY_DIR}/run-on-target)
set(_words "")
foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
  string(REPLACE "'" "'\\''" word "${word}")
  string(APPEND _words "'${word}' ")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/CMakeFiles/run-on-target
  "#!/bin/sh\n# Runs a program of the build in ${CMAKE_BINARY_DIR} on the machine it was built for.\n"
  "exec ${_words}\"$@\"\n")
file(COPY ${CMAKE_BINARY_DIR}/CMakeFiles/run-on-target DESTINATION ${CMAKE_BINARY_DIR}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
