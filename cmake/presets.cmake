# Makes CMakePresets.json from the target table packaging/targets.txt, the minimum CMake of
# CMakeLists.txt and the sanitizers' options of cmake/sanitizer.env: a target is a row there.
#   cmake -P cmake/presets.cmake              writes CMakePresets.json
#   cmake -DCHECK=ON -P cmake/presets.cmake   fails when the committed file is not what it makes
# Per row: configure, build, test and workflow presets named after it, and a release build
# with its deken package; beside them the build machine's configurations of their own.
# The policies of the CMake running it (the minimum is CMakeLists.txt's alone).
cmake_minimum_required(VERSION ${CMAKE_VERSION})
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/target_table.cmake)
target_table_read(${root}/packaging/targets.txt)

# The one minimum CMake version, written in CMakeLists.txt.
file(STRINGS ${root}/CMakeLists.txt minimum REGEX "^cmake_minimum_required\\(VERSION [0-9.]+\\)")
if(NOT minimum MATCHES "VERSION ([0-9]+)\\.([0-9]+)")
  message(FATAL_ERROR "CMakeLists.txt: no cmake_minimum_required(VERSION X.Y)")
endif()
set(minimum "{\"major\": ${CMAKE_MATCH_1}, \"minor\": ${CMAKE_MATCH_2}, \"patch\": 0}")

file(STRINGS ${root}/cmake/sanitizer.env sanitizer_lines REGEX "^[A-Z_]+=")
set(sanitizer_env "")
foreach(line IN LISTS sanitizer_lines)
  string(REGEX REPLACE "^([A-Z_]+)=(.*)$" "\"\\1\": \"\\2\"" pair "${line}")
  list(APPEND sanitizer_env "${pair}")
endforeach()
list(JOIN sanitizer_env ", " sanitizer_env)

# The build machine's rows (no toolchain) build into build/ and build-64/, the others into
# build-PRESET/. machine_<floatsize>: the build machine's row of that float size.
foreach(p IN LISTS TARGET_ROWS)
  if(TARGET_${p}_TOOLCHAIN STREQUAL "-")
    set(machine_${TARGET_${p}_FLOATSIZE} ${p})
    if(TARGET_${p}_FLOATSIZE EQUAL 64)
      set(dir_${p} build-64)
    else()
      set(dir_${p} build)
    endif()
  else()
    set(dir_${p} build-${p})
  endif()
endforeach()
foreach(size 32 64)
  if(NOT machine_${size})
    message(FATAL_ERROR "packaging/targets.txt: no build machine's row (TOOLCHAIN -) for ${size}-bit floats")
  endif()
endforeach()

