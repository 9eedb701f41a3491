# The device API is built from layers. Each layer is an OBJECT library with
# its own source list; its include/ folders are its public face and reach
# only the layers that name it under USES (directly or through a layer
# below). A header of a layer higher up is simply not on the include path,
# so an include that climbs the ladder fails to compile.
#
#   orvan_layer(<target> DIR <folder>
#               SOURCES <files relative to DIR>...
#               [INCLUDES <include folders relative to DIR>...]   default: include;
#                                              INCLUDES alone: none (its folders add theirs)
#               [USES <targets>...]            layers and libraries it may use
#               [PRIVATE_USES <targets>...]    used by its sources only
#               [TESTS <test sources relative to DIR>...])
#
# Test sources are collected; orvan_layer_tests() builds one unit-test
# program per layer after every layer exists, because tests may set up the
# layers above the one they test. A layer made of folders is made by
# orvan_folder_layer() and gives each folder its own object library with
# orvan_layer_folder().
function(orvan_layer target)
  cmake_parse_arguments(L "" "DIR" "SOURCES;INCLUDES;USES;PRIVATE_USES;TESTS" ${ARGN})
  if(NOT L_INCLUDES AND NOT "INCLUDES" IN_LIST L_KEYWORDS_MISSING_VALUES)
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

# A layer made of folders: an INTERFACE target that is the union of its
# folders' object libraries (each made by orvan_layer_folder() in the folder's
# own CMakeLists.txt). USES is what every folder may use below the layer;
# TESTS are the layer's own tests, built into the layer's unit-test program
# with its folders' tests. The folders' object libraries are listed in the
# global property ORVAN_LAYER_FOLDERS_<target>: a program or library that
# takes the layer's objects links those (an object library gives its objects
# only to the targets that link it directly).
#
#   orvan_folder_layer(<target> DIR <folder> PREFIX <prefix of the folders' targets>
#                      [USES <targets>...]
#                      [TESTS <test sources relative to DIR>...])
function(orvan_folder_layer target)
  cmake_parse_arguments(L "" "DIR;PREFIX" "USES;TESTS" ${ARGN})
  add_library(${target} INTERFACE)
  set_target_properties(${target} PROPERTIES ORVAN_LAYER_DIR ${L_DIR} ORVAN_FOLDER_PREFIX ${L_PREFIX}
                        ORVAN_LAYER_USES "${L_USES}")
  if(L_TESTS)
    list(TRANSFORM L_TESTS PREPEND ${L_DIR}/)
    set_property(GLOBAL PROPERTY ORVAN_LAYER_TESTS_${target} ${L_TESTS})
    set_property(GLOBAL APPEND PROPERTY ORVAN_LAYERS_WITH_TESTS ${target})
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVAN_LAYERS ${target})
endfunction()

# The target of a folder of a folder layer: <prefix><folder>, with the
# folder's path below the layer's folder made an identifier (channels/ai:
# orvan_tl_channels_ai).
function(orvan_layer_folder_target layer folder out)
  get_target_property(_prefix ${layer} ORVAN_FOLDER_PREFIX)
  string(MAKE_C_IDENTIFIER "${folder}" _id)
  set(${out} ${_prefix}${_id} PARENT_SCOPE)
endfunction()

# One folder of a folder layer, called from the folder's own CMakeLists.txt:
# an OBJECT library of its own (orvan_layer_folder_target), whose include
# folders (default: the folder itself, where its headers sit beside their
# sources) reach only the folders that name it under USES, directly or
# through a folder below. A header of a folder that is not on the list is not
# on the include path, so an include that climbs the ladder fails to compile.
# Its tests join the layer's unit-test program.
#
#   orvan_layer_folder(<layer target>
#                      [SOURCES <files relative to the folder>...]   none: a folder of headers only
#                      [INCLUDES <include folders relative to the folder>...]
#                      [USES <folders of the layer, relative to the layer's folder>...]
#                      [PRIVATE_USES <targets>...]   used by its sources only
#                      [TESTS <test sources relative to the folder>...])
function(orvan_layer_folder layer)
  cmake_parse_arguments(L "" "" "SOURCES;INCLUDES;USES;PRIVATE_USES;TESTS" ${ARGN})
  if(NOT L_INCLUDES)
    set(L_INCLUDES .)
  endif()
  get_target_property(_root ${layer} ORVAN_LAYER_DIR)
  get_target_property(_base ${layer} ORVAN_LAYER_USES)
  file(RELATIVE_PATH _folder ${_root} ${CMAKE_CURRENT_SOURCE_DIR})
  orvan_layer_folder_target(${layer} "${_folder}" _target)
  set(_uses)
  foreach(_used IN LISTS L_USES)
    orvan_layer_folder_target(${layer} "${_used}" _used_target)
    list(APPEND _uses ${_used_target})
  endforeach()
  list(TRANSFORM L_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  list(TRANSFORM L_INCLUDES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  list(TRANSFORM L_INCLUDES REPLACE "/\\.$" "")
  if(L_SOURCES)
    add_library(${_target} OBJECT ${L_SOURCES})
    set(_scope PUBLIC)
  else()
    # A folder of headers only.
    add_library(${_target} INTERFACE)
    set(_scope INTERFACE)
  endif()
  target_include_directories(${_target} ${_scope} ${L_INCLUDES})
  target_link_libraries(${_target} ${_scope} ${_base} ${_uses})
  if(L_PRIVATE_USES)
    target_link_libraries(${_target} PRIVATE ${L_PRIVATE_USES})
  endif()
  set_target_properties(${_target} PROPERTIES ORVAN_LAYER_FOLDER "${_folder}")
  target_link_libraries(${layer} INTERFACE ${_target})
  if(L_SOURCES)
    set_target_properties(${_target} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
                          VISIBILITY_INLINES_HIDDEN ON)
    orvan_warnings(${_target})
    set_property(GLOBAL APPEND PROPERTY ORVAN_LAYER_FOLDERS_${layer} ${_target})
  endif()
  if(L_TESTS)
    list(TRANSFORM L_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set_property(GLOBAL APPEND PROPERTY ORVAN_LAYER_TESTS_${layer} ${L_TESTS})
    get_property(_with_tests GLOBAL PROPERTY ORVAN_LAYERS_WITH_TESTS)
    if(NOT layer IN_LIST _with_tests)
      set_property(GLOBAL APPEND PROPERTY ORVAN_LAYERS_WITH_TESTS ${layer})
    endif()
  endif()
endfunction()

# One unit-test program per layer that has tests, linked with every layer
# (the archive <all_layers>) and GoogleTest. The programs live in
# a folder of their own: the library's folder holds the listing archive, and
# a unit test sees only the listings it writes itself.
function(orvan_layer_tests all_layers)
  get_property(_layers GLOBAL PROPERTY ORVAN_LAYERS_WITH_TESTS)
  foreach(layer ${_layers})
    get_property(_tests GLOBAL PROPERTY ORVAN_LAYER_TESTS_${layer})
    string(REGEX REPLACE "^orvan_" "" _short ${layer})
    set(_exe ${_short}_tests)
    add_executable(${_exe} ${_tests})
    target_link_libraries(${_exe} PRIVATE ${all_layers} GTest::gtest_main GTest::gmock)
    set_target_properties(${_exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/unit_tests)
    # Where the tests find the tree's product data (data/listings).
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
