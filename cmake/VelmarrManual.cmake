# The user manual: docs/user-manual.md becomes "User Manual.pdf" beside the Velmarr
# program file, where Help > User Manual looks for it. Built by pandoc with the
# WeasyPrint PDF engine (both from scripts/install-deps.sh on Debian); without them
# the program builds as usual and the manual is left out with a warning.

find_program(VELMARR_PANDOC pandoc)
find_program(VELMARR_WEASYPRINT weasyprint)

if(NOT VELMARR_PANDOC OR NOT VELMARR_WEASYPRINT)
    message(WARNING
        "pandoc or weasyprint not found: \"User Manual.pdf\" will not be built, and Help > User Manual "
        "will report it missing. Run scripts/install-deps.sh (Debian packages pandoc and weasyprint).")
    return()
endif()

set(_manual_dir "${CMAKE_BINARY_DIR}/manual")
set(_manual_pdf "${_manual_dir}/User Manual.pdf")
set(_manual_fonts_css "${_manual_dir}/fonts.css")
file(MAKE_DIRECTORY "${_manual_dir}")

# Montserrat for the manual, from the same files the program embeds.
set(_manual_fonts "")
foreach(_face IN ITEMS "Regular|400|normal" "Italic|400|italic" "Medium|500|normal" "SemiBold|600|normal"
                       "Bold|700|normal" "BoldItalic|700|italic")
    string(REPLACE "|" ";" _face "${_face}")
    list(GET _face 0 _name)
    list(GET _face 1 _weight)
    list(GET _face 2 _style)
    set(_file "${VELMARR_FONT_DIR}/Montserrat-${_name}.ttf")
    if(EXISTS "${_file}")
        string(APPEND _manual_fonts
            "@font-face { font-family: \"Montserrat\"; font-weight: ${_weight}; font-style: ${_style}; "
            "src: url(\"file://${_file}\"); }\n")
    endif()
endforeach()
file(CONFIGURE OUTPUT "${_manual_fonts_css}" CONTENT "${_manual_fonts}")

# Pictures: docs/images/ and the reviewed component renders of the window tests.
file(GLOB _manual_images CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/images/*.png"
                                           "${PROJECT_SOURCE_DIR}/tests/ui/reference/*.png")

# Run in docs/ so that the pictures' relative paths (images/..., ../tests/ui/reference/...) resolve.
add_custom_command(OUTPUT "${_manual_pdf}"
    COMMAND "${VELMARR_PANDOC}" user-manual.md
            --standalone --toc --toc-depth=2 --number-sections
            "--metadata=toc-title:Contents"
            "--metadata=date:Version ${PROJECT_VERSION}"
            --pdf-engine=weasyprint "--pdf-engine-opt=--quiet"
            "--css=${_manual_fonts_css}" "--css=${PROJECT_SOURCE_DIR}/docs/user-manual.css"
            -o "${_manual_pdf}"
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}/docs"
    DEPENDS "${PROJECT_SOURCE_DIR}/docs/user-manual.md" "${PROJECT_SOURCE_DIR}/docs/user-manual.css"
            "${_manual_fonts_css}" ${_manual_images}
    COMMENT "Writing User Manual.pdf"
    VERBATIM)

add_custom_target(velmarr_user_manual ALL
    COMMAND "${CMAKE_COMMAND}" -E make_directory "$<TARGET_FILE_DIR:Velmarr>"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${_manual_pdf}" "$<TARGET_FILE_DIR:Velmarr>/User Manual.pdf"
    DEPENDS "${_manual_pdf}"
    COMMENT "User Manual.pdf beside the Velmarr program"
    VERBATIM)

if(VELMARR_BUILD_TESTS)
    find_program(VELMARR_PDFINFO pdfinfo)
    find_program(VELMARR_PDFIMAGES pdfimages)
    if(VELMARR_PDFINFO AND VELMARR_PDFIMAGES)
        # The manual lies beside the program, has its pages, and carries every picture
        # the Markdown names (WeasyPrint leaves a missing picture out without failing).
        add_test(NAME UserManual.BesideTheProgramWithEveryPicture
                 COMMAND "${CMAKE_COMMAND}"
                         "-DMANUAL=$<TARGET_FILE_DIR:Velmarr>/User Manual.pdf"
                         "-DSOURCE=${PROJECT_SOURCE_DIR}/docs/user-manual.md"
                         "-DPDFINFO=${VELMARR_PDFINFO}" "-DPDFIMAGES=${VELMARR_PDFIMAGES}"
                         -P "${PROJECT_SOURCE_DIR}/cmake/CheckUserManual.cmake")
        set_tests_properties(UserManual.BesideTheProgramWithEveryPicture PROPERTIES TIMEOUT 60)
    endif()
endif()
