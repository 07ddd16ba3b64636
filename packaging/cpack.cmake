# The packages: `cmake --workflow --preset package` makes the Debian package and its debug
# package, `cmake --workflow --preset portable` a tarball of fully static programs. Both hold what
# `cmake --install` installs (cmake/install.cmake).
set(COSTTOOLS_PACKAGE_MAINTAINER "costtools maintainers <maintainers@example.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME costtools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The costtools authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "least-cost recurrence over a string of symbols")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/description.txt)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "${COSTTOOLS_PACKAGE_MAINTAINER}")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${COSTTOOLS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends comes from the shared libraries the programs are linked with (the C library).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs are stripped into costtools and their debug information goes to costtools-dbgsym,
# under /usr/lib/debug/.build-id/, where addr2line finds it by the programs' build IDs.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)

string(TOLOWER "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}"
       CPACK_PACKAGE_FILE_NAME)
set(CPACK_STRIP_FILES OFF)

# cpack runs on its own, later: it takes the time of the files in the packages from here.
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_project_config.cmake.in
               ${PROJECT_BINARY_DIR}/packaging/cpack_project_config.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/cpack_project_config.cmake)

include(CPack)
