# What every target of the project is built with. Everything here is added on top of
# CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS, so that flags a packager passes (dpkg-buildflags:
# hardening, optimisation) reach every target unchanged.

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
