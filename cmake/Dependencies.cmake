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
