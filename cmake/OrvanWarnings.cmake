# Warnings for the project's own targets.
function(orvan_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Collects the sources of a component tree, leaving out its tests folders.
function(orvan_collect_sources out_var root)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS "${root}/*.cpp" "${root}/*.c")
  list(FILTER _all EXCLUDE REGEX "/tests/")
  set(${out_var} ${_all} PARENT_SCOPE)
endfunction()
