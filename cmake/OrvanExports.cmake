# The exported functions of a shared library come from one list file: one
# name per line, "#" starts a comment. At configure time the list becomes
#
#   MAP  a linker version script: the names global, everything else local;
#   DEF  an X-macro list, one EXPORT_MACRO(name) per line, for code that
#        needs every export by name (the test harness resolves them all).
#
#   orvan_export_list(<list file> MAP <file> DEF <file> EXPORT_MACRO <name>)
#
# Both outputs are rewritten only when their text changes, and editing the
# list file reconfigures.
function(orvan_export_list list_file)
  cmake_parse_arguments(E "" "MAP;DEF;EXPORT_MACRO" "" ${ARGN})
  if(NOT E_MAP OR NOT E_DEF OR NOT E_EXPORT_MACRO)
    message(FATAL_ERROR "orvan_export_list: MAP, DEF and EXPORT_MACRO are required")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})

  file(READ ${list_file} _text)
  string(REGEX REPLACE "#[^\n]*" "" _text "${_text}")
  if(_text MATCHES "[^A-Za-z0-9_ \t\r\n]")
    message(FATAL_ERROR "${list_file}: only names and comments may appear, found \"${CMAKE_MATCH_0}\"")
  endif()
  string(REGEX MATCHALL "[A-Za-z0-9_]+" _names "${_text}")
  set(_seen)
  foreach(_name IN LISTS _names)
    if(NOT _name MATCHES "^[A-Za-z_]")
      message(FATAL_ERROR "${list_file}: \"${_name}\" is not a C name")
    endif()
    if(_name IN_LIST _seen)
      message(FATAL_ERROR "${list_file}: \"${_name}\" is listed twice")
    endif()
    list(APPEND _seen ${_name})
  endforeach()
  if(NOT _names)
    message(FATAL_ERROR "${list_file}: no names")
  endif()

  cmake_path(GET list_file FILENAME _source)
  set(_map "/* Written by CMake from ${_source}. */\n{\n  global:\n")
  set(_def "// Written by CMake from ${_source}.\n")
  foreach(_name IN LISTS _names)
    string(APPEND _map "    ${_name};\n")
    string(APPEND _def "${E_EXPORT_MACRO}(${_name})\n")
  endforeach()
  string(APPEND _map "  local:\n    *;\n};\n")
  file(CONFIGURE OUTPUT ${E_MAP} CONTENT "${_map}" @ONLY)
  file(CONFIGURE OUTPUT ${E_DEF} CONTENT "${_def}" @ONLY)
endfunction()
