# Runs pdrun --expect on a script: its transcript must be the EXPECTED file's (pdrun prints the
# difference otherwise), its exit status STATUS and, when ERROR is given, its stderr that one
# line.
#   cmake -DRUN=run-on-target -DPDRUN=... -DSCRIPT=name.pdrun -DEXPECTED=name.expected -DSTATUS=0
#         [-DERROR=...] [-DOPTIONS="--opt ..."] [-DSTDIN=1] -P pdrun_check.cmake
# The script is run from its own directory under its file name, as the error line shows it,
# after the OPTIONS; with STDIN, pdrun reads it from standard input ("-").
get_filename_component(dir "${SCRIPT}" DIRECTORY)
get_filename_component(file "${SCRIPT}" NAME)
separate_arguments(options UNIX_COMMAND "${OPTIONS}")
if(STDIN)
  execute_process(COMMAND "${RUN}" "${PDRUN}" ${options} --expect "${EXPECTED}" - WORKING_DIRECTORY "${dir}"
    INPUT_FILE "${SCRIPT}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
else()
  execute_process(COMMAND "${RUN}" "${PDRUN}" ${options} --expect "${EXPECTED}" "${file}" WORKING_DIRECTORY "${dir}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
endif()
set(problems "")
if(NOT out STREQUAL "")
  string(APPEND problems "transcript differs:\n${out}")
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
