# The app's classes and the JUCE modules in one static library, so JUCE is compiled once
# and the app, the tests and the benchmarks all link the same objects.

set(BREVANE_RESOURCES
    "${CMAKE_SOURCE_DIR}/Resources/Brevane Icon.png"
    "${CMAKE_SOURCE_DIR}/Resources/Download Icon.png"
    "${CMAKE_SOURCE_DIR}/Resources/Kestrune Logo.png")

juce_add_binary_data(BrevaneBinaryData
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${BREVANE_RESOURCES})

# JUCE 7 regenerates the byte arrays only when its file list changes; configuring again
# rewrites that list, so a changed picture is picked up.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BREVANE_RESOURCES})
set_target_properties(BrevaneBinaryData PROPERTIES POSITION_INDEPENDENT_CODE ON)

file(GLOB BREVANE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/Source/*.cpp"
    "${CMAKE_SOURCE_DIR}/Source/*.h")
# These belong to each executable, not to the shared library.
list(FILTER BREVANE_SOURCES EXCLUDE REGEX "/(Main|ServerSetting)\\.cpp$")

# Platform code lives apart, one file per platform, as the framework keeps its native folder.
if(WIN32)
    list(APPEND BREVANE_SOURCES "${CMAKE_SOURCE_DIR}/Source/native/FetchSession_windows.cpp")
else()
    list(APPEND BREVANE_SOURCES "${CMAKE_SOURCE_DIR}/Source/native/FetchSession_curl.cpp")
endif()

add_library(BrevaneCore STATIC ${BREVANE_SOURCES})

set(BREVANE_JUCE_MODULES
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics)

# The modules carry their sources as INTERFACE sources: linking them PRIVATE compiles them
# into this library only, while their include paths and definitions are passed on below.
target_link_libraries(BrevaneCore
    PRIVATE
        ${BREVANE_JUCE_MODULES}
        juce::juce_recommended_config_flags
    PUBLIC
        BrevaneBinaryData)

foreach(module IN LISTS BREVANE_JUCE_MODULES)
    target_include_directories(BrevaneCore PUBLIC
        $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(BrevaneCore PUBLIC
        $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()

target_include_directories(BrevaneCore PUBLIC "${CMAKE_SOURCE_DIR}/Source")

target_compile_definitions(BrevaneCore PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_USE_CURL=1
    JUCE_WEB_BROWSER=0
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    $<$<CONFIG:Debug>:JUCE_LOG_ASSERTIONS=1>
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)

if(NOT BREVANE_JUCE_DIR)
    # Permitted for GPL projects under JUCE 7; JUCE 8 has no splash and warns about the flag.
    target_compile_definitions(BrevaneCore PUBLIC JUCE_DISPLAY_SPLASH_SCREEN=0)
endif()

if(TARGET juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
    target_link_libraries(BrevaneCore PUBLIC juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
endif()
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(BrevaneCore PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

# Downloaded pictures are decoded with the system's libpng and libjpeg (see PictureDecoder),
# whichever JUCE is used. A JUCE 8 tree compiles its bundled copies as C++ in namespaces of
# their own, so their symbols cannot clash with these, and it links neither library itself.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(BrevaneCore PUBLIC PNG::PNG JPEG::JPEG)

# Warnings for our own code only: JUCE's sources are compiled into the same library.
set(BREVANE_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wunused -Wconversion
    -Wno-sign-conversion)
set_source_files_properties(${BREVANE_SOURCES} PROPERTIES COMPILE_OPTIONS "${BREVANE_WARNINGS}")

# One executable of the app per server setting; the setting lives in one small unit compiled
# into each, so the library is built once.
function(brevane_add_app target productName server authority)
    juce_add_gui_app(${target}
        PRODUCT_NAME "${productName}"
        VERSION 1.2.0
        COMPANY_NAME "KESTRUNE PTY LTD"
        ICON_BIG "${CMAKE_SOURCE_DIR}/Resources/Brevane Icon.png")
    target_sources(${target} PRIVATE
        "${CMAKE_SOURCE_DIR}/Source/Main.cpp"
        "${CMAKE_SOURCE_DIR}/Source/ServerSetting.cpp")
    set_source_files_properties("${CMAKE_SOURCE_DIR}/Source/Main.cpp" "${CMAKE_SOURCE_DIR}/Source/ServerSetting.cpp"
        TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${BREVANE_WARNINGS}")
    target_compile_definitions(${target} PRIVATE BREVANE_SERVER_ADDRESS="${server}" BREVANE_EXTRA_AUTHORITY="${authority}")
    target_link_libraries(${target} PRIVATE BrevaneCore juce::juce_recommended_config_flags)
endfunction()

# The real app trusts the system's certificate authorities only.
brevane_add_app(BrevaneApp "Brevane Installer" "${BREVANE_SERVER}" "")

brevane_add_app(BrevaneAppLoopback "Brevane Installer Loopback"
    "${BREVANE_LOOPBACK_SCHEME}://127.0.0.1:${BREVANE_LOOPBACK_PORT}" "${BREVANE_LOOPBACK_AUTHORITY}")
