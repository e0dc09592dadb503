# Draws the picture of one object's run again, with this build's plug-ins on this target, and
# compares it byte for byte with the one committed in doc/, which the README must show.
# cmake -DRUN=run-on-target -DPLAYSVG=... -DPLUGIN_DIR=... -DNAME=vorlix -DDRAWN=... -DCOMMITTED=...
#       -DREADME=... -P picture_check.cmake
get_filename_component(folder "${DRAWN}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(REMOVE "${DRAWN}")
execute_process(COMMAND "${RUN}" "${PLAYSVG}" "${PLUGIN_DIR}" "${NAME}" "${DRAWN}"
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT EXISTS "${DRAWN}")
  message(FATAL_ERROR "playsvg ${NAME} failed (${status}): ${errors}")
endif()
get_filename_component(committed_name "${COMMITTED}" NAME)
file(READ "${README}" readme)
string(FIND "${readme}" "doc/${committed_name}" shown)
if(shown EQUAL -1)
  message(FATAL_ERROR "the README does not show doc/${committed_name}")
endif()
if(NOT EXISTS "${COMMITTED}")
  message(FATAL_ERROR "${COMMITTED} is missing: draw it with cmake --build BUILD --target pictures")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${DRAWN}" "${COMMITTED}" RESULT_VARIABLE differ)
if(differ)
  # the lines that differ, to show what the binaries now do otherwise
  execute_process(COMMAND diff -u "${COMMITTED}" "${DRAWN}" OUTPUT_VARIABLE changes ERROR_QUIET)
  string(SUBSTRING "${changes}" 0 3000 changes)
  message(FATAL_ERROR "${COMMITTED} no longer shows what the plug-ins do:\n${changes}\n"
    "redraw it with cmake --build BUILD --target pictures")
endif()
message(STATUS "${committed_name}: drawn again from the plug-ins, byte for byte the same")
