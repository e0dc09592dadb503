# Shipping the externals: each help patch beside its binary in build/<name>/, install and
# uninstall into Pd's externals folder, the deken packages, and the double-precision build.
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

# ---- install into Pd's externals folder: PDLIBDIR/<name>/, under DESTDIR if set ----
if(DEFINED ENV{PDLIBDIR})
  set(_pdlibdir "$ENV{PDLIBDIR}")
elseif(DEFINED ENV{HOME})
  set(_pdlibdir "$ENV{HOME}/.local/lib/pd/extra")
else()
  set(_pdlibdir "${CMAKE_INSTALL_PREFIX}/lib/pd/extra")
endif()
set(PDLIBDIR "${_pdlibdir}" CACHE PATH "Pd externals folder that install copies <name>/ into")
set(_built "")
foreach(name ${PDTRIO_OBJECTS})
  if(TARGET ${name})
    install(TARGETS ${name} LIBRARY DESTINATION "${PDLIBDIR}/${name}")
    install(FILES ${CMAKE_SOURCE_DIR}/${name}/${name}-help.pd DESTINATION "${PDLIBDIR}/${name}")
    list(APPEND _built ${name})
  endif()
endforeach()
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_SOURCE_DIR}/packaging/uninstall.cmake
  COMMENT "Removing what install put into ${PDLIBDIR}" VERBATIM)

# ---- deken package of this build: build/deken/LIB[vVERSION](ARCH).dek and its companions ----
string(REPLACE ";" "," _objects "${PDTRIO_OBJECTS}")
add_custom_target(deken
  COMMAND ${CMAKE_COMMAND}
    -DLIBRARY=${PROJECT_NAME} -DVERSION=${PROJECT_VERSION} -DARCH=${DEKEN_ARCH}
    -DOBJECTS=${_objects} -DEXTENSION=${PD_EXTENSION} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DBUILD_DIR=${CMAKE_BINARY_DIR} -DOUT_DIR=${CMAKE_BINARY_DIR}/deken
    -P ${CMAKE_SOURCE_DIR}/packaging/deken.cmake
  COMMENT "Making the deken package for ${DEKEN_ARCH}" VERBATIM)
if(_built)
  add_dependencies(deken ${_built})
endif()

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
