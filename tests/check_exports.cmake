# Reads the dynamic symbol table of MODULE and fails unless the defined symbols
# are exactly the eight qulm_mod_* functions.
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${MODULE}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(defined "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+) ([A-Za-z]) ")
    list(APPEND defined "${CMAKE_MATCH_1}:${CMAKE_MATCH_2}")
  endif()
endforeach()
list(SORT defined)
set(expected
  qulm_mod_get_info:T qulm_mod_get_param:T qulm_mod_get_param_count:T qulm_mod_get_param_info:T
  qulm_mod_init:T qulm_mod_process:T qulm_mod_set_param:T qulm_mod_shutdown:T)
if(NOT defined STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ.\n  expected: ${expected}\n  actual:   ${defined}")
endif()
message(STATUS "exports: ${defined}")
