# GoogleTest (the packaged libraries natively, a source build for Windows),
# and the helpers that declare tests.

# The native build whose programs the Windows tests compare with or run
# beside: QUARMEL_NATIVE_BUILD, else the native preset's build beside this
# one. Tests that need it are skipped when it is not built.
set(QUARMEL_NATIVE_BUILD "" CACHE PATH "A native build folder, for the tests that run its programs")
if(QUARMEL_NATIVE_BUILD)
  set(QUARMEL_NATIVE_BUILD_DIR "${QUARMEL_NATIVE_BUILD}")
else()
  get_filename_component(_builds "${CMAKE_BINARY_DIR}" DIRECTORY)
  set(QUARMEL_NATIVE_BUILD_DIR "${_builds}/native")
endif()
set(QUARMEL_NATIVE_SIGN_TOOL "${QUARMEL_NATIVE_BUILD_DIR}/tools/quarmel-sign")

if(NOT QUARMEL_BUILD_TESTS)
  function(quarmel_add_gtest)
  endfunction()
  function(quarmel_add_windows_test)
  endfunction()
  return()
endif()

enable_testing()

# How long a test may run when its declaration names no TIMEOUT, in seconds.
set(QUARMEL_TEST_TIMEOUT 600)

if(WIN32)
  # No Windows build of GoogleTest is packaged: build it from Debian's sources
  # with the same cross compiler.
  set(QUARMEL_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
  if(NOT EXISTS "${QUARMEL_GTEST_SOURCE}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest source not found at ${QUARMEL_GTEST_SOURCE}; run scripts/setup.sh")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory("${QUARMEL_GTEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  # GoogleTest's custom port header for the win32 threading flavour; -iquote
  # puts it ahead of the empty one in GoogleTest's own tree.
  foreach(_gtest_target gtest gmock)
    target_compile_options(${_gtest_target} PUBLIC
      "SHELL:-iquote ${CMAKE_SOURCE_DIR}/tests/support/gtest_win32")
  endforeach()
else()
  find_package(GTest 1.10 CONFIG REQUIRED)
endif()

# quarmel_add_windows_test(NAME name COMMAND command [arg ...] [ENV VAR=value ...]
#                          [TIMEOUT seconds] [NT_ONLY])
# A test of the Windows build, run under Wine twice: once as the NT family and
# once as the older family (test name suffixed ".win98"), unless NT_ONLY is
# given. The family reaches scripts/wine-run.sh as QUARMEL_WINE_FAMILY.
function(quarmel_add_windows_test)
  cmake_parse_arguments(T "NT_ONLY" "NAME;TIMEOUT" "COMMAND;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${QUARMEL_TEST_TIMEOUT})
  endif()
  set(_families nt)
  if(NOT T_NT_ONLY)
    list(APPEND _families win98)
  endif()
  foreach(_family IN LISTS _families)
    set(_name ${T_NAME})
    if(_family STREQUAL "win98")
      set(_name ${T_NAME}.win98)
    endif()
    add_test(NAME ${_name} COMMAND ${T_COMMAND})
    set_tests_properties(${_name} PROPERTIES
      ENVIRONMENT "QUARMEL_WINE_FAMILY=${_family};${T_ENV}" TIMEOUT ${T_TIMEOUT})
  endforeach()
endfunction()

# quarmel_add_gtest(NAME name SOURCES a.cpp ... [LIBS lib ...] [ENV VAR=value ...]
#                   [ARGS arg ...] [TIMEOUT seconds] [NT_ONLY])
# Native: one test. Windows: the program runs as quarmel_add_windows_test says.
# Every test links the test support (tests/support: scratch_folder.h,
# test_text.h).
function(quarmel_add_gtest)
  cmake_parse_arguments(T "NT_ONLY" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;ARGS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} quarmel_test_support GTest::gmock
                        GTest::gtest_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${QUARMEL_TEST_TIMEOUT})
  endif()
  if(WIN32)
    set(_nt_only)
    if(T_NT_ONLY)
      set(_nt_only NT_ONLY)
    endif()
    quarmel_add_windows_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS} ENV ${T_ENV}
                             TIMEOUT ${T_TIMEOUT} ${_nt_only})
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
    if(T_ENV)
      set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENV}")
    endif()
  endif()
endfunction()
