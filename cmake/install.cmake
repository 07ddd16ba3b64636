# Everything `cmake --install` installs, and so everything the packages hold: the programs, their
# manual pages (compressed in man/), and the files that belong to a package rather than to the
# programs: the licence in the machine-readable form Debian reads, and the changelog.
include(GNUInstallDirs)

# The folders the files go to are made first, rwxr-xr-x whatever the umask.
set(costtools_install_dirs ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DOCDIR})
install(CODE "set(costtools_install_dirs [[${costtools_install_dirs}]])")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_directories.cmake)

install(TARGETS streamcost linecost)
install(FILES ${costtools_man_pages_compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

costtools_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_target(costtools_package_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
