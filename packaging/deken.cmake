# Makes a deken package, the zip archive Pd's package manager installs, with its objects list
# (.dek.txt) and checksum (.dek.sha256): OUT_DIR/LIBRARY[vVERSION](ARCH).dek.
# A binary package holds the library folder LIBRARY/ as the build in BUILD_DIR installs it
# (each object's binary, stripped, beside its help patch, the README for Pd users with its
# pictures and LICENSE), installed into a stage and taken out again by its uninstall; ARCH
# names the target (its deken name in packaging/targets.txt).
# ARCH Sources makes the source package instead: LIBRARY/ with what the Makefile builds from,
# the whole README.md among it.
# Run as: cmake -DLIBRARY= -DVERSION= -DARCH= -DOBJECTS=a,b -DSOURCE_DIR= -DOUT_DIR=
#         [-DBUILD_DIR=, for a binary package] -P deken.cmake
set(required LIBRARY VERSION ARCH OBJECTS SOURCE_DIR OUT_DIR)
if(NOT ARCH STREQUAL "Sources")
  list(APPEND required BUILD_DIR)
endif()
foreach(var ${required})
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "deken.cmake: -D${var}= is required")
  endif()
endforeach()
string(REPLACE "," ";" objects "${OBJECTS}")

# The one-line description of an object: the DESCRIPTION field of its help patch's meta
# subpatch, with Pd's escapes and any width suffix taken off.
function(help_description help out)
  file(READ "${help}" text)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  if(NOT text MATCHES "#X text [0-9.-]+ [0-9.-]+ DESCRIPTION ((\\\\.|[^\\;])*);")
    message(FATAL_ERROR "${help}: no DESCRIPTION in its meta subpatch")
  endif()
  set(d "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "([^\\]), f [0-9]+$" "\\1" d "${d}")
  string(REGEX REPLACE " \\\\([,;])" "\\1" d "${d}")
  string(REGEX REPLACE "\\\\([,;$])" "\\1" d "${d}")
  set(${out} "${d}" PARENT_SCOPE)
endfunction()

function(require_file f)
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "deken.cmake: ${f} is missing")
  endif()
endfunction()

# cmake_install(STAGE [ARGS...]): the build's install (with ARGS, as --component uninstall,
# another component), staged (DESTDIR) under STAGE with the prefix /prefix; its uninstall,
# run the same way, takes out what the install put there and the install's record.
function(cmake_install stage)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage} ${CMAKE_COMMAND} --install "${BUILD_DIR}"
                  --prefix /prefix ${ARGN} OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "deken.cmake: installing ${BUILD_DIR} ${ARGN} into ${stage} failed:\n${log}")
  endif()
endfunction()

set(stage "${OUT_DIR}/stage-${ARCH}")
file(REMOVE_RECURSE "${stage}")
set(list_text "")
foreach(name ${objects})
  set(help "${SOURCE_DIR}/${name}/${name}-help.pd")
  require_file("${help}")
  help_description("${help}" description)
  string(APPEND list_text "${name}\t${description}\n")
endforeach()
if(ARCH STREQUAL "Sources")
  set(folder "${stage}/${LIBRARY}")
  file(MAKE_DIRECTORY "${folder}")
  foreach(name ${objects})
    file(GLOB sources "${SOURCE_DIR}/${name}/*.cpp" "${SOURCE_DIR}/${name}/*.h")
    file(COPY ${sources} "${SOURCE_DIR}/${name}/${name}-help.pd" DESTINATION "${folder}/${name}")
  endforeach()
  file(GLOB host_headers "${SOURCE_DIR}/host/*.h")
  require_file("${SOURCE_DIR}/Makefile")
  file(COPY ${host_headers} DESTINATION "${folder}/host")
  # what the Makefile reads of packaging/: the tables, its built-in rules and shell steps, the
  # README's maker
  file(GLOB make_inputs "${SOURCE_DIR}/packaging/*.txt" "${SOURCE_DIR}/packaging/*.mk"
       "${SOURCE_DIR}/packaging/*.sed" "${SOURCE_DIR}/packaging/*.sh")
  file(COPY ${make_inputs} DESTINATION "${folder}/packaging")
  file(COPY "${SOURCE_DIR}/Makefile" "${SOURCE_DIR}/README.md" "${SOURCE_DIR}/LICENSE" "${SOURCE_DIR}/doc"
       DESTINATION "${folder}")
  set(top "${stage}")
else()
  cmake_install("${stage}/install")
  # the library folder, wherever under the stage the build installs it
  file(GLOB_RECURSE helps "${stage}/install/*-help.pd")
  list(FILTER helps INCLUDE REGEX "/${LIBRARY}/[^/]*-help\\.pd$")
  if(NOT helps)
    message(FATAL_ERROR "deken.cmake: the install of ${BUILD_DIR} made no folder ${LIBRARY}/")
  endif()
  list(GET helps 0 folder)
  get_filename_component(folder "${folder}" DIRECTORY)
  foreach(name ${objects})
    file(GLOB binary "${folder}/${name}.*")
    list(FILTER binary EXCLUDE REGEX "-help\\.pd$")
    if(NOT binary)
      message(FATAL_ERROR "deken.cmake: the install of ${BUILD_DIR} holds no binary of ${name}")
    endif()
  endforeach()
  file(COPY "${folder}" DESTINATION "${stage}/package")
  cmake_install("${stage}/install" --component uninstall)
  set(top "${stage}/package")
endif()

set(dek "${OUT_DIR}/${LIBRARY}[v${VERSION}](${ARCH}).dek")
file(REMOVE "${dek}" "${dek}.txt" "${dek}.sha256")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${dek}" --format=zip "${LIBRARY}"
                WORKING_DIRECTORY "${top}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "deken.cmake: making ${dek} failed")
endif()
file(REMOVE_RECURSE "${stage}")
file(WRITE "${dek}.txt" "${list_text}")
file(SHA256 "${dek}" sum)
file(WRITE "${dek}.sha256" "${sum}\n")
message(STATUS "Deken package: ${dek}")
