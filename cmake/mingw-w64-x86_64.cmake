# Cross-builds for Windows x86-64 with Debian's MinGW-w64 (the posix thread model, which
# std::thread needs). Use with -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake;
# BREVANE_MINGW_PREFIX names the folder with the static libpng and libjpeg built for it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BREVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BREVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BREVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BREVANE_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${BREVANE_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${BREVANE_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

set(BREVANE_MINGW_PREFIX "" CACHE PATH "Prefix with the libraries built for MinGW-w64")
# Passed on to the try_compile projects, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BREVANE_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${BREVANE_MINGW_TRIPLE})
if(BREVANE_MINGW_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${BREVANE_MINGW_PREFIX}")
endif()
# The executable is linked statically, so zlib comes from its archive; FindZLIB would pick
# the DLL's import library first.
set(ZLIB_LIBRARY "/usr/${BREVANE_MINGW_TRIPLE}/lib/libz.a" CACHE FILEPATH "zlib for MinGW-w64")

# Programs (juceaide, ccache) come from the build machine, and so does JUCE's CMake package,
# which holds only sources and the juceaide tool; headers and libraries never do.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Debian keeps JUCE's package in the build machine's multiarch folder, which a cross build
# does not search.
if(NOT JUCE_DIR)
    file(GLOB BREVANE_HOST_JUCE_CONFIG /usr/lib/*/cmake/JUCE-7*/JUCEConfig.cmake)
    if(BREVANE_HOST_JUCE_CONFIG)
        list(GET BREVANE_HOST_JUCE_CONFIG 0 BREVANE_HOST_JUCE_CONFIG)
        get_filename_component(JUCE_DIR "${BREVANE_HOST_JUCE_CONFIG}" DIRECTORY CACHE)
    endif()
endif()
