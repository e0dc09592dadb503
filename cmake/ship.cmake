# Shipping the externals: each help patch beside its binary in build/<name>/ (where the tests
# load them), install and uninstall of the library folder, and the deken packages. The target's
# extension and deken architecture come from cmake/targets.cmake, the objects from
# cmake/objects.cmake.

# ---- help patches beside the binaries ----
foreach(name ${PDTRIO_OBJECTS})
  configure_file(${CMAKE_SOURCE_DIR}/${name}/${name}-help.pd ${CMAKE_BINARY_DIR}/${name}/${name}-help.pd COPYONLY)
endforeach()

# ---- install: the library folder pdtrio/, as deken and pd-lib-builder ship it ----
# The three binaries, stripped, each beside its help patch, with the README for Pd users
# (the marked parts of README.md, packaging/user-readme.sed), the pictures it shows (doc/) and
# LICENSE.
# CMake's convention for where: an explicit prefix (-DCMAKE_INSTALL_PREFIX=P, or
# `cmake --install build --prefix P`) puts the folder into P/lib/pd/extra; without one the
# prefix is the home folder's .local, of the HOME in force when installing (the cache holds
# the words "$HOME/.local", not a path), so that a build folder configured by one user
# installs into another's home when that one installs. PDLIBDIR (given when configuring)
# overrides both.
set(PDTRIO_HOME_PREFIX "$HOME/.local")
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "${PDTRIO_HOME_PREFIX}" CACHE PATH
      "Install prefix: the library goes into PREFIX/lib/pd/extra/${PROJECT_NAME}; $HOME is read when installing" FORCE)
endif()
set(PDLIBDIR "" CACHE PATH
    "Pd externals folder to install ${PROJECT_NAME}/ into, instead of PREFIX/lib/pd/extra")
if(NOT PDLIBDIR AND NOT "$ENV{PDLIBDIR}" STREQUAL "")
  set_property(CACHE PDLIBDIR PROPERTY VALUE "$ENV{PDLIBDIR}")
endif()
if(PDLIBDIR)
  set(PDTRIO_INSTALL_DIR "${PDLIBDIR}/${PROJECT_NAME}")
else()
  set(PDTRIO_INSTALL_DIR "lib/pd/extra/${PROJECT_NAME}")
endif()
if(NOT CMAKE_STRIP)
  message(FATAL_ERROR "No strip program found: the installed binaries are stripped")
endif()
set(_release_types Release RelWithDebInfo MinSizeRel)
if(NOT CMAKE_BUILD_TYPE IN_LIST _release_types)
  install(CODE "message(WARNING \"Installing the binaries of a ${CMAKE_BUILD_TYPE} build; \
configure with -DCMAKE_BUILD_TYPE=Release for the optimised ones\")")
endif()

# The README installed with the library: the parts of README.md for Pd users, remade
# whenever README.md changes.
set(PDTRIO_USER_README ${CMAKE_BINARY_DIR}/user-readme/README.md)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/user-readme)
execute_process(COMMAND sed -n -f ${CMAKE_SOURCE_DIR}/packaging/user-readme.sed ${CMAKE_SOURCE_DIR}/README.md
                OUTPUT_FILE ${PDTRIO_USER_README} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "making the installed README from README.md failed")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/user-readme.sed)

