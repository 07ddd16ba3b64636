# Run by cpack on the staged files before it packs them (CPACK_PRE_BUILD_SCRIPTS). cpack makes the
# folder of the install prefix itself (./usr/ of the Debian package), with the umask of whoever
# packs: every staged folder is made rwxr-xr-x, as the folders `cmake --install` makes
# (cmake/install_directories.cmake), so that the packages do not depend on the umask.
include(${CMAKE_CURRENT_LIST_DIR}/folder_modes.cmake)
costtools_open_folders("${CPACK_TEMPORARY_DIRECTORY}")
