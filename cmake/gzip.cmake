# costtools_gzip(SOURCE OUTPUT): OUTPUT is SOURCE compressed as Debian policy asks for manual
# pages and changelogs; -n keeps the name and time out of the header. OUTPUT's folder is made
# here: Ninja makes the folder of an output itself, but Unix Makefiles do not.
find_program(COSTTOOLS_GZIP gzip REQUIRED)
function(costtools_gzip source output)
    get_filename_component(folder ${output} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    add_custom_command(OUTPUT ${output}
        COMMAND ${COSTTOOLS_GZIP} -9n -c ${source} > ${output}
        DEPENDS ${source}
        VERBATIM)
endfunction()
