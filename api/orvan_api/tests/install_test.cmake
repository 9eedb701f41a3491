# Installs the build tree into a folder of its own and builds and runs a C
# client against the installed tree, once found with find_package(vtpxi_api)
# and once with pkg-config. Run with cmake -P and
#   BUILD_DIR    the build tree to install
#   CONFIG       the build configuration
#   WORK_DIR     this test's folder (emptied first)
#   CLIENT_DIR   the client's sources (CMakeLists.txt, client.c)
#   LIBDIR, INCLUDEDIR  the install folders below the prefix
#   HEADERS      the public headers' file names, separated by "|"
#   LIBRARY_FILE, SONAME_FILE, LINKER_FILE  the library's file names
#   VERSION      the library's version
#   GENERATOR, MAKE_PROGRAM, C_COMPILER, PKG_CONFIG  the tools
#   SANITIZE     the sanitizers of the build (may be empty)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${_rc}):\n${_out}\n${_err}")
  endif()
  set(run_output "${_out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/documents ${WORK_DIR}/tmp)

# Install, then move the tree: both the CMake package and the pkg-config
# file must find the library where it is now, not where it was installed.
# Only what the prefix receives: the machine-wide data folder is not this
# test's to make.
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --config ${CONFIG} --prefix ${WORK_DIR}/staged
    --component Unspecified)
file(RENAME ${WORK_DIR}/staged ${WORK_DIR}/prefix)
set(prefix ${WORK_DIR}/prefix)

# What is installed: the library and its two links, the listing archive
# and the bridge updater beside it (the archive when the product data has
# listings), the acquisition plug-in and the network device API it loads
# (where the build has them), the public headers, the pkg-config file and
# the package files; nothing else.
string(REPLACE "|" ";" HEADERS "${HEADERS}")
set(expected ${LIBDIR}/${LIBRARY_FILE} ${LIBDIR}/${SONAME_FILE} ${LIBDIR}/${LINKER_FILE}
    ${LIBDIR}/pkgconfig/vtpxi_api.pc
    ${LIBDIR}/vt_bridge_updater
    ${LIBDIR}/cmake/vtpxi_api/vtpxi_api-config.cmake
    ${LIBDIR}/cmake/vtpxi_api/vtpxi_api-config-version.cmake
    ${LIBDIR}/cmake/vtpxi_api/vtpxi_api-targets.cmake)
if(LISTING_ARCHIVE)
  list(APPEND expected ${LIBDIR}/${LISTING_ARCHIVE})
endif()
string(REPLACE "|" ";" BESIDE_FILES "${BESIDE_FILES}")
foreach(f IN LISTS BESIDE_FILES)
  if(f)
    list(APPEND expected ${LIBDIR}/${f})
  endif()
endforeach()
string(TOLOWER "${CONFIG}" _config)
list(APPEND expected ${LIBDIR}/cmake/vtpxi_api/vtpxi_api-targets-${_config}.cmake)
foreach(h IN LISTS HEADERS)
  list(APPEND expected ${INCLUDEDIR}/${h})
endforeach()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  list(JOIN installed "\n  " _i)
  list(JOIN expected "\n  " _e)
  message(FATAL_ERROR "installed:\n  ${_i}\nexpected:\n  ${_e}")
endif()
foreach(link ${SONAME_FILE} ${LINKER_FILE})
  if(NOT IS_SYMLINK ${prefix}/${LIBDIR}/${link})
    message(FATAL_ERROR "${LIBDIR}/${link} is not a link")
  endif()
endforeach()

# The exported target is the library with the installed include folder and
# nothing of the build: no layer, no folder of the build or source tree.
file(READ ${prefix}/${LIBDIR}/cmake/vtpxi_api/vtpxi_api-targets.cmake targets)
if(NOT targets MATCHES "INTERFACE_INCLUDE_DIRECTORIES \"([^\"]*)\"")
  message(FATAL_ERROR "the exported target has no include folder:\n${targets}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL "\${_IMPORT_PREFIX}/${INCLUDEDIR}")
  message(FATAL_ERROR "the exported target's include folders are \"${CMAKE_MATCH_1}\"")
endif()
foreach(leak "orvan_" "INTERFACE_LINK_LIBRARIES" "${BUILD_DIR}")
  string(FIND "${targets}" "${leak}" _at)
  if(NOT _at EQUAL -1)
    message(FATAL_ERROR "the exported targets name \"${leak}\":\n${targets}")
  endif()
endforeach()

# The client's runs get a data root and temporary folder of their own.
set(client_env ORVAN_COMMON_DOCUMENTS=${WORK_DIR}/documents TMPDIR=${WORK_DIR}/tmp)
# A sanitized library needs a sanitized client.
set(sanitize_flags)
if(SANITIZE)
  set(sanitize_flags -fsanitize=${SANITIZE})
endif()

# 1. find_package(vtpxi_api) from the moved prefix.
set(fp ${WORK_DIR}/find_package)
run("configuring the find_package client"
    ${CMAKE_COMMAND} -S ${CLIENT_DIR} -B ${fp} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF "-DCMAKE_C_FLAGS=${sanitize_flags}")
file(STRINGS ${fp}/CMakeCache.txt found REGEX "^vtpxi_api_DIR:")
if(NOT found STREQUAL "vtpxi_api_DIR:PATH=${prefix}/${LIBDIR}/cmake/vtpxi_api")
  message(FATAL_ERROR "find_package found another package: ${found}")
endif()
run("building the find_package client" ${CMAKE_COMMAND} --build ${fp})
run("the find_package client" ${CMAKE_COMMAND} -E env ${client_env} ${fp}/vtpxi_api_client)
message(STATUS "find_package client:\n${run_output}")

# 2. pkg-config, looking at the installed .pc file only.
set(pc_env PKG_CONFIG_LIBDIR=${prefix}/${LIBDIR}/pkgconfig --unset=PKG_CONFIG_PATH)
run("pkg-config --modversion" ${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} --modversion vtpxi_api)
string(STRIP "${run_output}" modversion)
if(NOT modversion STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config gives version ${modversion}, the library is ${VERSION}")
endif()
run("pkg-config --variable=libdir" ${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} --variable=libdir vtpxi_api)
string(STRIP "${run_output}" pc_libdir)
file(REAL_PATH "${pc_libdir}" pc_libdir)
file(REAL_PATH "${prefix}/${LIBDIR}" real_libdir)
if(NOT pc_libdir STREQUAL real_libdir)
  message(FATAL_ERROR "pkg-config gives libdir ${pc_libdir}, the library is in ${real_libdir}")
endif()
run("pkg-config --cflags --libs" ${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} --cflags --libs vtpxi_api)
separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
set(pc ${WORK_DIR}/pkg-config)
file(MAKE_DIRECTORY ${pc})
run("building the pkg-config client"
    ${C_COMPILER} -std=c11 -Wall -Wextra -Werror ${sanitize_flags} ${CLIENT_DIR}/client.c ${pc_flags} -Wl,-rpath,${pc_libdir} -o ${pc}/vtpxi_api_client)
run("the pkg-config client" ${CMAKE_COMMAND} -E env ${client_env} ${pc}/vtpxi_api_client)
message(STATUS "pkg-config client:\n${run_output}")
