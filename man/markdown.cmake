# cmake -DMANDOC=mandoc -DPAGE=PAGE.1 -DMARKDOWN=docs/PAGE.1.md -DMODE=write|check -P markdown.cmake
#
# docs/PAGE.1.md is the manual page as `mandoc -T markdown` renders it, for reading where there
# is no man. write renders it there; check fails when what is there is not what the page renders
# to now. The footer, which carries the build's date, is left out, so that the rendering changes
# only with the page.
execute_process(COMMAND ${MANDOC} -T markdown ${PAGE}
                OUTPUT_VARIABLE markdown COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n*[^\n]*\n$" "\n" markdown "${markdown}")

if(MODE STREQUAL "write")
    file(WRITE ${MARKDOWN} "${markdown}")
    return()
endif()
if(EXISTS ${MARKDOWN})
    file(READ ${MARKDOWN} committed)
else()
    set(committed "")
endif()
if(NOT committed STREQUAL markdown)
    get_filename_component(name ${MARKDOWN} NAME)
    file(WRITE ${name}.now "${markdown}")
    find_program(DIFF diff)
    if(DIFF)
        execute_process(COMMAND ${DIFF} -u ${MARKDOWN} ${name}.now)
    endif()
    message(FATAL_ERROR "${MARKDOWN} is not the page as it renders now: "
                        "cmake --build BUILD-FOLDER --target markdown_pages writes it anew")
endif()
