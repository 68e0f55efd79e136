# cmake -DMANUAL=... -DSOURCE=... -DPDFINFO=... -DPDFIMAGES=... -P CheckUserManual.cmake
#
# Checks the built user manual: the PDF exists at MANUAL, has at least ten pages, and
# holds as many pictures as the Markdown source SOURCE references.

if(NOT EXISTS "${MANUAL}" OR IS_DIRECTORY "${MANUAL}")
    message(FATAL_ERROR "No user manual at ${MANUAL}")
endif()

execute_process(COMMAND "${PDFINFO}" "${MANUAL}" OUTPUT_VARIABLE _info RESULT_VARIABLE _result)
if(NOT _result EQUAL 0 OR NOT _info MATCHES "Pages: +([0-9]+)")
    message(FATAL_ERROR "pdfinfo cannot read ${MANUAL}")
endif()
set(_pages "${CMAKE_MATCH_1}")
if(_pages LESS 10)
    message(FATAL_ERROR "The manual has only ${_pages} pages")
endif()

file(READ "${SOURCE}" _markdown)
string(REGEX MATCHALL "!\\[[^]]*\\]\\([^)]+\\)" _pictures "${_markdown}")
list(LENGTH _pictures _expected)

# One line per picture after the two header lines; soft masks (transparency) are not pictures.
execute_process(COMMAND "${PDFIMAGES}" -list "${MANUAL}" OUTPUT_VARIABLE _list RESULT_VARIABLE _result)
string(REGEX MATCHALL "\n *[0-9]+ +[0-9]+ +image " _images "${_list}")
list(LENGTH _images _found)

if(NOT _found EQUAL _expected)
    message(FATAL_ERROR "The Markdown names ${_expected} pictures, the PDF holds ${_found}")
endif()

message(STATUS "User manual: ${_pages} pages, ${_found} pictures")
