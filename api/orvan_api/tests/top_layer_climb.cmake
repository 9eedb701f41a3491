# The folder-graph check fails for an include that climbs the top layer's
# ladder and names both folders: a copy of the layer's folders, in which a
# source of the item types (items/) includes the configuration store's header
# (config/, a rung higher), must fail the check with that edge.
#   cmake -DPYTHON=<python3> -DSCRIPT=<top-layer-graph.py> -DROOT=<top_level_api>
#         -DWORK_DIR=<scratch folder> -P top_layer_climb.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${ROOT}/ DESTINATION ${WORK_DIR}/top_level_api
     FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h" PATTERN "*.hpp" PATTERN "CMakeLists.txt")
set(_copy ${WORK_DIR}/top_level_api)

execute_process(COMMAND ${PYTHON} ${SCRIPT} --check --root ${_copy}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "the unchanged copy fails the check (${_rc}):\n${_out}${_err}")
endif()

file(APPEND ${_copy}/items/MakeTargetString.cpp "#include \"ApiConfig.h\"\n")
execute_process(COMMAND ${PYTHON} ${SCRIPT} --check --root ${_copy}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(_rc EQUAL 0)
  message(FATAL_ERROR "a climbing include passes the check:\n${_out}")
endif()
if(NOT _out MATCHES "items includes a header of config, which is not on its list: items/MakeTargetString.cpp:[0-9]+: ApiConfig.h")
  message(FATAL_ERROR "the check does not name both folders of the climb:\n${_out}${_err}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
