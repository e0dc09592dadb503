# Makes a deken package, the zip archive Pd's package manager installs, from one build:
# OUT_DIR/LIBRARY[vVERSION](ARCH).dek holding LIBRARY/<object>/<binary and help patch>,
# README.md and LICENSE, with its objects list (.dek.txt) and checksum (.dek.sha256).
# Run as: cmake -DLIBRARY= -DVERSION= -DARCH= -DOBJECTS=a,b -DEXTENSION= -DSOURCE_DIR=
#         -DBUILD_DIR= -DOUT_DIR= -P deken.cmake
foreach(var LIBRARY VERSION ARCH OBJECTS EXTENSION SOURCE_DIR BUILD_DIR OUT_DIR)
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

set(stage "${OUT_DIR}/stage-${ARCH}")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}/${LIBRARY}")
set(list_text "")
foreach(name ${objects})
  set(binary "${BUILD_DIR}/${name}/${name}${EXTENSION}")
  set(help "${SOURCE_DIR}/${name}/${name}-help.pd")
  foreach(f "${binary}" "${help}")
    if(NOT EXISTS "${f}")
      message(FATAL_ERROR "deken.cmake: ${f} is missing (build first)")
    endif()
  endforeach()
  file(COPY "${binary}" "${help}" DESTINATION "${stage}/${LIBRARY}/${name}")
  help_description("${help}" description)
  string(APPEND list_text "${name}\t${description}\n")
endforeach()
file(COPY "${SOURCE_DIR}/README.md" "${SOURCE_DIR}/LICENSE" DESTINATION "${stage}/${LIBRARY}")

set(dek "${OUT_DIR}/${LIBRARY}[v${VERSION}](${ARCH}).dek")
file(REMOVE "${dek}" "${dek}.txt" "${dek}.sha256")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${dek}" --format=zip "${LIBRARY}"
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "deken.cmake: making ${dek} failed")
endif()
file(REMOVE_RECURSE "${stage}")
file(WRITE "${dek}.txt" "${list_text}")
file(SHA256 "${dek}" sum)
file(WRITE "${dek}.sha256" "${sum}\n")
message(STATUS "Deken package: ${dek}")
