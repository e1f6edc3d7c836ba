# Keeps the engine layer's includes pointing down: each folder of platform/ may include its own
# headers and those of the folders listed for it below, and no header of the game.
#
#   cmake -DROOT=<source dir> -P scripts/check-layers.cmake
#
# Prints one line per offending include (file:line, the include, what the folder may include) and
# exits non-zero. A new platform folder must be given its place here before it is used.

include("${CMAKE_CURRENT_LIST_DIR}/checks.cmake")
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "check-layers: pass -DROOT=<source dir>")
endif()

# What each folder builds on. The debug log sits at the bottom, under everything; the store on it;
# core (the frame, which commits the store) on both. The describe layer (how components describe
# their fields to scene files) sits on core; the component folders sit on describe; scene (the
# loader) on all of them.
set(allowed_log "")
set(allowed_prefs log)
set(allowed_core log prefs)
set(allowed_system log)
set(allowed_net log)
set(allowed_input log core)
set(allowed_describe log core)
set(allowed_physics log core describe)
set(allowed_ui log core describe input)
set(allowed_ads log core describe input ui)
set(allowed_render log core describe physics system ui)
set(allowed_audio log core describe render)
set(allowed_vehicle log core describe input physics ui audio)
set(allowed_push log core)
set(allowed_scene log core describe prefs system input physics ui render audio vehicle)

set(offences "")
file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/platform/*.h" "${ROOT}/platform/*.cpp")
list(SORT files)
foreach(file IN LISTS files)
  string(REGEX MATCH "^platform/([^/]+)/" _ "${file}")
  set(folder "${CMAKE_MATCH_1}")
  if(folder STREQUAL "")
    list(APPEND offences "${file}: lies outside the folders of platform/")
    continue()
  endif()
  if(NOT DEFINED allowed_${folder})
    list(APPEND offences "${file}: platform/${folder} has no place in the layer table of scripts/check-layers.cmake")
    continue()
  endif()
  # Split into lines by hand: C++ is full of the semicolons and brackets a CMake list reads as
  # separators and groups, so those are blanked first (no include line needs them).
  file(READ "${ROOT}/${file}" content)
  string(REGEX REPLACE "[][;]" " " content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    set(target "${CMAKE_MATCH_1}")
    if(target MATCHES "^platform/([^/]+)/")
      set(to "${CMAKE_MATCH_1}")
      if(to STREQUAL folder)
        continue()
      endif()
      list(FIND allowed_${folder} "${to}" found)
      if(found EQUAL -1)
        string(REPLACE ";" ", " may "${allowed_${folder}}")
        if(may STREQUAL "")
          set(may "nothing")
        endif()
        list(APPEND offences "${file}:${number}: includes ${target}, but platform/${folder} builds only on ${may}")
      endif()
    else()
      # A path whose first folder is one of the source tree's (mission/, app/, ...) is the game's;
      # anything else is a system or library header.
      string(REGEX MATCH "^[^/]+/" top "${target}")
      if(top AND NOT top STREQUAL "platform/" AND IS_DIRECTORY "${ROOT}/${top}")
        list(APPEND offences "${file}:${number}: includes ${target}, a header of the game")
      endif()
    endif()
  endforeach()
endforeach()

report_offences("check-layers: includes that point up or sideways (see above)")
