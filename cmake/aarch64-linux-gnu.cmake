# Cross-builds for aarch64 Linux with Debian's g++-aarch64-linux-gnu; qemu-aarch64 runs the result.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
