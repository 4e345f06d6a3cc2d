# Third-party packages, all from the system's package manager.

# Tcl 8.6: Debian's tcl8.6-dev. FindTCL locates the headers and the library; a cross build
# passes TCL_INCLUDE_PATH and TCL_LIBRARY itself.
if(CMAKE_CROSSCOMPILING)
  # FindTCL requires Tk whenever Tcl is required. A cross build has Tcl for its target only
  # (tools/windows-test passes its paths) and no Tk, which nothing here uses: point Tk at Tcl's
  # own files so that the search below can succeed.
  if(NOT TK_INCLUDE_PATH OR NOT TK_LIBRARY)
    set(TK_INCLUDE_PATH "${TCL_INCLUDE_PATH}" CACHE PATH "Not used; see Dependencies.cmake" FORCE)
    set(TK_LIBRARY "${TCL_LIBRARY}" CACHE FILEPATH "Not used; see Dependencies.cmake" FORCE)
  endif()
endif()
find_package(TCL 8.6 REQUIRED)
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
