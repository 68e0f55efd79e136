# Finds JUCE 8 and builds the modules Velmarr uses into two static libraries, `velmarr_juce_core` and `velmarr_juce_gui`, that every
# other target links. JUCE's sources are compiled once, however many executables
# the build has.
#
# Three ways to find JUCE, in this order:
#  - VELMARR_JUCE_SOURCE_DIR: an upstream JUCE 8 source tree (a git checkout or
#    a release archive), brought in with add_subdirectory. The usual case on
#    Windows and macOS.
#  - the module sources that scripts/install-deps.sh unpacks into .deps/root
#    (the default on Debian).
#  - neither: JUCE VELMARR_JUCE_TAG is fetched from its upstream repository
#    (FetchContent) and used like a source tree.
# A source tree without JUCE's bundled zlib, libpng and libjpeg (Debian's "+ds"
# source package strips them) is built against the system's libraries.
# Either way JUCE is built with Velmarr's patches (patches/, explained at their
# top): install-deps.sh applies them to the unpacked modules, and
# VelmarrJucePatches.cmake to a copy of a source tree.

set(VELMARR_JUCE_SOURCE_DIR "" CACHE PATH "Upstream JUCE 8 source tree to use instead of the unpacked modules")
set(VELMARR_DEPS_ROOT "${PROJECT_SOURCE_DIR}/.deps/root" CACHE PATH "Where scripts/install-deps.sh unpacks JUCE and the fonts")
set(VELMARR_JUCE_TAG "8.0.6" CACHE STRING "The JUCE release fetched when neither a source tree nor the unpacked modules are there")
set(VELMARR_JUCE_GIT_REPOSITORY "https://github.com/juce-framework/JUCE.git" CACHE STRING "Where that release is fetched from")
option(VELMARR_PATCH_JUCE "Build a patched copy of a JUCE source tree (see patches/ and cmake/VelmarrJucePatches.cmake)" ON)

set(_velmarr_juce_tree "${VELMARR_JUCE_SOURCE_DIR}")
file(GLOB _velmarr_juce_cmake_dir LIST_DIRECTORIES true "${VELMARR_DEPS_ROOT}/usr/lib/*/cmake/JUCE-8.*")
set(JUCE_MODULES_DIR "${VELMARR_DEPS_ROOT}/usr/share/juce/modules")

if(NOT _velmarr_juce_tree AND (NOT _velmarr_juce_cmake_dir OR NOT EXISTS "${JUCE_MODULES_DIR}/juce_core/juce_core.h"))
    message(STATUS "JUCE: no VELMARR_JUCE_SOURCE_DIR and nothing unpacked under ${VELMARR_DEPS_ROOT}; "
                   "fetching JUCE ${VELMARR_JUCE_TAG}")
    include(FetchContent)
    FetchContent_Declare(velmarr_juce
        GIT_REPOSITORY "${VELMARR_JUCE_GIT_REPOSITORY}"
        GIT_TAG "${VELMARR_JUCE_TAG}"
        GIT_SHALLOW TRUE)
    FetchContent_GetProperties(velmarr_juce)
    if(NOT velmarr_juce_POPULATED)
        FetchContent_Populate(velmarr_juce)
    endif()
    if(NOT EXISTS "${velmarr_juce_SOURCE_DIR}/modules/juce_core/juce_core.h")
        message(FATAL_ERROR
            "JUCE ${VELMARR_JUCE_TAG} could not be fetched.\n"
            "Run scripts/install-deps.sh first, or set VELMARR_JUCE_SOURCE_DIR to a JUCE 8 source tree.")
    endif()
    set(_velmarr_juce_tree "${velmarr_juce_SOURCE_DIR}")
endif()

