# 32-bit ARM Linux, hard float, with NEON. gcc vectorises no float code for
# NEON, which flushes subnormals to zero, unless fast-math allows it.
include(${CMAKE_CURRENT_LIST_DIR}/arm-linux-gnueabihf.cmake)
set(CMAKE_C_FLAGS_INIT "-mfpu=neon")
set(CMAKE_CXX_FLAGS_INIT "-mfpu=neon")
