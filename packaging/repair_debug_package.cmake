# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS). CPack 3.25 writes the
# debug package's md5sums with the absolute paths of its own staging folder, which neither dpkg
# nor debsums can check and which differ from one build folder to the next, and gives that
# package no copyright or changelog. This rebuilds the .ddeb with dpkg-deb: md5sums relative to
# the root, and /usr/share/doc/PACKAGE-dbgsym as a link to the documentation of the package it
# depends on, as Debian's own debug packages have it.
foreach(package_file IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package_file MATCHES "\\.ddeb$")
        continue()
    endif()
    set(root "${CPACK_TOPLEVEL_DIRECTORY}/debug-package-repair")
    file(REMOVE_RECURSE "${root}")
    execute_process(COMMAND dpkg-deb --raw-extract "${package_file}" "${root}" COMMAND_ERROR_IS_FATAL ANY)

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
    file(CHMOD ${paths} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

    file(MAKE_DIRECTORY "${root}/usr/share/doc")
    file(CREATE_LINK "${CPACK_PACKAGE_NAME}" "${root}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym" SYMBOLIC)

    execute_process(COMMAND dpkg-deb --root-owner-group --build "${root}" "${package_file}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${root}")
endforeach()
