# Run by cpack on the staged files before it makes the Debian package (CPACK_PRE_BUILD_SCRIPTS,
# set in cpack_project_config.cmake.in).
# The .comment section only names the compiler that built the C runtime's start files; Debian's
# own tools drop it when they strip a program, and CPack's strip does not.
find_program(objcopy NAMES objcopy REQUIRED)
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
foreach(program IN LISTS programs)
    execute_process(COMMAND ${objcopy} --remove-section=.comment "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
