# The fuzz build (ORVAN_FUZZ=ON): a tree of its own, configured with clang,
# in which every object is compiled with libFuzzer's coverage hooks and with
# AddressSanitizer and UndefinedBehaviorSanitizer. Undefined behaviour stops
# the run like a crash, so that the fuzzer keeps the input.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "ORVAN_FUZZ needs clang++ (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
if(ORVAN_SANITIZE)
  message(FATAL_ERROR "ORVAN_FUZZ brings its own sanitizers; leave ORVAN_SANITIZE empty")
endif()

set(ORVAN_FUZZ_SANITIZERS address,undefined)
add_compile_options(-fsanitize=fuzzer-no-link,${ORVAN_FUZZ_SANITIZERS} -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=${ORVAN_FUZZ_SANITIZERS})
