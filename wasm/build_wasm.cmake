# Compiles and links Murmelix.wasm with em++, then keeps only the exports in GRAPH.
#   cmake -DEMXX=... -DMETADCE=... -DFLAGS=... -DSOURCES=... -DGRAPH=... -DLINKED=... -DOUTPUT=...
#         -P build_wasm.cmake
execute_process(COMMAND ${EMXX} ${FLAGS} ${SOURCES} -o ${LINKED}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "em++ failed:\n${out}")
endif()
if(out)
  message("${out}")
endif()
# It lists what it removed on standard output: the build log needs none of that.
execute_process(COMMAND ${METADCE} ${LINKED} --graph-file ${GRAPH} -o ${OUTPUT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE removed ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "wasm-metadce failed:\n${out}")
endif()
