# Checks that the committed race tracks are what the track generator makes: reruns
# tools/racegen/gen.py into a scratch folder (with the car templates it reads) and compares its
# scenes, ground pictures and the race HUD template with those of assets/; then reruns the HUD's
# own tool (tools/racegen/hud.py) alone into another, whose template must be the same too.
#
#   cmake -DROOT=<source dir> -DOUT=<scratch dir> -DPYTHON=<python3> -P scripts/check-racetracks.cmake
#
# Prints one line per file that differs or is missing, and exits non-zero.

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/checks.cmake")
if(NOT DEFINED ROOT OR NOT DEFINED OUT OR NOT DEFINED PYTHON)
  message(FATAL_ERROR "check-racetracks: pass -DROOT=<source dir> -DOUT=<scratch dir> -DPYTHON=<python3>")
endif()
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/scenes" "${OUT}/terrain" "${OUT}/templates/hud")
file(COPY "${ROOT}/assets/templates/cars" DESTINATION "${OUT}/templates")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TARNWICK_ASSETS=${OUT}" "${PYTHON}" "${ROOT}/tools/racegen/gen.py"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check-racetracks: tools/racegen/gen.py failed (${rc})")
endif()
set(offences "")
compare_files("${OUT}" "${ROOT}/assets" assets "the generator did not make it"
              "differs from what the generator makes now (rerun tools/racegen/gen.py)"
              scenes/race1.json scenes/race2.json scenes/race3.json terrain/race1.pgm terrain/race1_areas.pgm
              terrain/race2.pgm terrain/race2_areas.pgm terrain/race3.pgm terrain/race3_areas.pgm templates/hud/Race.json)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/templates/hud")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TARNWICK_ASSETS=${OUT}" "${PYTHON}" "${ROOT}/tools/racegen/hud.py"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check-racetracks: tools/racegen/hud.py failed (${rc})")
endif()
compare_files("${OUT}" "${ROOT}/assets" assets "the HUD's tool did not make it"
              "differs from what the HUD's tool makes on its own (tools/racegen/hud.py)" templates/hud/Race.json)
file(REMOVE_RECURSE "${OUT}")
report_offences("check-racetracks: the committed tracks are not the generator's output")
