# The device API is built from layers. Each layer is an OBJECT library with
# its own source list; its include/ folders are its public face and reach
# only the layers that name it under USES (directly or through a layer
# below). A header of a layer higher up is simply not on the include path,
# so an include that climbs the ladder fails to compile.
#
#   orvan_layer(<target> DIR <folder>
#               SOURCES <files relative to DIR>...
#               [INCLUDES <include folders relative to DIR>...]   default: include
#               [USES <targets>...]            layers and libraries it may use
#               [PRIVATE_USES <targets>...]    used by its sources only
#               [TESTS <test sources relative to DIR>...])
#
# Test sources are collected; orvan_layer_tests() builds one unit-test
# program per layer after every layer exists, because tests may set up the
# layers above the one they test.
function(orvan_layer target)
  cmake_parse_arguments(L "" "DIR" "SOURCES;INCLUDES;USES;PRIVATE_USES;TESTS" ${ARGN})
  if(NOT L_INCLUDES)
    set(L_INCLUDES include)
  endif()
  list(TRANSFORM L_SOURCES PREPEND ${L_DIR}/)
  list(TRANSFORM L_INCLUDES PREPEND ${L_DIR}/)
  add_library(${target} OBJECT ${L_SOURCES})
  target_include_directories(${target} PUBLIC ${L_INCLUDES})
  target_link_libraries(${target} PUBLIC ${L_USES} PRIVATE ${L_PRIVATE_USES})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
  orvan_warnings(${target})
  if(L_TESTS)
    list(TRANSFORM L_TESTS PREPEND ${L_DIR}/)
    set_property(GLOBAL PROPERTY ORVAN_LAYER_TESTS_${target} ${L_TESTS})
    set_property(GLOBAL APPEND PROPERTY ORVAN_LAYERS_WITH_TESTS ${target})
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVAN_LAYERS ${target})
endfunction()

# One unit-test program per layer that has tests, linked with every layer
# (given as the objects of <all_layers>) and GoogleTest. The programs live in
# a folder of their own: the library's folder holds the listing archive, and
# a unit test sees only the listings it writes itself.
function(orvan_layer_tests all_layers)
  get_property(_layers GLOBAL PROPERTY ORVAN_LAYERS_WITH_TESTS)
  foreach(layer ${_layers})
    get_property(_tests GLOBAL PROPERTY ORVAN_LAYER_TESTS_${layer})
    string(REGEX REPLACE "^orvan_" "" _short ${layer})
    set(_exe ${_short}_tests)
    add_executable(${_exe} ${_tests})
    target_link_libraries(${_exe} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${all_layers}>"
                          GTest::gtest_main GTest::gmock)
    set_target_properties(${_exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/unit_tests)
    # The source tree, for tests that read the product data: __FILE__ may be
    # relative to the build folder (the compiler cache rewrites paths).
    target_compile_definitions(${_exe} PRIVATE ORVAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    orvan_warnings(${_exe})
    gtest_discover_tests(${_exe} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "ORVAN_TEST_ISOLATED=1")
  endforeach()
endfunction()

# A test that proves the ladder holds: a source of <layer> that includes
# <header> of a higher layer must fail to compile because the header is not
# on the layer's include path. The probe is built only by the test.
function(orvan_layer_climb_test layer header)
  string(MAKE_C_IDENTIFIER "${header}" _hid)
  set(_id ${layer}_${_hid})
  set(_src ${CMAKE_CURRENT_BINARY_DIR}/climb_probes/${_id}.cpp)
  file(WRITE ${_src} "#include \"${header}\"\n")
  add_library(climb_probe_${_id} OBJECT EXCLUDE_FROM_ALL ${_src})
  target_link_libraries(climb_probe_${_id} PRIVATE ${layer})
  add_test(NAME layering_${layer}_cannot_include_${_hid}
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target climb_probe_${_id})
  set_tests_properties(layering_${layer}_cannot_include_${_hid} PROPERTIES
                       PASS_REGULAR_EXPRESSION "${header}: No such file or directory"
                       RESOURCE_LOCK orvan_build_tree)
endfunction()
