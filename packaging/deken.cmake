# Makes a deken package, the zip archive Pd's package manager installs, with its objects list
# (.dek.txt) and checksum (.dek.sha256): OUT_DIR/LIBRARY[vVERSION](ARCH).dek.
# A binary package holds the library folder LIBRARY/ with each object's binary, stripped,
# beside its help patch, the README for Pd users with its pictures (doc/) and LICENSE; ARCH
# names the target (its deken name in packaging/targets.txt).
# ARCH Sources makes the source package instead: LIBRARY/ with what the Makefile builds from,
# the whole README.md among it.
# Run as: cmake -DLIBRARY= -DVERSION= -DARCH= -DOBJECTS=a,b -DSOURCE_DIR= -DOUT_DIR=
#         [-DEXTENSION= -DBUILD_DIR= -DSTRIP=, for a binary package] -P deken.cmake
set(required LIBRARY VERSION ARCH OBJECTS SOURCE_DIR OUT_DIR)
if(NOT ARCH STREQUAL "Sources")
  list(APPEND required EXTENSION BUILD_DIR STRIP)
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

set(stage "${OUT_DIR}/stage-${ARCH}")
set(folder "${stage}/${LIBRARY}")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${folder}")
set(list_text "")
foreach(name ${objects})
  set(help "${SOURCE_DIR}/${name}/${name}-help.pd")
  require_file("${help}")
  help_description("${help}" description)
  string(APPEND list_text "${name}\t${description}\n")
  if(ARCH STREQUAL "Sources")
    file(GLOB sources "${SOURCE_DIR}/${name}/*.cpp" "${SOURCE_DIR}/${name}/*.h")
    file(COPY ${sources} "${help}" DESTINATION "${folder}/${name}")
  else()
    set(binary "${BUILD_DIR}/${name}/${name}${EXTENSION}")
    require_file("${binary}")
    file(COPY "${binary}" "${help}" DESTINATION "${folder}")
    execute_process(COMMAND "${STRIP}" --strip-unneeded "${folder}/${name}${EXTENSION}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "deken.cmake: stripping ${name}${EXTENSION} failed")
    endif()
  endif()
endforeach()
if(ARCH STREQUAL "Sources")
  file(GLOB host_headers "${SOURCE_DIR}/host/*.h")
  require_file("${SOURCE_DIR}/Makefile")
  file(COPY ${host_headers} DESTINATION "${folder}/host")
  # what the Makefile reads of packaging/: the tables, its built-in rules, the README's maker
  file(GLOB make_inputs "${SOURCE_DIR}/packaging/*.txt" "${SOURCE_DIR}/packaging/*.mk"
       "${SOURCE_DIR}/packaging/*.sed")
  file(COPY ${make_inputs} DESTINATION "${folder}/packaging")
  file(COPY "${SOURCE_DIR}/Makefile" "${SOURCE_DIR}/README.md" DESTINATION "${folder}")
else()
  # The README for Pd users: the marked parts of README.md (packaging/user-readme.sed).
  execute_process(COMMAND sed -n -f "${SOURCE_DIR}/packaging/user-readme.sed" "${SOURCE_DIR}/README.md"
                  OUTPUT_FILE "${folder}/README.md" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "deken.cmake: making the README for Pd users failed")
  endif()
endif()
file(COPY "${SOURCE_DIR}/LICENSE" "${SOURCE_DIR}/doc" DESTINATION "${folder}")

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
