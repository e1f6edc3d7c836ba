# Checks that the committed models are what the model scripts make: reruns tools/models/all.py
# into a scratch folder and compares every file with assets/models/.
#
#   cmake -DROOT=<source dir> -DOUT=<scratch dir> -DPYTHON=<python3> -P scripts/check-models.cmake
#
# Prints one line per file that differs, is missing or is extra, and exits non-zero.

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/checks.cmake")
if(NOT DEFINED ROOT OR NOT DEFINED OUT OR NOT DEFINED PYTHON)
  message(FATAL_ERROR "check-models: pass -DROOT=<source dir> -DOUT=<scratch dir> -DPYTHON=<python3>")
endif()
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${PYTHON}" "${ROOT}/tools/models/all.py" "${OUT}" RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check-models: tools/models/all.py failed (${rc})")
endif()
file(GLOB made RELATIVE "${OUT}" "${OUT}/*.glb")
file(GLOB kept RELATIVE "${ROOT}/assets/models" "${ROOT}/assets/models/*.glb")
set(offences "")
compare_files("${ROOT}/assets/models" "${OUT}" assets/models "made by the scripts but not committed"
              "differs from what the scripts make now (rerun tools/models/all.py)" ${made})
foreach(f IN LISTS kept)
  if(NOT f IN_LIST made)
    list(APPEND offences "assets/models/${f}: committed but no script makes it")
  endif()
endforeach()
file(REMOVE_RECURSE "${OUT}")
report_offences("check-models: the committed models are not the scripts' output")
