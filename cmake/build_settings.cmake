# What every target of the project is built with. Everything here but the hardening defaults is
# added on top of CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS, so that flags a packager passes
# (dpkg-buildflags: hardening, optimisation) reach every target unchanged.

# Hardening by default, the flags of Debian's hardening=+all that apply to these programs: the
# stack protector for functions with arrays or taken addresses, stack clash probes, control-flow
# protection (x86 only), the C library's checked functions, and relocations made read-only and
# bound at start-up. They go in front of CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS, so that a
# packager's own (-fno-stack-protector, -Wl,-z,lazy) come after them and win; a packager who
# names _FORTIFY_SOURCE, or flags that do not optimise (it needs -O1 or more), leave it out.
# Left out of sanitizer and fuzzer builds, which check more than this at run time, and of the
# Windows build, where MinGW-w64's stack protector needs libssp and RELRO does not exist.
option(COSTTOOLS_HARDENING
    "Build with the stack protector, stack clash and control-flow protection, _FORTIFY_SOURCE=2, RELRO and BIND_NOW"
    ON)

# costtools_optimised(VARIABLE): whether the compile flags of this build optimise, that is whether
# the last -O option of CMAKE_CXX_FLAGS and the build type's flags (the one the compiler obeys)
# is there and not -O0.
function(costtools_optimised variable)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
    string(REGEX MATCHALL "(^| )-O[^ ]*" levels "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
    set(optimised OFF)
    if(levels)
        list(POP_BACK levels last)
        if(NOT last MATCHES "-O0$")
            set(optimised ON)
        endif()
    endif()
    set(${variable} ${optimised} PARENT_SCOPE)
endfunction()

if(COSTTOOLS_HARDENING AND NOT WIN32 AND NOT COSTTOOLS_SANITIZERS AND NOT COSTTOOLS_BUILD_FUZZERS)
    include(CheckCXXCompilerFlag)
    set(costtools_hardening_flags "")
    foreach(flag IN ITEMS -fstack-protector-strong -fstack-clash-protection -fcf-protection)
        string(MAKE_C_IDENTIFIER "COSTTOOLS_COMPILER_HAS${flag}" supported)
        check_cxx_compiler_flag(${flag} ${supported})
        if(${supported})
            list(APPEND costtools_hardening_flags ${flag})
        endif()
    endforeach()
    costtools_optimised(costtools_optimised_build)
    if(costtools_optimised_build AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
        list(APPEND costtools_hardening_flags -D_FORTIFY_SOURCE=2)
    endif()
    list(JOIN costtools_hardening_flags " " costtools_hardening_flags)
    set(CMAKE_CXX_FLAGS "${costtools_hardening_flags} ${CMAKE_CXX_FLAGS}")
    set(CMAKE_EXE_LINKER_FLAGS "-Wl,-z,relro -Wl,-z,now ${CMAKE_EXE_LINKER_FLAGS}")
endif()

# Warnings, for every target that links this.
# The code uses GCC and Clang extensions (return addresses, target attributes), so these are
# their flags.
add_library(costtools_warnings INTERFACE)
target_compile_options(costtools_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
    -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(COSTTOOLS_WARNINGS_AS_ERRORS)
    target_compile_options(costtools_warnings INTERFACE -Werror)
endif()

# A frame guard for the product (costcore, common, the programs and their libraries), which link
# this: a function whose frame exceeds 4 KiB fails a developer's or CI's build, so that no large
# local comes back unseen (stack-clash probing touches a whole frame on entry, and the programs
# must run under a 16 KiB stack; tables and buffers belong in static, owned or mapped memory).
# Only where warnings are errors, never in a packager's build. Not in sanitizer builds: their
# frames hold AddressSanitizer's red zones besides the code's own locals, and the dev build
# checks the same code's frames as they ship. An exception names itself in the code with its
# reason, around the one function (#pragma GCC diagnostic ignored "-Wframe-larger-than=").
add_library(costtools_frame_guard INTERFACE)
if(COSTTOOLS_WARNINGS_AS_ERRORS AND NOT COSTTOOLS_SANITIZERS)
    target_compile_options(costtools_frame_guard INTERFACE -Wframe-larger-than=4096)
endif()

# Debug information in every build: linecost's failure report gives code offsets, and addr2line
# needs the line table to name them. The Debian package moves it into its debug package.
add_compile_options(-g)
# Source and build paths are left out of the objects, so that two builds of one commit in two
# folders are the same bytes: debug information names source files relative to the source tree
# and the build folder as ".". The last map given is tried first, so the build folder wins where
# it lies inside the source tree.
add_compile_options(
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

if(COSTTOOLS_SANITIZERS)
    add_compile_options(-fsanitize=${COSTTOOLS_SANITIZERS} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${COSTTOOLS_SANITIZERS})
endif()
# Coverage feedback for libFuzzer in all the code under test; only the fuzz targets link the
# fuzzer's own main (fuzz/CMakeLists.txt).
if(COSTTOOLS_BUILD_FUZZERS)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# costtools_link_program(TARGET): links one of the programs the way the options above say.
# Loading shared libraries takes longer than a whole run on a small instance, so by default the
# C++ runtime is linked in and only the C library stays shared, which keeps its security updates
# reaching the programs. The executables stay position-independent either way, so that linecost's
# report offsets are the addresses addr2line takes.
function(costtools_link_program target)
    if(WIN32)
        return()  # the MinGW toolchain file links everything statically
    endif()
    # A build ID names the debug information that belongs to this very executable.
    target_link_options(${target} PRIVATE -Wl,--build-id=sha1)
    if(COSTTOOLS_STATIC_PROGRAMS)
        target_link_options(${target} PRIVATE -static-pie)
    elseif(COSTTOOLS_STATIC_CXX_RUNTIME)
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
endfunction()
