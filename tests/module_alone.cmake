# Configures and builds Murmelix.so with every front end, the tests and the
# benchmarks switched off and every optional package hidden, as a packager or
# a cross-compiler would; then checks its exports and, where the calling build
# has the render-hash tool, that it renders exactly what the calling build's
# module renders.
#   cmake -DSOURCE=... -DBINARY=... -DGENERATOR=... -DCXX=... -DC=... -DBUILD_TYPE=...
#         -DCXX_FLAGS=... -DC_FLAGS=... -DPLAIN_SIMD=... -DMODULE=... [-DRENDER_HASHES=...]
#         -P module_alone.cmake
file(REMOVE_RECURSE ${BINARY})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${C} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_C_FLAGS=${C_FLAGS}" -DMURMELIX_PLAIN_SIMD=${PLAIN_SIMD}
    -DMURMELIX_BUILD_HOST=OFF -DMURMELIX_BUILD_LV2=OFF -DMURMELIX_BUILD_TESTS=OFF
    -DMURMELIX_BUILD_BENCH=OFF
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_Threads=ON
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the module alone does not configure:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the module alone does not build:\n${out}")
endif()
file(GLOB built RELATIVE ${BINARY} ${BINARY}/*.so ${BINARY}/*.a ${BINARY}/murmelix*)
if(NOT built STREQUAL "Murmelix.so")
  message(FATAL_ERROR "expected Murmelix.so alone, the build made: ${built}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DMODULE=${BINARY}/Murmelix.so
  -P ${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the module alone exports other symbols")
endif()
if(RENDER_HASHES)
  execute_process(COMMAND ${RENDER_HASHES} ${MODULE} OUTPUT_VARIABLE expected RESULT_VARIABLE rc1)
  execute_process(COMMAND ${RENDER_HASHES} ${BINARY}/Murmelix.so OUTPUT_VARIABLE actual
    RESULT_VARIABLE rc2)
  if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0 OR NOT expected STREQUAL actual)
    message(FATAL_ERROR "the module alone renders other bits than this build's module")
  endif()
endif()
