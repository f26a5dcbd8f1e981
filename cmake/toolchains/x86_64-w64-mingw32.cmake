# 64-bit Windows, with Debian's mingw-w64 cross toolchain (POSIX threads), the
# test programs run under wine. The project's own flags (-ffp-contract=off,
# no fast-math) reach this build as every other; x86-64 computes floats in SSE2.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MURMELIX_CROSS_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MURMELIX_CROSS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MURMELIX_CROSS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MURMELIX_CROSS_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MURMELIX_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config would otherwise offer this machine's Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${MURMELIX_CROSS_TRIPLE}/lib/pkgconfig)
# The C++ runtime, libgcc, winpthreads and the maths of mingw-w64 linked in:
# programs and Murmelix.dll need no DLL but the system's, and give on Windows
# what they give under wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
