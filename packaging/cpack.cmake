# The Debian package: `cpack -G DEB` in a build folder (or `cmake --workflow --preset package`).
# It holds what `cmake --install` installs, under /usr.
set(COSTTOOLS_PACKAGE_MAINTAINER "costtools maintainers <maintainers@example.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME costtools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "costtools")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "least-cost recurrence over a string of symbols")
set(CPACK_PACKAGE_DESCRIPTION
    "Two command-line programs, streamcost and linecost, that read one instance from standard input and print one number: the least cost of a two-state walk over a string of symbols, where meeting a symbol in the wrong state and changing state each have a cost. streamcost reads white-space separated tokens; linecost reads two lines with hexadecimal, binary and octal numbers and reports failures with a runtime error report.")
set(CPACK_PACKAGE_CONTACT "${COSTTOOLS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${COSTTOOLS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies come from the libraries the programs are linked with (none when static).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not stripped: linecost's failure report gives code offsets for addr2line to turn into source
# lines, and that needs the line table.
set(CPACK_STRIP_FILES OFF)

include(CPack)
