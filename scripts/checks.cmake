# What the check scripts share: comparing a generator's fresh output with the committed files,
# and reporting what a check found.
#
#   include("${CMAKE_CURRENT_LIST_DIR}/checks.cmake")

# compare_files(<have> <other> <shown> <missing> <differs> FILE...)
# For each FILE (a path relative to both folders): one that <have> lacks is an offence
# "<shown>/FILE: <missing>", one whose bytes differ between <have> and <other> is
# "<shown>/FILE: <differs>". Offences are appended to the caller's `offences` list, in FILE order.
function(compare_files have other shown missing differs)
  set(found "${offences}")
  foreach(f IN LISTS ARGN)
    if(NOT EXISTS "${have}/${f}")
      list(APPEND found "${shown}/${f}: ${missing}")
      continue()
    endif()
    file(SHA256 "${have}/${f}" a)
    file(SHA256 "${other}/${f}" b)
    if(NOT a STREQUAL b)
      list(APPEND found "${shown}/${f}: ${differs}")
    endif()
  endforeach()
  set(offences "${found}" PARENT_SCOPE)
endfunction()

# report_offences(<summary>)
# Prints each entry of the caller's `offences` on its own line, then fails with <summary>; does
# nothing when there are none.
function(report_offences summary)
  if(offences)
    foreach(line IN LISTS offences)
      message("${line}")
    endforeach()
    message(FATAL_ERROR "${summary}")
  endif()
endfunction()
