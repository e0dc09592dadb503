# Shipping the externals: each help patch beside its binary in build/<name>/ (where the tests
# load them), install and uninstall of the library folder, and the deken packages. The target's
# extension and deken architecture come from cmake/targets.cmake, the objects from
# cmake/objects.cmake.

# ---- help patches beside the binaries ----
foreach(name ${PDTRIO_OBJECTS})
  configure_file(${CMAKE_SOURCE_DIR}/${name}/${name}-help.pd ${CMAKE_BINARY_DIR}/${name}/${name}-help.pd COPYONLY)
endforeach()

# ---- install: the library folder pdtrio/, as deken and pd-lib-builder ship it ----
# The binaries, stripped, each beside its help patch, with the README for Pd users, the
# pictures it shows (doc/) and LICENSE, into PDTRIO_INSTALL_DIR (cmake/install.cmake, which
# also records each install for the uninstall component).
set(_release_types Release RelWithDebInfo MinSizeRel)
if(NOT CMAKE_BUILD_TYPE IN_LIST _release_types)
  install(CODE "message(WARNING \"Installing the binaries of a ${CMAKE_BUILD_TYPE} build; \
configure with -DCMAKE_BUILD_TYPE=Release for the optimised ones\")")
endif()
pdtrio_install_begin(Unspecified DIRS "${PDTRIO_INSTALL_DIR}")
list(JOIN PDTRIO_STRIP_FLAGS "\" \"" _strip_flags)
foreach(name ${PDTRIO_OBJECTS})
  install(TARGETS ${name} LIBRARY DESTINATION "${PDTRIO_INSTALL_DIR}")
  install(CODE "
    execute_process(COMMAND \"${CMAKE_STRIP}\" \"${_strip_flags}\"
                    \"\${_pdtrio_dest}/$<TARGET_FILE_NAME:${name}>\" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR \"stripping $<TARGET_FILE_NAME:${name}> failed\")
    endif()")
  install(FILES ${CMAKE_SOURCE_DIR}/${name}/${name}-help.pd DESTINATION "${PDTRIO_INSTALL_DIR}")
endforeach()
install(FILES ${PDTRIO_USER_README} ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION "${PDTRIO_INSTALL_DIR}")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/doc/ DESTINATION "${PDTRIO_INSTALL_DIR}/doc")
pdtrio_install_end(Unspecified LIBRARY DIRS "${PDTRIO_INSTALL_DIR}")

# ---- deken packages: build/deken/LIB[vVERSION](ARCH).dek and their companions ----
# `deken` packages this build's binaries, `deken-sources` the sources (ARCH Sources).
string(REPLACE ";" "," _objects "${PDTRIO_OBJECTS}")
set(_deken_args -DLIBRARY=${PROJECT_NAME} -DVERSION=${PROJECT_VERSION} -DOBJECTS=${_objects}
    -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT_DIR=${CMAKE_BINARY_DIR}/deken)
if(CMAKE_BUILD_TYPE IN_LIST _release_types)
  add_custom_target(deken
    COMMAND ${CMAKE_COMMAND} ${_deken_args} -DARCH=${DEKEN_ARCH} -DBUILD_DIR=${CMAKE_BINARY_DIR}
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
