# 64-bit RISC-V Linux (rv64gc), with Debian's cross toolchain and qemu-user.
set(MURMELIX_CROSS_TRIPLE riscv64-linux-gnu)
set(MURMELIX_CROSS_PROCESSOR riscv64)
set(MURMELIX_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
