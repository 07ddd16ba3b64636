# Cross-builds for s390x Linux with Debian's g++-s390x-linux-gnu; qemu-s390x runs the result.
# s390x is big-endian, which is why it is built at all: it catches byte-order assumptions.
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
