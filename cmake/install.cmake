# Everything `cmake --install` installs, and so everything the tarball and the Debian package
# hold: the programs, their manual pages (compressed in man/), and the files that belong to a
# package rather than to the programs: the licence in the machine-readable form Debian reads, and
# the changelog. debhelper installs those two itself (debian/rules turns COSTTOOLS_INSTALL_DOCS
# off), so that each file has one place that installs it.
include(GNUInstallDirs)
option(COSTTOOLS_INSTALL_DOCS
    "Install the copyright file and the changelog (gzipped) into the documentation folder" ON)

# The folders the files go to are made first, rwxr-xr-x whatever the umask.
set(costtools_install_dirs ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1)
if(COSTTOOLS_INSTALL_DOCS)
    list(APPEND costtools_install_dirs ${CMAKE_INSTALL_DOCDIR})
endif()
install(CODE "set(costtools_install_dirs [[${costtools_install_dirs}]])")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_directories.cmake)

install(TARGETS streamcost linecost)
install(FILES ${costtools_man_pages_compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(COSTTOOLS_INSTALL_DOCS)
    costtools_gzip(${PROJECT_SOURCE_DIR}/debian/changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
    add_custom_target(costtools_package_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
    install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
