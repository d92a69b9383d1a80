# Writes the source of a key table as the build writes the DLL's, checked by
# the same rules (and, for RELEASE, refusing the test keys as the release
# preset does):
#   cmake -DSOURCE_DIR=... -DOUT_DIR=... -DNAME=... -DLEGACY=list -DSTRONG=list
#         [-DRELEASE=ON] -P write_key_table.cmake
cmake_minimum_required(VERSION 3.25)
set(CMAKE_SOURCE_DIR "${SOURCE_DIR}")
set(CMAKE_CURRENT_BINARY_DIR "${OUT_DIR}")
include("${SOURCE_DIR}/cmake/QuarmelKeyFile.cmake")
include("${SOURCE_DIR}/cmake/QuarmelTestKeys.cmake")
quarmel_check_test_keys("${LEGACY}" "${STRONG}" "${RELEASE}")
quarmel_builtin_keys_source(_source "${NAME}" "${LEGACY}" "${STRONG}")
