# Finds JUCE 8 and builds the modules Velmarr uses into one static library,
# `velmarr_juce`, that every other target links. JUCE's sources are compiled
# once, however many executables the build has.
#
# Two ways to find JUCE:
#  - VELMARR_JUCE_SOURCE_DIR: an upstream JUCE 8 source tree (a git checkout or
#    a release archive), brought in with add_subdirectory. The usual case on
#    Windows and macOS.
#  - otherwise the module sources that scripts/install-deps.sh unpacks into
#    .deps/root (the default on Debian).

set(VELMARR_JUCE_SOURCE_DIR "" CACHE PATH "Upstream JUCE 8 source tree to use instead of the unpacked modules")
set(VELMARR_DEPS_ROOT "${PROJECT_SOURCE_DIR}/.deps/root" CACHE PATH "Where scripts/install-deps.sh unpacks JUCE and the fonts")

if(VELMARR_JUCE_SOURCE_DIR)
    add_subdirectory("${VELMARR_JUCE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
else()
    file(GLOB _velmarr_juce_cmake_dir LIST_DIRECTORIES true "${VELMARR_DEPS_ROOT}/usr/lib/*/cmake/JUCE-8.*")
    set(JUCE_MODULES_DIR "${VELMARR_DEPS_ROOT}/usr/share/juce/modules")
    if(NOT _velmarr_juce_cmake_dir OR NOT EXISTS "${JUCE_MODULES_DIR}/juce_core/juce_core.h")
        message(FATAL_ERROR
            "JUCE 8 was not found under ${VELMARR_DEPS_ROOT}.\n"
            "Run scripts/install-deps.sh first, or set VELMARR_JUCE_SOURCE_DIR to a JUCE 8 source tree.")
    endif()
    list(GET _velmarr_juce_cmake_dir 0 _velmarr_juce_cmake_dir)
    set(JUCE_CMAKE_UTILS_DIR "${_velmarr_juce_cmake_dir}")
    include("${_velmarr_juce_cmake_dir}/JUCEModuleSupport.cmake")
    include("${_velmarr_juce_cmake_dir}/JUCEUtils.cmake")

    foreach(_module IN ITEMS juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
                             juce_gui_extra juce_audio_basics juce_audio_devices)
        juce_add_module("${JUCE_MODULES_DIR}/${_module}" ALIAS_NAMESPACE juce)
    endforeach()
endif()

add_library(velmarr_juce STATIC)

target_link_libraries(velmarr_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
    PUBLIC
        juce::juce_recommended_config_flags)

target_compile_definitions(velmarr_juce
    PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_WEB_BROWSER=0
        JUCE_MODAL_LOOPS_PERMITTED=1 # tests run the dispatch loop; the app itself uses async dialogs only
        JUCE_USE_CURL=$<IF:$<PLATFORM_ID:Linux>,1,0>
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_APPLICATION_NAME_STRING="Velmarr"
        JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}"
    INTERFACE
        $<TARGET_PROPERTY:velmarr_juce,COMPILE_DEFINITIONS>)

# JUCE's own headers are system headers for our code: our warnings are about our code.
target_include_directories(velmarr_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:velmarr_juce,INCLUDE_DIRECTORIES>)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VELMARR_CURL REQUIRED IMPORTED_TARGET libcurl)
    target_link_libraries(velmarr_juce PUBLIC PkgConfig::VELMARR_CURL)
    if(NOT VELMARR_JUCE_SOURCE_DIR)
        # Debian's JUCE sources leave zlib, libpng and libjpeg to the system.
        pkg_check_modules(VELMARR_JUCE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg)
        target_link_libraries(velmarr_juce PUBLIC PkgConfig::VELMARR_JUCE_SYSTEM_LIBS)
    endif()
endif()

set_target_properties(velmarr_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
