# Runs zk_translate, given after "--", inside the build: what it says on
# standard error becomes a CMake warning, or an error when it fails, so
# that a translation differing from its manifest is seen in the build's
# output without stopping it (zk_translate --strict stops it).
set(command)
set(taking FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(taking)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(taking TRUE)
  endif()
endforeach()
execute_process(COMMAND ${command} RESULT_VARIABLE status ERROR_VARIABLE said ERROR_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  if(NOT said)
    set(said "zk_translate failed (${status})")
  endif()
  message(FATAL_ERROR "${said}")
elseif(said)
  message(WARNING "${said}")
endif()
