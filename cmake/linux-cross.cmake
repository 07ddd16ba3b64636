# What the cross toolchain files for Linux share: included by cmake/ARCH-linux-gnu.cmake once it
# has set CMAKE_SYSTEM_PROCESSOR. Debian's cross compilers are ARCH-linux-gnu-g++, their C
# library lives in /usr/ARCH-linux-gnu, and qemu-ARCH (qemu-user) runs what they build.
set(CMAKE_SYSTEM_NAME Linux)
set(costtools_triplet ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)

find_program(CMAKE_CXX_COMPILER NAMES ${costtools_triplet}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${costtools_triplet}-gcc REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${costtools_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs the cross-built tests through qemu, which finds their C library under -L.
find_program(COSTTOOLS_QEMU NAMES qemu-${CMAKE_SYSTEM_PROCESSOR}-static qemu-${CMAKE_SYSTEM_PROCESSOR})
if(COSTTOOLS_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${COSTTOOLS_QEMU} -L /usr/${costtools_triplet})
endif()
