# The part of the mingw-w64 toolchain files that does not depend on the target: each
# toolchain-mingw-<arch>.cmake sets CMAKE_SYSTEM_PROCESSOR and LOGGING_MINGW_TRIPLET, then
# includes this file.

# The "posix" thread model: its libstdc++ has std::thread and friends.
set(CMAKE_C_COMPILER ${LOGGING_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LOGGING_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LOGGING_MINGW_TRIPLET}-windres)

# Libraries and headers for the target only; programs (tclsh for FindTCL) from the build host.
set(CMAKE_FIND_ROOT_PATH /usr/${LOGGING_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked into every executable and DLL, so that nothing needs
# the compiler's runtime DLLs at run time. Only Windows' own DLLs, Tcl's and the project's
# remain. A DLL without a .def file exports all its global symbols; those of the runtime
# libraries stay private, or every program linking the DLL and its own static runtime would
# see them twice (_Unwind_Resume, the pthread functions).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(LOGGING_MINGW_DLL_FLAGS
    "-static -Wl,--exclude-libs,libgcc.a:libgcc_eh.a:libstdc++.a:libwinpthread.a:libssp.a")
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${LOGGING_MINGW_DLL_FLAGS})
set(CMAKE_MODULE_LINKER_FLAGS_INIT ${LOGGING_MINGW_DLL_FLAGS})

# Test programs (and GoogleTest's discovery of their cases) run under Wine.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(LOGGING_WINE wine)
  if(LOGGING_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LOGGING_WINE})
  endif()
endif()
