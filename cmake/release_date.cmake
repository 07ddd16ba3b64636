# The moment this source tree stands for, as reproducible builds define it: SOURCE_DATE_EPOCH when
# the builder sets it (as Debian's tools do), else the time of the checked-out commit. The manual
# pages carry its date and every file in the packages its time, so two builds of one commit are
# the same bytes.
set(COSTTOOLS_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(COSTTOOLS_SOURCE_DATE_EPOCH STREQUAL "")
    find_package(Git QUIET)
    if(Git_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                        OUTPUT_VARIABLE COSTTOOLS_SOURCE_DATE_EPOCH
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
endif()
if(NOT COSTTOOLS_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(STATUS "Neither SOURCE_DATE_EPOCH nor a git commit: the manual pages and packages take today's date")
    string(TIMESTAMP COSTTOOLS_SOURCE_DATE_EPOCH "%s" UTC)
endif()

# The date as manual pages in mdoc(7) give it, "December 22, 2026": string(TIMESTAMP) reads
# SOURCE_DATE_EPOCH from the environment, and names months in English.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${COSTTOOLS_SOURCE_DATE_EPOCH})
string(TIMESTAMP COSTTOOLS_MANUAL_DATE "%B %d, %Y" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
unset(saved_epoch)
string(REGEX REPLACE " 0([1-9]), " " \\1, " COSTTOOLS_MANUAL_DATE "${COSTTOOLS_MANUAL_DATE}")
