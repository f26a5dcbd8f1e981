# 32-bit ARM Linux, hard float, Debian's armhf baseline (VFPv3-D16, no NEON),
# with Debian's cross toolchain and qemu-user.
set(MURMELIX_CROSS_TRIPLE arm-linux-gnueabihf)
set(MURMELIX_CROSS_PROCESSOR arm)
set(MURMELIX_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
