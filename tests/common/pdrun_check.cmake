# Runs pdrun on a script and compares its stdout with an expected transcript file, its exit
# status with STATUS and, when ERROR is given, its stderr with that one line.
#   cmake -DRUN=run-on-target -DPDRUN=... -DSCRIPT=name.pdrun -DEXPECTED=name.expected -DSTATUS=0 [-DERROR=...] -P pdrun_check.cmake
# The script is run from its own directory under its file name, as the error line shows it.
get_filename_component(dir "${SCRIPT}" DIRECTORY)
get_filename_component(file "${SCRIPT}" NAME)
execute_process(COMMAND "${RUN}" "${PDRUN}" "${file}" WORKING_DIRECTORY "${dir}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ "${EXPECTED}" want)
set(problems "")
if(NOT out STREQUAL want)
  string(APPEND problems "transcript differs\n--- got:\n${out}--- expected:\n${want}")
endif()
if(NOT status STREQUAL "${STATUS}")
  string(APPEND problems "exit status ${status}, expected ${STATUS}\n")
endif()
if(DEFINED ERROR AND NOT err STREQUAL "${ERROR}\n")
  string(APPEND problems "stderr:\n${err}expected:\n${ERROR}\n")
elseif(NOT DEFINED ERROR AND NOT err STREQUAL "")
  string(APPEND problems "unexpected stderr:\n${err}")
endif()
if(problems)
  message(FATAL_ERROR "${SCRIPT}: ${problems}")
endif()