# The row of the same system and CPU with 32-bit floats ("" if none, or P itself).
function(row_32 p out)
  set(${out} "" PARENT_SCOPE)
  foreach(q IN LISTS TARGET_ROWS)
    if(TARGET_${q}_SYSTEM STREQUAL TARGET_${p}_SYSTEM AND TARGET_${q}_CPU STREQUAL TARGET_${p}_CPU
       AND TARGET_${q}_FLOATSIZE EQUAL 32 AND NOT q STREQUAL p)
      set(${out} ${q} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# The deken package preset of a row: deken-ARCH in lower case, without a leading "linux-";
# for a package naming several CPUs, A)(B, deken-SYSTEM-CPU-FLOATSIZE in lower case.
function(deken_preset p out)
  if(TARGET_${p}_DEKEN MATCHES "\\)\\(")
    set(arch ${TARGET_${p}_SYSTEM}-${TARGET_${p}_CPU}-${TARGET_${p}_FLOATSIZE})
  else()
    set(arch ${TARGET_${p}_DEKEN})
  endif()
  string(TOLOWER "${arch}" arch)
  string(REGEX REPLACE "^linux-" "" arch "${arch}")
  set(${out} deken-${arch} PARENT_SCOPE)
endfunction()

set(run_words_qemu ", under qemu-user")
set(run_words_wine ", under wine")
set(run_words_check ", never run: its binaries checked")
set(run_words_binaries ", never run: its shipped binaries alone built and checked")
set(run_words_native ", run natively")

set(configure "")
set(build "")
set(test "")
set(workflow "")
# workflow(NAME DISPLAY CONFIGURE BUILD [TEST]): a workflow preset of those steps.
function(workflow name display configure_preset build_preset)
  set(steps "{\"type\": \"configure\", \"name\": \"${configure_preset}\"}, {\"type\": \"build\", \"name\": \"${build_preset}\"}")
  if(ARGC GREATER 4)
    string(APPEND steps ", {\"type\": \"test\", \"name\": \"${ARGV4}\"}")
  endif()
  set(workflow "${workflow}    {\"name\": \"${name}\", \"displayName\": \"${display}\", \"steps\": [${steps}]},\n" PARENT_SCOPE)
endfunction()

string(APPEND configure
  "    {\"name\": \"base\", \"hidden\": true, \"binaryDir\": \"\${sourceDir}/build-\${presetName}\",\n"
  "     \"cacheVariables\": {\"CMAKE_BUILD_TYPE\": \"RelWithDebInfo\", \"BUILD_TESTING\": \"ON\", \"PD_FLOATSIZE\": \"32\"}},\n"
  "    {\"name\": \"clang\", \"hidden\": true, \"environment\": {\"CC\": \"clang-14\", \"CXX\": \"clang++-14\"}},\n"
  "    {\"name\": \"deken\", \"hidden\": true, \"inherits\": \"base\", \"cacheVariables\": {\"CMAKE_BUILD_TYPE\": \"Release\", \"BUILD_TESTING\": \"OFF\"}},\n")
string(APPEND test
  "    {\"name\": \"suite\", \"hidden\": true, \"output\": {\"outputOnFailure\": true}, \"execution\": {\"noTestsAction\": \"error\"}},\n"
  "    {\"name\": \"checks\", \"hidden\": true, \"inherits\": \"suite\", \"filter\": {\"include\": {\"name\": \"^(host\\\\.binary\\\\.|ship\\\\.deken$)\"}}},\n"
  "    {\"name\": \"sanitized\", \"hidden\": true, \"inherits\": \"suite\", \"inheritConfigureEnvironment\": false,\n"
  "     \"environment\": {${sanitizer_env}}},\n")

set(deken_first "")
set(deken_names "")
set(deken_configure "")
set(deken_build "")
set(deken_workflows "")
foreach(p IN LISTS TARGET_ROWS)
  set(size ${TARGET_${p}_FLOATSIZE})
  set(toolchain "")
  if(NOT TARGET_${p}_TOOLCHAIN STREQUAL "-")
    set(toolchain ", \"toolchainFile\": \"\${sourceDir}/cmake/toolchains/${TARGET_${p}_TOOLCHAIN}.cmake\"")
  endif()
  # What the row's numbers and transcripts are compared with: the build machine's row of the
  # same float size (a row of another target), and for 64-bit floats the same target's row of
  # 32-bit floats.
  set(reference "")
  set(compared "")
  if(NOT TARGET_${p}_TOOLCHAIN STREQUAL "-")
    set(reference "\${sourceDir}/${dir_${machine_${size}}}")
    list(APPEND compared "${dir_${machine_${size}}}/")
  endif()
  set(other "")
  if(size EQUAL 64)
    row_32(${p} q)
    if(q)
      set(other "\${sourceDir}/${dir_${q}}")
      list(APPEND compared "${dir_${q}}/")
    endif()
  endif()
  if(TARGET_${p}_TOOLCHAIN STREQUAL "-")
    set(what ": the whole suite")
    if(compared)
      string(APPEND what ", numbers compared with ")
    endif()
  elseif(TARGET_${p}_RUN STREQUAL "check")
    # nothing runs, so nothing is compared: the build machine's row lends its bincheck
    set(what "${run_words_check}, by the bincheck of ${dir_${machine_${size}}}/")
    set(compared "")
  else()
    set(what "${run_words_${TARGET_${p}_RUN}}")
    if(compared AND TARGET_${p}_RUN MATCHES "^(check|binaries)$")
      # its tests read its binaries with the build machine's bincheck
      set(compared "${dir_${machine_${size}}}/")
      string(APPEND what " by the bincheck of ")
    elseif(compared)
      string(APPEND what ": compared with ")
    endif()
  endif()
  list(JOIN compared " and " compared)
  set(display "${TARGET_${p}_SYSTEM} ${TARGET_${p}_CPU}, ${size}-bit floats${what}${compared} (${dir_${p}}/)")
  string(APPEND configure
    "    {\"name\": \"${p}\", \"displayName\": \"${display}\", \"inherits\": \"base\", \"binaryDir\": \"\${sourceDir}/${dir_${p}}\"${toolchain},\n"
    "     \"cacheVariables\": {\"PD_FLOATSIZE\": \"${size}\", \"PDTRIO_REFERENCE_BUILD\": \"${reference}\", \"PDTRIO_OTHER_BUILD\": \"${other}\"}},\n")
  # A row whose binaries alone are checked builds only them (and what their checks read).
  set(targets "")
  if(TARGET_${p}_RUN STREQUAL "binaries")
    set(targets ", \"targets\": [\"checked_binaries\"]")
  endif()
  string(APPEND build "    {\"name\": \"${p}\", \"configurePreset\": \"${p}\"${targets}},\n")
  # A row only checked runs the tests that read its binaries: nothing else of it can run.
  set(suite suite)
  if(TARGET_${p}_RUN MATCHES "^(check|binaries)$")
    set(suite checks)
  endif()
  string(APPEND test "    {\"name\": \"${p}\", \"configurePreset\": \"${p}\", \"inherits\": \"${suite}\"},\n")
  workflow(${p} "${display}" ${p} ${p} ${p})

  deken_preset(${p} d)
  if(d IN_LIST deken_names)
    message(FATAL_ERROR "packaging/targets.txt: two rows have the deken name ${TARGET_${p}_DEKEN}")
  endif()
  list(APPEND deken_names ${d})
  if(NOT deken_first)
    set(deken_first ${d})
  endif()
  set(display "Release build for ${TARGET_${p}_SYSTEM} ${TARGET_${p}_CPU} with ${size}-bit floats, and its deken package (build-${d}/)")
  string(APPEND deken_configure
    "    {\"name\": \"${d}\", \"displayName\": \"${display}\", \"inherits\": \"deken\"${toolchain},\n"
    "     \"cacheVariables\": {\"PD_FLOATSIZE\": \"${size}\"}},\n")
  string(APPEND deken_build "    {\"name\": \"${d}\", \"configurePreset\": \"${d}\", \"targets\": [\"deken\"]},\n")
  list(APPEND deken_workflows ${d} "${display}")
endforeach()
string(APPEND configure "${deken_configure}")
string(APPEND build "${deken_build}")
while(deken_workflows)
  list(POP_FRONT deken_workflows d display)
  workflow(${d} "${display}" ${d} ${d})
endwhile()

# The build machine's own configurations: the sanitized suites, the fuzz targets' coverage,
# the demos, the benchmarks and the sources' deken package.
set(m32 ${machine_32})
set(asan "The suite under ASan + UBSan, GCC (build-asan/)")
set(fuzz "The suite under ASan + UBSan, clang, and the fuzz targets (build-fuzz/)")
set(coverage "The fuzz targets with llvm-cov line counts of the plug-ins (build-cov/)")
set(demo "The objects and pdrun only, no suite (build/)")
set(sources "The deken package of the sources (build-${deken_first}/)")
string(APPEND configure
  "    {\"name\": \"asan\", \"displayName\": \"${asan}\", \"inherits\": \"base\", \"cacheVariables\": {\"PDTRIO_SANITIZE\": \"ON\"}},\n"
  "    {\"name\": \"fuzz\", \"displayName\": \"${fuzz}\", \"inherits\": [\"base\", \"clang\"], \"cacheVariables\": {\"PDTRIO_FUZZ\": \"ON\"}},\n"
  "    {\"name\": \"coverage\", \"displayName\": \"${coverage}\", \"inherits\": [\"base\", \"clang\"], \"binaryDir\": \"\${sourceDir}/build-cov\",\n"
  "     \"cacheVariables\": {\"PDTRIO_FUZZ\": \"ON\", \"PDTRIO_COVERAGE\": \"ON\"}},\n"
  "    {\"name\": \"demo\", \"displayName\": \"${demo}\", \"inherits\": \"base\", \"binaryDir\": \"\${sourceDir}/${dir_${m32}}\", \"cacheVariables\": {\"BUILD_TESTING\": \"OFF\"}}\n")
string(APPEND build
  "    {\"name\": \"asan\", \"configurePreset\": \"asan\"},\n"
  "    {\"name\": \"fuzz\", \"configurePreset\": \"fuzz\"},\n"
  "    {\"name\": \"coverage\", \"configurePreset\": \"coverage\", \"targets\": [\"fuzz\"]},\n"
  "    {\"name\": \"demo\", \"configurePreset\": \"demo\"},\n"
  "    {\"name\": \"bench\", \"configurePreset\": \"${m32}\", \"targets\": [\"benchmarks\"]},\n"
  "    {\"name\": \"deken-sources\", \"configurePreset\": \"${deken_first}\", \"targets\": [\"deken-sources\"]}\n")
string(APPEND test
  "    {\"name\": \"asan\", \"configurePreset\": \"asan\", \"inherits\": \"sanitized\"},\n"
  "    {\"name\": \"fuzz\", \"configurePreset\": \"fuzz\", \"inherits\": \"sanitized\"}\n")
workflow(asan "${asan}" asan asan asan)
workflow(fuzz "${fuzz}" fuzz fuzz fuzz)
workflow(coverage "${coverage}" coverage coverage)
workflow(demo "${demo}" demo demo)
workflow(deken-sources "${sources}" ${deken_first} deken-sources)
string(REGEX REPLACE ",\n$" "\n" workflow "${workflow}")

set(json "{
  \"version\": 6,
  \"cmakeMinimumRequired\": ${minimum},
  \"vendor\": {\"pdtrio\": {\"madeBy\": \"cmake -P cmake/presets.cmake, from packaging/targets.txt: change the table, not this file\"}},
  \"configurePresets\": [
${configure}  ],
  \"buildPresets\": [
${build}  ],
  \"testPresets\": [
${test}  ],
  \"workflowPresets\": [
${workflow}  ]
}
")

set(out ${root}/CMakePresets.json)
if(CHECK)
  file(READ ${out} committed)
  if(NOT committed STREQUAL json)
    message(FATAL_ERROR "CMakePresets.json is not the one packaging/targets.txt makes: "
            "run cmake -P cmake/presets.cmake and commit it")
  endif()
  message(STATUS "CMakePresets.json is the one packaging/targets.txt makes")
else()
  file(WRITE ${out} "${json}")
endif()
