# A plug-in library: a loadable module named <target>.so (no "lib" prefix)
# that exports only its entry point orvan_plugin_entry (and the acquisition
# plug-in its board report; version script cmake/orvan_plugin.map); every
# library it links in stays its own.
#
#   orvan_plugin(<target> SOURCES <files>... [LIBRARIES <targets>...] [OUTPUT_DIRECTORY <dir>])
function(orvan_plugin target)
  cmake_parse_arguments(P "" "OUTPUT_DIRECTORY" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${target} MODULE ${P_SOURCES})
  target_link_libraries(${target} PRIVATE orvan_plugin_support ${P_LIBRARIES})
  set(_map ${PROJECT_SOURCE_DIR}/cmake/orvan_plugin.map)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${_map}" "LINKER:--no-undefined")
  set_target_properties(${target} PROPERTIES PREFIX "" LINK_DEPENDS ${_map}
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(P_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${P_OUTPUT_DIRECTORY})
  endif()
  orvan_warnings(${target})
endfunction()
