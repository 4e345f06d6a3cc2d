# Third-party packages, all from the system's package manager.

# Tcl 8.6: Debian's tcl8.6-dev. FindTCL locates the headers and the library; a cross build
# passes TCL_INCLUDE_PATH and TCL_LIBRARY itself.
# Not REQUIRED: FindTCL then also requires Tk (tk8.6-dev), which nothing here uses; the test
# below is the requirement.
find_package(TCL 8.6)
if(NOT TCL_FOUND OR NOT TCL_INCLUDE_PATH OR NOT TCL_LIBRARY)
  message(FATAL_ERROR "Tcl 8.6 development files not found (Debian package tcl8.6-dev)")
endif()
add_library(tcl::tcl UNKNOWN IMPORTED)
set_target_properties(tcl::tcl PROPERTIES
  IMPORTED_LOCATION "${TCL_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${TCL_INCLUDE_PATH}")

if(LOGGING_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()

# The compiler's runtime DLLs for a mingw-w64 build (see cmake/mingw-common.cmake), from
# Debian's gcc-mingw-w64-<arch>-posix-runtime and mingw-w64-<arch>-dev, copied beside the
# programs so that each process loads this one copy: libgcc_s_dw2-1.dll (i686, DWARF-2
# unwinding) or libgcc_s_seh-1.dll (x86_64), libstdc++-6.dll and libwinpthread-1.dll.
if(MINGW)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(LOGGING_MINGW_RUNTIME_DLLS libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
  else()
    set(LOGGING_MINGW_RUNTIME_DLLS libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
  endif()
  foreach(dll IN LISTS LOGGING_MINGW_RUNTIME_DLLS)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
      message(FATAL_ERROR "the compiler's runtime ${dll} not found (${CMAKE_CXX_COMPILER})")
    endif()
    file(COPY "${found}" DESTINATION "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
    list(APPEND LOGGING_MINGW_RUNTIME_FILES "${found}")
  endforeach()
endif()
