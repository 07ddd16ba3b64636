# Run by `cmake --install` (and so by cpack) before any file is installed: makes each folder of
# costtools_install_dirs that is not there yet rwxr-xr-x, whatever the umask of whoever installs,
# so that an install is readable by every user and two tarballs packed under two umasks are the
# same bytes. CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS does not do this: the folders it makes
# take its mode less the umask. Folders that are there already are left as they are. (In the
# Debian package, dh_fixperms sets every mode.)
set(costtools_folder_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

foreach(dir IN LISTS costtools_install_dirs)
    if(IS_ABSOLUTE "${dir}")
        set(path "$ENV{DESTDIR}${dir}")
    else()
        set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${dir}")
    endif()
    set(missing "")
    while(NOT path STREQUAL "" AND NOT EXISTS "${path}")
        list(PREPEND missing "${path}")
        get_filename_component(path "${path}" DIRECTORY)
    endwhile()
    foreach(folder IN LISTS missing)
        file(MAKE_DIRECTORY "${folder}")
        file(CHMOD "${folder}" PERMISSIONS ${costtools_folder_mode})
    endforeach()
endforeach()
