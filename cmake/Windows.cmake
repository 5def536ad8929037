# Windows settings of the apps: our version information and manifest, a self-contained
# executable, and the libpng and libjpeg that Debian's JUCE takes from the system (for MinGW
# they come from BREVANE_MINGW_PREFIX, which scripts/build-windows fills).

set(BREVANE_FOUND_VARIABLES BREVANE_PNG_INCLUDE_DIR BREVANE_JPEG_INCLUDE_DIR BREVANE_PNG_LIBRARY
    BREVANE_JPEG_LIBRARY BREVANE_ZLIB_LIBRARY)
# Found paths are cached: look again when the libraries have moved to another prefix.
if(NOT "${BREVANE_MINGW_PREFIX}" STREQUAL "${BREVANE_FOUND_IN_PREFIX}")
    foreach(found IN LISTS BREVANE_FOUND_VARIABLES)
        unset(${found} CACHE)
    endforeach()
    set(BREVANE_FOUND_IN_PREFIX "${BREVANE_MINGW_PREFIX}" CACHE INTERNAL "")
endif()

find_path(BREVANE_PNG_INCLUDE_DIR png.h)
find_path(BREVANE_JPEG_INCLUDE_DIR jpegint.h)
find_library(BREVANE_PNG_LIBRARY NAMES libpng16.a png16)
find_library(BREVANE_JPEG_LIBRARY NAMES libjpeg.a jpeg)
find_library(BREVANE_ZLIB_LIBRARY NAMES libz.a z)
foreach(found IN LISTS BREVANE_FOUND_VARIABLES)
    if(NOT ${found})
        message(FATAL_ERROR "${found} not found: build libpng and libjpeg for Windows with "
            "scripts/build-windows, or set BREVANE_MINGW_PREFIX to where they are installed")
    endif()
endforeach()

# JUCE's image readers are compiled into BrevaneCore.
target_include_directories(BrevaneCore SYSTEM PRIVATE
    "${BREVANE_PNG_INCLUDE_DIR}" "${BREVANE_JPEG_INCLUDE_DIR}")
target_link_libraries(BrevaneCore PUBLIC
    "${BREVANE_PNG_LIBRARY}" "${BREVANE_JPEG_LIBRARY}" "${BREVANE_ZLIB_LIBRARY}")

find_package(Python3 COMPONENTS Interpreter REQUIRED)
find_program(BREVANE_CONVERT convert)
if(NOT BREVANE_CONVERT)
    message(FATAL_ERROR "ImageMagick's convert is needed to make the Windows icon")
endif()
set(BREVANE_MAKE_ICON "${CMAKE_SOURCE_DIR}/Resources/windows/make_icon.py")

set(BREVANE_COMPANY "KESTRUNE PTY LTD")
set(BREVANE_RC_VERSION "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(BREVANE_MANIFEST_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")

foreach(target BrevaneApp BrevaneAppLoopback)
    if(NOT TARGET ${target})
        continue()
    endif()

    get_target_property(BREVANE_PRODUCT ${target} JUCE_PRODUCT_NAME)
    string(REPLACE " " "." BREVANE_ASSEMBLY_NAME "KESTRUNE.${BREVANE_PRODUCT}")
    set(resource_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_windows")
    set(BREVANE_MANIFEST "${resource_dir}/app.manifest")
    configure_file("${CMAKE_SOURCE_DIR}/Resources/windows/Brevane.manifest.in" "${BREVANE_MANIFEST}" @ONLY)
    configure_file("${CMAKE_SOURCE_DIR}/Resources/windows/Brevane.rc.in" "${resource_dir}/version.rc" @ONLY)

    # JUCE writes icon.ico while configuring, with slightly transparent edge pixels; ours
    # takes its place, so JUCE's .rc still names it for both icon groups.
    get_target_property(icon_source ${target} JUCE_ICON_BIG)
    get_target_property(icon_file ${target} JUCE_ICON_FILE)
    execute_process(COMMAND "${Python3_EXECUTABLE}" "${BREVANE_MAKE_ICON}" "${icon_source}" "${icon_file}"
        RESULT_VARIABLE icon_result)
    if(NOT icon_result EQUAL 0)
        message(FATAL_ERROR "Could not make ${icon_file} from ${icon_source}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${BREVANE_MAKE_ICON}" "${icon_source}")

    # windres hands the definition to its preprocessor through a shell, which takes off one
    # level of quotes; #include needs the other. windres reports no dependencies, hence
    # OBJECT_DEPENDS.
    get_target_property(juce_code_dir ${target} JUCE_GENERATED_SOURCES_DIRECTORY)
    set_source_files_properties("${juce_code_dir}/resources.rc" TARGET_DIRECTORY ${target} PROPERTIES
        COMPILE_DEFINITIONS "JUCE_USER_DEFINED_RC_FILE=\"\\\"${resource_dir}/version.rc\\\"\""
        OBJECT_DEPENDS "${resource_dir}/version.rc;${BREVANE_MANIFEST};${icon_file}")

    if(MINGW)
        # No MinGW runtime DLLs beside the executable; symbols only in Debug builds.
        target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++
            $<$<NOT:$<CONFIG:Debug>>:-s>)
    endif()

    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
endforeach()

# The Wine smoke test's helper that makes a window repaint (see the file for why).
if(MINGW)
    add_executable(BrevaneWineRepaint "${CMAKE_SOURCE_DIR}/Tests/windows/wine_repaint.c")
    target_link_options(BrevaneWineRepaint PRIVATE -municode -static -s)
    set_target_properties(BrevaneWineRepaint PROPERTIES
        OUTPUT_NAME wine-repaint
        RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
endif()
