# The install policy of packaging/install.txt, which the Makefile reads too: where the library
# folder goes (PDTRIO_INSTALL_DIR), how its binaries are stripped, the README installed with
# it, and the record of every install that its uninstall reads (packaging/install-record.sh
# and packaging/uninstall.sh, the Makefile's too).
# CMake's convention for where: an explicit prefix (-DCMAKE_INSTALL_PREFIX=P, or
# `cmake --install build --prefix P`) puts the folder into P/LIBDIR; without one the prefix is
# HOME/DIR of the table's home row, of the HOME in force when installing (the cache holds the
# words "$HOME/.local", not a path), so that a build folder configured by one user installs
# into another's home when that one installs. PDLIBDIR (given when configuring) overrides both.
set(_install_table ${CMAKE_SOURCE_DIR}/packaging/install.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_install_table})
file(STRINGS ${_install_table} _install_rows REGEX "^(libdir|home|strip|darwinstrip)[ \t]")
foreach(_row IN LISTS _install_rows)
  string(REGEX REPLACE "[ \t]+" ";" _row "${_row}")
  list(POP_FRONT _row _key)
  set(_install_${_key} ${_row})
endforeach()
if(APPLE)
  set(PDTRIO_STRIP_FLAGS ${_install_darwinstrip})
else()
  set(PDTRIO_STRIP_FLAGS ${_install_strip})
endif()

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "$HOME/${_install_home}" CACHE PATH
      "Install prefix: the library goes into PREFIX/${_install_libdir}/${PROJECT_NAME}; $HOME is read when installing" FORCE)
endif()
set(PDLIBDIR "" CACHE PATH
    "Pd externals folder to install ${PROJECT_NAME}/ into, instead of PREFIX/${_install_libdir}")
if(NOT PDLIBDIR AND NOT "$ENV{PDLIBDIR}" STREQUAL "")
  set_property(CACHE PDLIBDIR PROPERTY VALUE "$ENV{PDLIBDIR}")
endif()
if(PDLIBDIR)
  set(PDTRIO_INSTALL_DIR "${PDLIBDIR}/${PROJECT_NAME}")
else()
  set(PDTRIO_INSTALL_DIR "${_install_libdir}/${PROJECT_NAME}")
endif()
if(NOT CMAKE_STRIP)
  message(FATAL_ERROR "No strip program found: the installed binaries are stripped")
endif()

# The README installed with the library: the parts of README.md for Pd users, made as plain
# text by packaging/user-readme.sed, remade whenever README.md changes.
set(PDTRIO_USER_README ${CMAKE_BINARY_DIR}/user-readme/README.md)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/user-readme)
execute_process(COMMAND sed -n -f ${CMAKE_SOURCE_DIR}/packaging/user-readme.sed ${CMAKE_SOURCE_DIR}/README.md
                OUTPUT_FILE ${PDTRIO_USER_README} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "making the installed README from README.md failed")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/user-readme.sed)

# The steps every install and uninstall runs (cmake/install-steps.cmake.in): each install,
# of any component, records in install-records/ of the build, one record per DESTDIR and
# prefix, the folders it makes and the files it puts there, and the uninstall component
# undoes what the record of its DESTDIR and prefix lists.
set(PDTRIO_INSTALL_STEPS ${CMAKE_BINARY_DIR}/pdtrio-install-steps.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/install-steps.cmake.in ${PDTRIO_INSTALL_STEPS} @ONLY)

# pdtrio_install_options(): from a caller's parsed arguments, `exclude` (EXCLUDE_FROM_ALL or
# nothing) and `dirs`, its folders quoted for the install step's code.
macro(pdtrio_install_options)
  set(exclude "")
  if(arg_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  list(TRANSFORM arg_DIRS PREPEND "\"")
  list(TRANSFORM arg_DIRS APPEND "\"")
  list(JOIN arg_DIRS " " dirs)
endmacro()

# pdtrio_install_begin(COMPONENT [EXCLUDE_FROM_ALL] DIRS DIR...): before the component's
# files are installed into the folders DIR (relative to the prefix, or absolute), notes those
# of them that the install is about to make.
# pdtrio_install_end(COMPONENT [EXCLUDE_FROM_ALL] [LIBRARY] DIRS DIR...): after them, records
# the files installed into the folders DIR; with LIBRARY, the library folder is among them.
function(pdtrio_install_begin component)
  cmake_parse_arguments(arg "EXCLUDE_FROM_ALL" "" "DIRS" ${ARGN})
  pdtrio_install_options()
  install(CODE "include(\"${PDTRIO_INSTALL_STEPS}\")\npdtrio_record_folders(${dirs})"
          COMPONENT ${component} ${exclude})
endfunction()
function(pdtrio_install_end component)
  cmake_parse_arguments(arg "EXCLUDE_FROM_ALL;LIBRARY" "" "DIRS" ${ARGN})
  pdtrio_install_options()
  set(library -)
  if(arg_LIBRARY)
    set(library library)
  endif()
  install(CODE "include(\"${PDTRIO_INSTALL_STEPS}\")\npdtrio_record_files(${library} ${dirs})"
          COMPONENT ${component} ${exclude})
endfunction()

# Uninstall: `cmake --install build --component uninstall [--prefix P]` (DESTDIR as for the
# install), or the uninstall target for the prefix the build was configured with.
install(CODE "include(\"${PDTRIO_INSTALL_STEPS}\")\npdtrio_uninstall()" COMPONENT uninstall EXCLUDE_FROM_ALL)
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --component uninstall
  COMMENT "Removing what install put into ${CMAKE_INSTALL_PREFIX}" VERBATIM)
