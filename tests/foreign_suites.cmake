# The same end-to-end tables, once more for each platform whose programs this machine can run
# through a runner: the Windows build through wine, and the aarch64 and s390x Linux builds through
# qemu-user. Setting a suite's folder (the bin/ of its preset; the foreign preset sets them all)
# registers the suite's entries under its name (`wine.*`, `qemu-aarch64.*`, `qemu-s390x.*`), with
# that name as their label. The tables are not copied: the test executables read the runner, the
# program and the line end from the environment (support/process.hpp).
set(COSTTOOLS_WINDOWS_BIN_DIR "" CACHE PATH
    "Folder of the Windows programs to run the end-to-end tests against through wine")
set(COSTTOOLS_AARCH64_BIN_DIR "" CACHE PATH
    "Folder of the aarch64 Linux programs to run the end-to-end tests against through qemu")
set(COSTTOOLS_S390X_BIN_DIR "" CACHE PATH
    "Folder of the s390x Linux programs to run the end-to-end tests against through qemu")

find_program(COSTTOOLS_ADDR2LINE addr2line)
set(report_lines ${CMAKE_CURRENT_SOURCE_DIR}/support/report_lines.sh)

set(report_helpers $<TARGET_FILE:failing_input> $<TARGET_FILE:run_limited>)

# Every address of the native linecost's reports names its source line through the README's
# command, for every check that can fail.
if(COSTTOOLS_ADDR2LINE)
    add_test(NAME LinecostReport.NamesTheSourceLine
             COMMAND ${report_lines} $<TARGET_FILE:linecost> ${COSTTOOLS_ADDR2LINE} 0 ${report_helpers})
    set_tests_properties(LinecostReport.NamesTheSourceLine PROPERTIES LABELS end-to-end)
endif()

# add_foreign_suite(NAME BIN_DIR dir RUNNER program SUFFIX suffix LINE_END lf|crlf
#                   ADDR2LINE program IMAGE_BASE base [FIXTURE name] [ENVIRONMENT var=value...])
# IMAGE_BASE is what a report's offset is added to for ADDR2LINE: 0 for a position-independent
# ELF program, the image base for a Windows one.
function(add_foreign_suite name)
    cmake_parse_arguments(PARSE_ARGV 1 suite "" "BIN_DIR;RUNNER;SUFFIX;LINE_END;ADDR2LINE;IMAGE_BASE;FIXTURE"
                          "ENVIRONMENT")
    set(environment ${suite_ENVIRONMENT} "COSTTOOLS_RUNNER=${suite_RUNNER}"
        "COSTTOOLS_LINE_END=${suite_LINE_END}")
    set(properties LABELS ${name} TIMEOUT 300)
    if(suite_FIXTURE)
        list(APPEND properties FIXTURES_REQUIRED ${suite_FIXTURE})
    endif()

    # gtest_discover_tests cannot pass a list-valued property on, so the properties are set by a
    # script that CTest runs once the discovered names are known.
    set(list_name cli_test_${name}_tests)
    gtest_discover_tests(cli_test TEST_PREFIX "${name}." TEST_LIST ${list_name} DISCOVERY_TIMEOUT 60)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/cli_test_${name}_properties.cmake)
    set(programs "STREAMCOST_PATH=${suite_BIN_DIR}/streamcost${suite_SUFFIX}"
        "LINECOST_PATH=${suite_BIN_DIR}/linecost${suite_SUFFIX}")
    file(WRITE ${script}
        "if(${list_name})\n"
        "    set_tests_properties(\${${list_name}} PROPERTIES ${properties}\n"
        "        ENVIRONMENT [==[${environment};${programs}]==]\n"
        "        ENVIRONMENT_MODIFICATION DISPLAY=unset:)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})

    add_test(NAME ${name}.LinecostReport.NamesTheSourceLine
             COMMAND ${report_lines} ${suite_BIN_DIR}/linecost${suite_SUFFIX} ${suite_ADDR2LINE}
                     ${suite_IMAGE_BASE} ${report_helpers})
    set_tests_properties(${name}.LinecostReport.NamesTheSourceLine PROPERTIES ${properties}
                         ENVIRONMENT "${environment}" ENVIRONMENT_MODIFICATION DISPLAY=unset:)
endfunction()

if(COSTTOOLS_WINDOWS_BIN_DIR)
    find_program(COSTTOOLS_WINE NAMES wine wine-stable wine64 REQUIRED)
    find_program(COSTTOOLS_WINESERVER NAMES wineserver wineserver-stable PATHS /usr/lib/wine REQUIRED)
    find_program(COSTTOOLS_MINGW_ADDR2LINE x86_64-w64-mingw32-addr2line REQUIRED)
    # A prefix of the build's own, no display, no debug chatter on the error stream the tests
    # read, and no offer to install Mono or Gecko.
    set(wine_environment
        "WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wineprefix"
        "WINEDEBUG=-all"
        "WINEDLLOVERRIDES=mscoree,mshtml="
        "COSTTOOLS_WINE=${COSTTOOLS_WINE}"
        "COSTTOOLS_WINESERVER=${COSTTOOLS_WINESERVER}")

    # Starting wine costs seconds: one server for the prefix is kept up while the tests run.
    add_test(NAME wine.server.start COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/support/wine_server.sh start)
    add_test(NAME wine.server.stop COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/support/wine_server.sh stop)
    set_tests_properties(wine.server.start PROPERTIES FIXTURES_SETUP wine_server)
    set_tests_properties(wine.server.stop PROPERTIES FIXTURES_CLEANUP wine_server)
    set_tests_properties(wine.server.start wine.server.stop PROPERTIES
        LABELS wine TIMEOUT 120 ENVIRONMENT "${wine_environment}"
        ENVIRONMENT_MODIFICATION "DISPLAY=unset:")

    # A 64-bit MinGW program's image is based at 0x140000000 unless it is linked otherwise; the
    # report gives offsets from that base.
    add_foreign_suite(wine BIN_DIR ${COSTTOOLS_WINDOWS_BIN_DIR} RUNNER ${COSTTOOLS_WINE} SUFFIX .exe
                      LINE_END crlf ADDR2LINE ${COSTTOOLS_MINGW_ADDR2LINE} IMAGE_BASE 0x140000000
                      FIXTURE wine_server ENVIRONMENT ${wine_environment})
endif()

# qemu-user runs one program of another processor on this kernel, so the programs see this
# machine's devices and descriptors; QEMU_LD_PREFIX is where it finds their C library.
foreach(arch IN ITEMS aarch64 s390x)
    string(TOUPPER ${arch} ARCH)
    if(NOT COSTTOOLS_${ARCH}_BIN_DIR)
        continue()
    endif()
    find_program(COSTTOOLS_QEMU_${ARCH} qemu-${arch} REQUIRED)
    find_program(COSTTOOLS_${ARCH}_ADDR2LINE ${arch}-linux-gnu-addr2line REQUIRED)
    add_foreign_suite(qemu-${arch} BIN_DIR ${COSTTOOLS_${ARCH}_BIN_DIR} RUNNER ${COSTTOOLS_QEMU_${ARCH}}
                      LINE_END lf ADDR2LINE ${COSTTOOLS_${ARCH}_ADDR2LINE} IMAGE_BASE 0
                      ENVIRONMENT QEMU_LD_PREFIX=/usr/${arch}-linux-gnu COSTTOOLS_RUNNER_SHARES_KERNEL=1)
endforeach()
