# Run by cpack on the staged files before it packs the tarball (CPACK_PRE_BUILD_SCRIPTS, set in
# cpack_project_config.cmake.in). cpack makes the top folder itself, with the umask of whoever
# packs: every staged folder is made rwxr-xr-x, as the folders `cmake --install` makes
# (cmake/install_directories.cmake), so that the tarball does not depend on the umask. The Debian
# packages get theirs in rebuild_debian_packages.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/folder_modes.cmake)
costtools_open_folders("${CPACK_TEMPORARY_DIRECTORY}")
