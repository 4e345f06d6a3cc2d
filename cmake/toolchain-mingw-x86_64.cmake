# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix).
#   cmake -S . -B build/win64 --toolchain cmake/toolchain-mingw-x86_64.cmake \
#         -DTCL_INCLUDE_PATH=... -DTCL_LIBRARY=.../libtcl86.dll.a
# Tests run under Wine; tools/windows-test does all of this.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LOGGING_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
