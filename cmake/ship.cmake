# Shipping the externals: each help patch beside its binary in build/<name>/ (where the tests
# load them), install and uninstall of the library folder, the deken packages, and the
# double-precision build.
set(PDTRIO_OBJECTS vorlix tembril zarvel)

# ---- float size: 32 for the usual Pd, 64 for a double-precision Pd ----
set(PD_FLOATSIZE 32 CACHE STRING "Bits of Pd's t_float the externals are built for: 32 or 64")
set_property(CACHE PD_FLOATSIZE PROPERTY STRINGS 32 64)
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _cpu)
if(_cpu MATCHES "^(x86_64|amd64)$")
  set(PD_CPU amd64)
elseif(_cpu MATCHES "^(aarch64|arm64)$")
  set(PD_CPU arm64)
elseif(_cpu MATCHES "^arm")
  set(PD_CPU armv7)
elseif(_cpu MATCHES "^i.86$")
  set(PD_CPU i386)
else()
  set(PD_CPU ${_cpu})
endif()
if(PD_FLOATSIZE EQUAL 64)
  set(PD_EXTENSION ".linux-${PD_CPU}-64.so")
elseif(PD_FLOATSIZE EQUAL 32)
  set(PD_EXTENSION ".pd_linux")
else()
  message(FATAL_ERROR "PD_FLOATSIZE must be 32 or 64, not ${PD_FLOATSIZE}")
endif()
set(DEKEN_ARCH "Linux-${PD_CPU}-${PD_FLOATSIZE}")

# ---- help patches beside the binaries ----
foreach(name ${PDTRIO_OBJECTS})
  set(help ${CMAKE_SOURCE_DIR}/${name}/${name}-help.pd)
  if(EXISTS ${help})
    configure_file(${help} ${CMAKE_BINARY_DIR}/${name}/${name}-help.pd COPYONLY)
  endif()
endforeach()

# ---- install: the library folder pdtrio/, as deken and pd-lib-builder ship it ----
# The three binaries, stripped, each beside its help patch, with README.md, the pictures it
# shows (doc/) and LICENSE.
# CMake's convention for where: an explicit prefix (-DCMAKE_INSTALL_PREFIX=P, or
# `cmake --install build --prefix P`) puts the folder into P/lib/pd/extra; without one the
# prefix is the user's ~/.local. PDLIBDIR (given when configuring) overrides both.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME})
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH
      "Install prefix: the library goes into PREFIX/lib/pd/extra/${PROJECT_NAME}" FORCE)
endif()
# Build folders configured by an earlier version cached PDLIBDIR at its old default,
# ~/.local/lib/pd/extra, and the prefix at CMake's /usr/local, which install ignored: they
# get the defaults above, so that a prefix given now is not overridden.
get_property(_doc CACHE PDLIBDIR PROPERTY HELPSTRING)
if(_doc STREQUAL "Pd externals folder that install copies <name>/ into"
   AND PDLIBDIR STREQUAL "$ENV{HOME}/.local/lib/pd/extra")
  unset(PDLIBDIR CACHE)
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH
        "Install prefix: the library goes into PREFIX/lib/pd/extra/${PROJECT_NAME}" FORCE)
  endif()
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
install(CODE "
  set(_pdtrio_dir \"${PDTRIO_INSTALL_DIR}\")
  if(NOT IS_ABSOLUTE \"\${_pdtrio_dir}\")
    set(_pdtrio_dir \"\${CMAKE_INSTALL_PREFIX}/\${_pdtrio_dir}\")
  endif()")
set(_built "")
foreach(name ${PDTRIO_OBJECTS})
  if(TARGET ${name})
    install(TARGETS ${name} LIBRARY DESTINATION "${PDTRIO_INSTALL_DIR}")
    install(CODE "
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                      \"\$ENV{DESTDIR}\${_pdtrio_dir}/$<TARGET_FILE_NAME:${name}>\" RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR \"stripping $<TARGET_FILE_NAME:${name}> failed\")
      endif()")
    install(FILES ${CMAKE_SOURCE_DIR}/${name}/${name}-help.pd DESTINATION "${PDTRIO_INSTALL_DIR}")
    list(APPEND _built ${name})
  endif()
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION "${PDTRIO_INSTALL_DIR}")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/doc/ DESTINATION "${PDTRIO_INSTALL_DIR}/doc")
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_SOURCE_DIR}/packaging/uninstall.cmake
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
if(_built)
  add_dependencies(deken ${_built})
endif()
add_custom_target(deken-sources
  COMMAND ${CMAKE_COMMAND} ${_deken_args} -DARCH=Sources -P ${CMAKE_SOURCE_DIR}/packaging/deken.cmake
  COMMENT "Making the deken package of the sources" VERBATIM)

if(BUILD_TESTING AND EXISTS ${CMAKE_SOURCE_DIR}/tests/ship/CMakeLists.txt)
  add_subdirectory(tests/ship)
endif()

# Double precision: every program and plug-in of the project compiles with PD_FLOATSIZE=64
# (m_pd.h then makes t_float and t_word double and renames class_new), and every plug-in
# (each MODULE library, the host tests' own included) takes the extension such a Pd loads.
function(ship_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    ship_targets_in(${d} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()
if(PD_FLOATSIZE EQUAL 64)
  ship_targets_in(${CMAKE_SOURCE_DIR} _targets)
  set(_plugins "")
  foreach(t ${_targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      set_property(TARGET ${t} APPEND PROPERTY COMPILE_DEFINITIONS PD_FLOATSIZE=64)
    endif()
    if(type STREQUAL "MODULE_LIBRARY")
      set_target_properties(${t} PROPERTIES SUFFIX ${PD_EXTENSION})
      list(APPEND _plugins ${t})
    endif()
  endforeach()
  message(STATUS "Double-precision build: ${_plugins} as NAME${PD_EXTENSION}")
endif()
