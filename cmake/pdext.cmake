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
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".pd_linux"
    LINKER_LANGUAGE C
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${name})
  target_link_libraries(${name} PRIVATE m)
endfunction()

# hostsim_executable(name sources...): a program on the headless host. Its host symbols are
# exported so that the plug-ins it dlopens resolve them from the executable, as in Pd.
function(hostsim_executable name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE hostsim)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  target_compile_definitions(${name} PRIVATE PLUGIN_DIR="${CMAKE_BINARY_DIR}")
endfunction()
