# The modes of what the installs and packages hold, whatever the umask of whoever installs or
# packs. Included by cmake/install_directories.cmake and the cpack scripts in packaging/.
set(costtools_folder_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(costtools_data_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# costtools_open_folders(ROOT): makes ROOT and every folder below it rwxr-xr-x, the mode every
# folder in the packages has, whatever mode the umask of whoever packs gave them.
function(costtools_open_folders root)
    file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
    set(folders "${root}")
    foreach(entry IN LISTS entries)
        if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
            list(APPEND folders "${entry}")
        endif()
    endforeach()
    file(CHMOD ${folders} PERMISSIONS ${costtools_folder_mode})
endfunction()
