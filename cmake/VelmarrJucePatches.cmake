# Velmarr's patches to JUCE (patches/juce-*.patch, each explained at its top) for
# a JUCE source tree given as VELMARR_JUCE_SOURCE_DIR. The tree itself is never
# changed: when it does not have the patches yet, a copy of it (without .git,
# examples and docs) is made in the build folder at configure time, patched there
# and used instead. The copy is made again when the patches or the patched files
# of the tree change. A tree the patches do not fit is used as it is, with a
# warning. scripts/install-deps.sh patches the unpacked Debian modules itself.

# Sets out_var to the JUCE tree to build: source_dir, or its patched copy.
function(velmarr_patched_juce_tree source_dir out_var)
    set(${out_var} "${source_dir}" PARENT_SCOPE)
    file(GLOB _patches "${PROJECT_SOURCE_DIR}/patches/juce-*.patch")
    list(SORT _patches)

    if(NOT VELMARR_PATCH_JUCE OR NOT _patches)
        return()
    endif()

    find_program(VELMARR_PATCH_EXECUTABLE NAMES patch)

    if(NOT VELMARR_PATCH_EXECUTABLE)
        message(WARNING "No 'patch' program found: JUCE in ${source_dir} is used without Velmarr's patches "
                        "(a shown window then keeps a display-rate timer running while idle)")
        return()
    endif()

    # What the copy depends on: the patches and the files they change in the tree.
    set(_fingerprint "${source_dir}")
    foreach(_patch IN LISTS _patches)
        file(SHA256 "${_patch}" _hash)
        string(APPEND _fingerprint ";${_hash}")
        file(STRINGS "${_patch}" _targets REGEX "^\\+\\+\\+ ")
        foreach(_line IN LISTS _targets)
            string(REGEX REPLACE "^\\+\\+\\+ [^/]*/([^\t\r]*).*$" "\\1" _file "${_line}")
            file(TIMESTAMP "${source_dir}/modules/${_file}" _time "%Y-%m-%dT%H:%M:%S" UTC)
            string(APPEND _fingerprint ";${_file}=${_time}")
        endforeach()
    endforeach()

    set(_copy "${CMAKE_BINARY_DIR}/juce-patched")
    set(_stamp "${_copy}.stamp")

    if(EXISTS "${_stamp}")
        file(READ "${_stamp}" _previous)
        if(_previous STREQUAL _fingerprint)
            set(${out_var} "${_copy}" PARENT_SCOPE)
            return()
        endif()
    endif()

    # The tree has every patch already: nothing to copy.
    set(_all_applied TRUE)
    foreach(_patch IN LISTS _patches)
        execute_process(COMMAND "${VELMARR_PATCH_EXECUTABLE}" -p1 --fuzz=0 -R --dry-run -s -f -i "${_patch}"
                        WORKING_DIRECTORY "${source_dir}/modules" RESULT_VARIABLE _result OUTPUT_QUIET ERROR_QUIET)
        if(NOT _result EQUAL 0)
            set(_all_applied FALSE)
        endif()
    endforeach()

    if(_all_applied)
        file(REMOVE_RECURSE "${_copy}" "${_stamp}")
        return()
    endif()

    foreach(_patch IN LISTS _patches)
        execute_process(COMMAND "${VELMARR_PATCH_EXECUTABLE}" -p1 --fuzz=0 --forward --dry-run -s -f -i "${_patch}"
                        WORKING_DIRECTORY "${source_dir}/modules" RESULT_VARIABLE _result OUTPUT_QUIET ERROR_QUIET)
        if(NOT _result EQUAL 0)
            get_filename_component(_name "${_patch}" NAME)
            message(WARNING "${_name} does not apply to JUCE in ${source_dir}: it is used without Velmarr's patches "
                            "(a shown window then keeps a display-rate timer running while idle)")
            return()
        endif()
    endforeach()

    message(STATUS "Velmarr: copying JUCE from ${source_dir} to ${_copy} to apply Velmarr's patches (the tree itself is left as it is)")
    file(REMOVE_RECURSE "${_copy}" "${_stamp}")
    file(COPY "${source_dir}/" DESTINATION "${_copy}"
         PATTERN ".git" EXCLUDE PATTERN "examples" EXCLUDE PATTERN "docs" EXCLUDE)

    foreach(_patch IN LISTS _patches)
        execute_process(COMMAND "${VELMARR_PATCH_EXECUTABLE}" -p1 --fuzz=0 --forward --no-backup-if-mismatch -s -f -i "${_patch}"
                        WORKING_DIRECTORY "${_copy}/modules" RESULT_VARIABLE _result)
        if(NOT _result EQUAL 0)
            message(FATAL_ERROR "Could not apply ${_patch} to ${_copy}")
        endif()
    endforeach()

    file(WRITE "${_stamp}" "${_fingerprint}")
    set(${out_var} "${_copy}" PARENT_SCOPE)
endfunction()

# Warns when the unpacked modules lack a patch (scripts/install-deps.sh was not run since it came).
function(velmarr_check_juce_patched modules_dir)
    file(GLOB _patches "${PROJECT_SOURCE_DIR}/patches/juce-*.patch")
    find_program(VELMARR_PATCH_EXECUTABLE NAMES patch)

    if(NOT VELMARR_PATCH_EXECUTABLE)
        return()
    endif()

    foreach(_patch IN LISTS _patches)
        execute_process(COMMAND "${VELMARR_PATCH_EXECUTABLE}" -p1 --fuzz=0 -R --dry-run -s -f -i "${_patch}"
                        WORKING_DIRECTORY "${modules_dir}" RESULT_VARIABLE _result OUTPUT_QUIET ERROR_QUIET)
        if(NOT _result EQUAL 0)
            get_filename_component(_name "${_patch}" NAME)
            message(WARNING "The JUCE modules in ${modules_dir} lack ${_name}: run scripts/install-deps.sh")
        endif()
    endforeach()
endfunction()
