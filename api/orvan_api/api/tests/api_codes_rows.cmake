# Reads TABLE (KIND COMMANDS or RESULTS) as the public header's generator
# does and prints the enumerator lines it makes:
#   cmake -DKIND=COMMANDS -DTABLE=<file> -P api_codes_rows.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../../../cmake/OrvanApiCodes.cmake)
orvan_api_codes_enumerators(${KIND} ${TABLE} _rows)
message("${_rows}")
