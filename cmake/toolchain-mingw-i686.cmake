# Cross build for 32-bit Windows, the plug-in's own platform, with Debian's mingw-w64
# (g++-mingw-w64-i686-posix). Used as toolchain-mingw-x86_64.cmake is.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(LOGGING_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
