# Cross build for 64-bit Windows with Debian's MinGW-w64 (POSIX threads), against the Qt,
# QCustomPlot and GoogleTest that scripts/windows/toolchain builds into the cache
# (CYCLER_WINDOWS_CACHE, default /var/cache/cycler-config/windows). Test programs run under
# Wine through scripts/windows/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(_cycler_target x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_cycler_target}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_cycler_target}-g++-posix)
set(CMAKE_RC_COMPILER ${_cycler_target}-windres)

if(NOT CYCLER_WINDOWS_CACHE)
  if(DEFINED ENV{CYCLER_WINDOWS_CACHE} AND NOT "$ENV{CYCLER_WINDOWS_CACHE}" STREQUAL "")
    set(CYCLER_WINDOWS_CACHE "$ENV{CYCLER_WINDOWS_CACHE}")
  else()
    set(CYCLER_WINDOWS_CACHE /var/cache/cycler-config/windows)
  endif()
endif()
set(CYCLER_WINDOWS_CACHE "${CYCLER_WINDOWS_CACHE}" CACHE PATH
    "Folder with the cross-built Qt, QCustomPlot and GoogleTest")
# try_compile projects read this file again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CYCLER_WINDOWS_CACHE)

set(CMAKE_FIND_ROOT_PATH
    /usr/${_cycler_target}
    ${CYCLER_WINDOWS_CACHE}/qt
    ${CYCLER_WINDOWS_CACHE}/qcustomplot
    ${CYCLER_WINDOWS_CACHE}/gtest)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# moc, rcc and uic are Debian's, of the same Qt version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

get_filename_component(_cycler_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_cycler_root}/scripts/windows/wine-run"
    --cache "${CYCLER_WINDOWS_CACHE}")

# The MinGW runtime the programs need next to them, for installing and packing.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE _cycler_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(_cycler_gcc_runtime "${_cycler_libstdcxx}" DIRECTORY)
set(CYCLER_MINGW_RUNTIME_DIRS ${_cycler_gcc_runtime} /usr/${_cycler_target}/lib)
