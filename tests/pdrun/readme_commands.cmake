# The README's list of script commands must be what pdrun --help prints after "Commands",
# which comes from the command table that also drives dispatch and the usage messages.
#   cmake -DRUN=run-on-target -DPDRUN=... -DREADME=README.md -P readme_commands.cmake
# The README's list is the code block after the line that names pdrun --help as its source.
execute_process(COMMAND "${RUN}" "${PDRUN}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pdrun --help: exit status ${status}")
endif()
string(REPLACE "\r" "" help "${help}")
string(FIND "${help}" "\nCommands" at)
if(at EQUAL -1)
  message(FATAL_ERROR "pdrun --help lists no commands")
endif()
string(SUBSTRING "${help}" ${at} -1 help)
string(REGEX REPLACE "^\nCommands[^\n]*\n" "" help "${help}")
# the README's block is indented two spaces more than --help's lines
string(REPLACE "\n" "\n  " want "  ${help}")
string(REGEX REPLACE "  $" "" want "${want}")

file(READ "${README}" readme)
string(FIND "${readme}" "as `pdrun --help` lists them" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md: no list of commands marked as that of pdrun --help")
endif()
string(SUBSTRING "${readme}" ${at} -1 readme)
string(REGEX MATCH "\n\n((    [^\n]*\n)+)" block "${readme}")
set(got "${CMAKE_MATCH_1}")
if(NOT got STREQUAL want)
  message(FATAL_ERROR "README.md's list of commands is not pdrun --help's:\n--- README.md\n${got}--- pdrun --help\n${want}")
endif()