set(_velmarr_juce_uses_system_libraries FALSE)
include(VelmarrJucePatches)
if(_velmarr_juce_tree)
    velmarr_patched_juce_tree("${_velmarr_juce_tree}" _velmarr_juce_patched_tree)
    add_subdirectory("${_velmarr_juce_patched_tree}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
    if(NOT EXISTS "${_velmarr_juce_tree}/modules/juce_core/zip/zlib")
        set(_velmarr_juce_uses_system_libraries TRUE)
    endif()
else()
    list(GET _velmarr_juce_cmake_dir 0 _velmarr_juce_cmake_dir)
    velmarr_check_juce_patched("${JUCE_MODULES_DIR}")
    set(JUCE_CMAKE_UTILS_DIR "${_velmarr_juce_cmake_dir}")
    include("${_velmarr_juce_cmake_dir}/JUCEModuleSupport.cmake")
    include("${_velmarr_juce_cmake_dir}/JUCEUtils.cmake")

    foreach(_module IN ITEMS juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
                             juce_gui_extra juce_audio_basics juce_audio_devices)
        juce_add_module("${JUCE_MODULES_DIR}/${_module}" ALIAS_NAMESPACE juce)
    endforeach()
    # Debian's JUCE sources leave zlib, libpng and libjpeg to the system.
    set(_velmarr_juce_uses_system_libraries TRUE)
endif()

# Two static libraries, so the build proves that the core stays GUI-free:
#  - velmarr_juce_core: core, events, data structures, audio basics and audio
#    devices; the only JUCE code the core library and its tests link.
#  - velmarr_juce_gui: graphics, GUI basics and GUI extra, on top of the first.
# Each module's sources are compiled once, into exactly one of the two.
set(VELMARR_JUCE_CORE_MODULES juce_core juce_events juce_data_structures juce_audio_basics juce_audio_devices)
set(VELMARR_JUCE_GUI_MODULES juce_graphics juce_gui_basics juce_gui_extra)

set(_velmarr_juce_definitions
    JUCE_STANDALONE_APPLICATION=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=$<IF:$<PLATFORM_ID:Linux>,1,0>
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_APPLICATION_NAME_STRING="Velmarr"
    JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")
if(_velmarr_juce_uses_system_libraries AND _velmarr_juce_tree)
    list(APPEND _velmarr_juce_definitions JUCE_INCLUDE_ZLIB_CODE=0 JUCE_INCLUDE_PNGLIB_CODE=0 JUCE_INCLUDE_JPEGLIB_CODE=0)
endif()

add_library(velmarr_juce_core STATIC)
foreach(_module IN LISTS VELMARR_JUCE_CORE_MODULES)
    target_link_libraries(velmarr_juce_core PRIVATE juce::${_module})
endforeach()
target_link_libraries(velmarr_juce_core PUBLIC juce::juce_recommended_config_flags)
target_compile_definitions(velmarr_juce_core
    PUBLIC ${_velmarr_juce_definitions}
    INTERFACE $<TARGET_PROPERTY:velmarr_juce_core,COMPILE_DEFINITIONS>)

# What the core's code may include: a folder that holds only the non-GUI
# modules, so that a GUI header included in Source/core fails to compile (and
# using one would fail to link). Where links cannot be made (Windows without
# the right to), the whole modules folder stands in and only the link check holds.
set(_velmarr_core_module_dir "${CMAKE_BINARY_DIR}/juce_core_modules")
get_target_property(_velmarr_juce_core_path juce_core INTERFACE_JUCE_MODULE_PATH)
set(_velmarr_core_headers_ok TRUE)
foreach(_module IN LISTS VELMARR_JUCE_CORE_MODULES)
    if(NOT EXISTS "${_velmarr_core_module_dir}/${_module}")
        file(MAKE_DIRECTORY "${_velmarr_core_module_dir}")
        file(CREATE_LINK "${_velmarr_juce_core_path}/${_module}" "${_velmarr_core_module_dir}/${_module}"
             RESULT _velmarr_link_result SYMBOLIC)
        if(NOT _velmarr_link_result EQUAL 0)
            set(_velmarr_core_headers_ok FALSE)
        endif()
    endif()
endforeach()
set(_velmarr_core_includes)
foreach(_module IN LISTS VELMARR_JUCE_CORE_MODULES)
    get_target_property(_includes ${_module} INTERFACE_INCLUDE_DIRECTORIES)
    if(_velmarr_core_headers_ok)
        list(TRANSFORM _includes REPLACE "^${_velmarr_juce_core_path}$" "${_velmarr_core_module_dir}")
    endif()
    list(APPEND _velmarr_core_includes ${_includes})
endforeach()
list(REMOVE_DUPLICATES _velmarr_core_includes)
if(NOT _velmarr_core_headers_ok)
    message(WARNING "Could not link the non-GUI JUCE modules into ${_velmarr_core_module_dir}; "
                    "the core sees every module's headers")
endif()
target_include_directories(velmarr_juce_core SYSTEM INTERFACE ${_velmarr_core_includes})

# JUCE itself is compiled with its modal loops, which the tests use to run the
# dispatch loop; the program's own code is compiled without them (JUCE's
# default), so its menus and dialogs can only be asynchronous. The loops add
# functions, never data members or virtual functions, so both agree on every
# class. velmarr_modal_loops gives them to the test and benchmark targets.
target_compile_options(velmarr_juce_core PRIVATE -DJUCE_MODAL_LOOPS_PERMITTED=1)
add_library(velmarr_modal_loops INTERFACE)
target_compile_definitions(velmarr_modal_loops INTERFACE JUCE_MODAL_LOOPS_PERMITTED=1)

# The GUI modules' own sources, settings and system libraries, without the
# modules they depend on: those come compiled from velmarr_juce_core.
add_library(velmarr_juce_gui STATIC)
target_link_libraries(velmarr_juce_gui PUBLIC velmarr_juce_core)
target_compile_options(velmarr_juce_gui PRIVATE -DJUCE_MODAL_LOOPS_PERMITTED=1)
foreach(_module IN LISTS VELMARR_JUCE_GUI_MODULES)
    get_target_property(_sources ${_module} INTERFACE_SOURCES)
    target_sources(velmarr_juce_gui PRIVATE ${_sources})
    target_include_directories(velmarr_juce_gui SYSTEM PUBLIC
        $<TARGET_PROPERTY:${_module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(velmarr_juce_gui PUBLIC
        $<TARGET_PROPERTY:${_module},INTERFACE_COMPILE_DEFINITIONS>)
    target_compile_options(velmarr_juce_gui PRIVATE
        $<TARGET_PROPERTY:${_module},INTERFACE_COMPILE_OPTIONS>)
    get_target_property(_libraries ${_module} INTERFACE_LINK_LIBRARIES)
    foreach(_library IN LISTS _libraries)
        string(REGEX REPLACE "^juce::" "" _bare "${_library}")
        if(_library AND NOT _bare IN_LIST VELMARR_JUCE_CORE_MODULES AND NOT _bare IN_LIST VELMARR_JUCE_GUI_MODULES)
            target_link_libraries(velmarr_juce_gui PUBLIC ${_library})
        endif()
    endforeach()
endforeach()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VELMARR_CURL REQUIRED IMPORTED_TARGET libcurl)
    target_link_libraries(velmarr_juce_core PUBLIC PkgConfig::VELMARR_CURL)
    if(_velmarr_juce_uses_system_libraries)
        pkg_check_modules(VELMARR_JUCE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg)
        target_link_libraries(velmarr_juce_core PUBLIC PkgConfig::VELMARR_JUCE_SYSTEM_LIBS)
    endif()
endif()

# MinGW-w64 (scripts/build-windows.sh): MSVC takes JUCE's Windows libraries from
# the modules' #pragma comment (lib) lines, which GCC ignores, so they are named
# here; zlib is Debian's libz-mingw-w64-dev, as the Linux build uses the system's.
if(MINGW)
    set(ZLIB_USE_STATIC_LIBS ON)
    find_package(ZLIB REQUIRED)
    target_link_libraries(velmarr_juce_core PUBLIC ZLIB::ZLIB
        winmm ksuser setupapi ws2_32 wininet version shlwapi ole32 oleaut32 uuid imm32 comdlg32
        iphlpapi rpcrt4 dbghelp advapi32 shell32 user32 gdi32)
    # Object files with more than 2^15 sections (JUCE's large module files).
    target_compile_options(velmarr_juce_core PUBLIC -Wa,-mbig-obj)
endif()

set_target_properties(velmarr_juce_core velmarr_juce_gui PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
