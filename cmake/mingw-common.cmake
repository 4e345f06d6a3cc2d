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

# The compiler's runtime (libgcc, libstdc++, winpthread) is linked dynamically: every program
# and DLL of a process shares the one copy in libgcc_s_*.dll, libstdc++-6.dll and
# libwinpthread-1.dll, which cmake/Dependencies.cmake puts beside them in bin/. With a static
# copy in each module, an exception thrown in one module and caught in another ends the program
# on i686: its DWARF-2 unwinder finds only the frames of the modules registered with its own
# copy, so it finds no handler and calls std::terminate. One shared runtime is also what the
# plug-in and the host need to hand each other C++ objects (strings, exceptions) at all.

# Test programs (and GoogleTest's discovery of their cases) run under Wine.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(LOGGING_WINE wine)
  if(LOGGING_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LOGGING_WINE})
  endif()
endif()
