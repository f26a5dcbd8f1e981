# 64-bit ARM Linux (aarch64), with Debian's cross toolchain and qemu-user.
set(MURMELIX_CROSS_TRIPLE aarch64-linux-gnu)
set(MURMELIX_CROSS_PROCESSOR aarch64)
set(MURMELIX_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
