# Finds pugixml, the XML parser the file readers use, as the target
# `pugixml::pugixml`.
#
#  - VELMARR_PUGIXML_SOURCE_DIR: an upstream pugixml source tree (a release
#    archive or a git checkout, version 1.11 or later); its one source file,
#    src/pugixml.cpp, is compiled into a static library here. The usual case on
#    Windows and macOS when no package manager provides pugixml.
#  - otherwise CMake's package search: Debian's libpugixml-dev (installed by
#    scripts/install-deps.sh), or pugixml from vcpkg or Homebrew (point
#    CMAKE_PREFIX_PATH at its prefix if CMake does not find it by itself).

set(VELMARR_PUGIXML_SOURCE_DIR "" CACHE PATH "Upstream pugixml source tree to build instead of an installed pugixml")

if(VELMARR_PUGIXML_SOURCE_DIR)
    if(NOT EXISTS "${VELMARR_PUGIXML_SOURCE_DIR}/src/pugixml.cpp")
        message(FATAL_ERROR "VELMARR_PUGIXML_SOURCE_DIR has no src/pugixml.cpp: ${VELMARR_PUGIXML_SOURCE_DIR}")
    endif()
    add_library(velmarr_pugixml STATIC "${VELMARR_PUGIXML_SOURCE_DIR}/src/pugixml.cpp")
    target_include_directories(velmarr_pugixml SYSTEM PUBLIC "${VELMARR_PUGIXML_SOURCE_DIR}/src")
    add_library(pugixml::pugixml ALIAS velmarr_pugixml)
else()
    find_package(pugixml 1.11 QUIET)
    if(NOT pugixml_FOUND)
        message(FATAL_ERROR
            "pugixml 1.11 or later was not found.\n"
            "Run scripts/install-deps.sh (Debian), install pugixml with your package manager, "
            "or set VELMARR_PUGIXML_SOURCE_DIR to a pugixml source tree.")
    endif()
endif()
