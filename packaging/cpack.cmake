# The portable tarball: `cmake --workflow --preset portable` packs what `cmake --install`
# installs (cmake/install.cmake) from the release build, fully static programs, into
# build/release/costtools-VERSION-linux-ARCH.tar.gz. The Debian package is made by debhelper
# from debian/, not here.
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME costtools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The costtools authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
string(TOLOWER "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}"
       CPACK_PACKAGE_FILE_NAME)

# CPack writes no entry for a top folder it makes itself, and tar then makes that folder with the
# umask of whoever unpacks. So the top folder is the install prefix instead: an install makes it
# rwxr-xr-x like every other folder (cmake/install_directories.cmake), and it has its own entry.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /${CPACK_PACKAGE_FILE_NAME})

# cpack runs on its own, later: it takes the time of the files in the tarball from here.
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_project_config.cmake.in
               ${PROJECT_BINARY_DIR}/packaging/cpack_project_config.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/cpack_project_config.cmake)

include(CPack)
