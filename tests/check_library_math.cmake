# Reads the dynamic symbols that MODULE takes from other libraries and fails if
# any is a C library function whose rounding differs from library to library
# (the transcendental functions): the module's output must be the same bits on
# every C library, so it computes those itself.
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --undefined-only --format=posix ${MODULE}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
set(library_rounded
  "(a?(cos|sin|tan)h?|atan2|sincos|exp|exp2|exp10|expm1|log|log2|log10|log1p|logb|pow|pow10|cbrt|hypot|erfc?|lgamma|tgamma|j[01n]|y[01n])[fl]?")
string(REPLACE "\n" ";" lines "${out}")
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ @]+)")
    set(name "${CMAKE_MATCH_1}")
    if(name MATCHES "^_*${library_rounded}$")
      list(APPEND found "${name}")
    endif()
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "the module calls C library functions whose rounding differs between libraries: ${found}")
endif()
message(STATUS "no library-rounded math function among the module's imports")