# Each install and uninstall first works out the library folder: the prefix in force (the
# home read now for "$HOME/.local"), then DESTDIR; an install keeps a record of what it put
# there in install-records/, one per folder, which uninstall reads.
set(_where "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"${PDTRIO_HOME_PREFIX}\")
    if(\"\$ENV{HOME}\" STREQUAL \"\")
      message(FATAL_ERROR \"HOME is not set: give an install prefix (--prefix P)\")
    endif()
    set(CMAKE_INSTALL_PREFIX \"\$ENV{HOME}/.local\")
  endif()
  set(_pdtrio_dir \"${PDTRIO_INSTALL_DIR}\")
  if(NOT IS_ABSOLUTE \"\${_pdtrio_dir}\")
    set(_pdtrio_dir \"\${CMAKE_INSTALL_PREFIX}/\${_pdtrio_dir}\")
  endif()
  set(_pdtrio_dest \"\$ENV{DESTDIR}\${_pdtrio_dir}\")
  string(MD5 _key \"\${_pdtrio_dest}\")
  set(_pdtrio_record \"${CMAKE_BINARY_DIR}/install-records/\${_key}.txt\")")
install(CODE "${_where}")
foreach(name ${PDTRIO_OBJECTS})
  install(TARGETS ${name} LIBRARY DESTINATION "${PDTRIO_INSTALL_DIR}")
  install(CODE "
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                    \"\${_pdtrio_dest}/$<TARGET_FILE_NAME:${name}>\" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR \"stripping $<TARGET_FILE_NAME:${name}> failed\")
    endif()")
  install(FILES ${CMAKE_SOURCE_DIR}/${name}/${name}-help.pd DESTINATION "${PDTRIO_INSTALL_DIR}")
endforeach()
install(FILES ${PDTRIO_USER_README} ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION "${PDTRIO_INSTALL_DIR}")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/doc/ DESTINATION "${PDTRIO_INSTALL_DIR}/doc")
install(CODE "
  set(_files \"\")
  foreach(f IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    string(FIND \"\${f}\" \"\${_pdtrio_dir}/\" at)
    if(at EQUAL 0)
      list(APPEND _files \"\$ENV{DESTDIR}\${f}\")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _files)
  string(REPLACE \";\" \"\\n\" _files \"\${_files}\")
  file(WRITE \"\${_pdtrio_record}\" \"\${_pdtrio_dest}\\n\${_files}\\n\")")

# Uninstall: `cmake --install build --component uninstall [--prefix P]` (DESTDIR as for the
# install), or the uninstall target for the prefix the build was configured with.
string(REPLACE ";" " " _objects_words "${PDTRIO_OBJECTS}")
install(CODE "${_where}
  execute_process(COMMAND \"${CMAKE_COMMAND}\" -DRECORD=\${_pdtrio_record} -DFOLDER=\${_pdtrio_dest}
                          \"-DOBJECTS=${_objects_words}\" -P \"${CMAKE_SOURCE_DIR}/packaging/uninstall.cmake\"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR \"uninstall failed\")
  endif()" COMPONENT uninstall EXCLUDE_FROM_ALL)
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --component uninstall
  COMMENT "Removing what install put into ${PDTRIO_INSTALL_DIR}" VERBATIM)

# ---- deken packages: build/deken/LIB[vVERSION](ARCH).dek and their companions ----
# `deken` packages this build's binaries, `deken-sources` the sources (ARCH Sources).
string(REPLACE ";" "," _objects "${PDTRIO_OBJECTS}")
set(_deken_args -DLIBRARY=${PROJECT_NAME} -DVERSION=${PROJECT_VERSION} -DOBJECTS=${_objects}
    -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT_DIR=${CMAKE_BINARY_DIR}/deken)
if(CMAKE_BUILD_TYPE IN_LIST _release_types)
  add_custom_target(deken
    COMMAND ${CMAKE_COMMAND} ${_deken_args} -DARCH=${DEKEN_ARCH} -DEXTENSION=${PD_EXTENSION}
      -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSTRIP=${CMAKE_STRIP}
      -P ${CMAKE_SOURCE_DIR}/packaging/deken.cmake
    COMMENT "Making the deken package for ${DEKEN_ARCH}" VERBATIM)
else()
  add_custom_target(deken
    COMMAND ${CMAKE_COMMAND} -E echo "deken packages hold release builds: configure with -DCMAKE_BUILD_TYPE=Release"
    COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
endif()
add_dependencies(deken ${PDTRIO_OBJECTS})
add_custom_target(deken-sources
  COMMAND ${CMAKE_COMMAND} ${_deken_args} -DARCH=Sources -P ${CMAKE_SOURCE_DIR}/packaging/deken.cmake
  COMMENT "Making the deken package of the sources" VERBATIM)
