# The TEST KEYS of tests/keys, whose private halves are committed: known by
# the SHA-256 of their public records, so that a copy under any name or path
# is one too.
#
# quarmel_test_key_of(OUT FILE): the name of the test key whose record FILE
# holds byte for byte, or empty.
function(quarmel_test_key_of out file)
  set(${out} "" PARENT_SCOPE)
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    return()
  endif()
  file(SHA256 "${file}" _hash)
  file(GLOB _records "${CMAKE_SOURCE_DIR}/tests/keys/*.pub")
  foreach(_record IN LISTS _records)
    file(SHA256 "${_record}" _test_hash)
    if(_hash STREQUAL _test_hash)
      get_filename_component(_name "${_record}" NAME)
      set(${out} "tests/keys/${_name}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# quarmel_check_test_keys(LEGACY_FILES STRONG_FILES RELEASE): sets the cache
# variable QUARMEL_CARRIES_TEST_KEY to ON when a listed record is a test
# key's; a release refuses to configure then, naming each one.
function(quarmel_check_test_keys legacy_files strong_files release)
  set(_found "")
  foreach(_file IN LISTS legacy_files strong_files)
    get_filename_component(_file "${_file}" ABSOLUTE)
    quarmel_test_key_of(_test "${_file}")
    if(_test)
      list(APPEND _found "${_file} (a copy of the TEST KEY ${_test})")
    endif()
  endforeach()
  if(_found)
    set(QUARMEL_CARRIES_TEST_KEY ON CACHE INTERNAL "The build carries a key of tests/keys")
  else()
    set(QUARMEL_CARRIES_TEST_KEY OFF CACHE INTERNAL "The build carries a key of tests/keys")
  endif()
  if(release AND _found)
    list(JOIN _found ", " _named)
    message(FATAL_ERROR
      "A release build cannot carry a TEST KEY, whose private half is public in tests/keys: "
      "${_named}. A release build needs the publisher's keys: configure with "
      "-DQUARMEL_BUILTIN_KEY=/path/to/publisher.pub -DQUARMEL_STRONG_KEY=/path/to/publisher-strong.pub "
      "(quarmel-sign keygen, keygen --strong)")
  endif()
endfunction()
