# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS): rebuilds the .deb and
# the .ddeb with dpkg-deb, from their own contents, for two faults of CPack 3.25.
# - It writes the archive members of a package (control.tar, data.tar) with the modes its
#   temporary files got from the umask of whoever packs, so the bytes depend on the umask;
#   dpkg-deb gives them fixed modes.
# - It writes the debug package's md5sums with the absolute paths of its own staging folder, which
#   neither dpkg nor debsums can check and which differ from one build folder to the next, and
#   gives that package no copyright or changelog. Its md5sums are written anew, relative to the
#   root, and /usr/share/doc/PACKAGE-dbgsym becomes a link to the documentation of the package it
#   depends on, as Debian's own debug packages have it.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/folder_modes.cmake)

foreach(package_file IN LISTS CPACK_PACKAGE_FILES)
    set(root "${CPACK_TOPLEVEL_DIRECTORY}/package-rebuild")
    file(REMOVE_RECURSE "${root}")
    execute_process(COMMAND dpkg-deb --raw-extract "${package_file}" "${root}" COMMAND_ERROR_IS_FATAL ANY)

    if(package_file MATCHES "\\.ddeb$")
        file(GLOB_RECURSE contents LIST_DIRECTORIES false RELATIVE "${root}" "${root}/usr/*")
        list(SORT contents)
        set(md5sums "")
        list(TRANSFORM contents PREPEND "${root}/" OUTPUT_VARIABLE paths)
        foreach(path IN LISTS contents)
            file(MD5 "${root}/${path}" sum)
            string(APPEND md5sums "${sum}  ${path}\n")
        endforeach()
        file(WRITE "${root}/DEBIAN/md5sums" "${md5sums}")
        # Debug information is data, not a program to run.
        file(CHMOD ${paths} PERMISSIONS ${costtools_data_mode})

        file(MAKE_DIRECTORY "${root}/usr/share/doc")
        file(CREATE_LINK "${CPACK_PACKAGE_NAME}" "${root}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym" SYMBOLIC)
    endif()

    # The folders CPack staged took the umask of whoever packs, and so did what was made here:
    # every folder is rwxr-xr-x, and the control files (there are no maintainer scripts) are
    # rw-r--r--.
    costtools_open_folders("${root}")
    file(GLOB control_files "${root}/DEBIAN/*")
    file(CHMOD ${control_files} PERMISSIONS ${costtools_data_mode})

    execute_process(COMMAND dpkg-deb --root-owner-group --build "${root}" "${package_file}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${root}")
endforeach()
