# Builds the control-request senders (orvan_pci_ioctl.cpp) with their
# check program (low_level_api/tests/pci_packets_unoptimised.cpp) by clang++
# without optimisation, and runs the check. Without clang++ the test is
# skipped.
#   cmake -DCXX=<clang++ or empty> -DSOURCES=<a|b> -DINCLUDES=<a|b> -DWORK_DIR=<dir> -P unoptimised_packets.cmake
if(NOT CXX)
  message("SKIPPED: no clang++ to build the senders without optimisation")
  return()
endif()
string(REPLACE "|" ";" _sources "${SOURCES}")
string(REPLACE "|" ";" _includes "${INCLUDES}")
list(TRANSFORM _includes PREPEND "-I")
file(MAKE_DIRECTORY ${WORK_DIR})
set(_program ${WORK_DIR}/pci_packets_unoptimised)
execute_process(COMMAND ${CXX} -std=c++20 -O0 -g ${_includes} ${_sources} -o ${_program}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "building the check failed:\n${_out}")
endif()
execute_process(COMMAND ${_program} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
message("${_out}")
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "packets carried bytes their senders did not set")
endif()
