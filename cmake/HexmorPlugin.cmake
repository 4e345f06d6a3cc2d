# hexmor_add_plugin(<target> <source>...)
#
# A plug-in module for the host: a loadable module without the "lib" prefix (Mine.so,
# Mine.dll) that links the host library (HexmorKit::Hexmor, the DLL's import library on
# Windows) and exports InitApp and ExitApp and nothing else, so that no two plug-ins loaded
# into one host see each other's symbols. Link further libraries (HexmorKit::pathutil,
# HexmorKit::strutil) with target_link_libraries as usual.

function(hexmor_add_plugin target)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "")
  target_link_libraries(${target} PRIVATE HexmorKit::Hexmor)
  if(WIN32)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/HexmorPlugin.def)
  else()
    set(map ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/HexmorPlugin.map)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
endfunction()
