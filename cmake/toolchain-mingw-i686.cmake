# Cross build for 32-bit Windows with Debian's mingw-w64, win32 threading
# flavour: the posix flavour links winpthreads in, whose kernel32 imports
# (vectored handlers, TryEnterCriticalSection, GetTickCount64, ...) the oldest
# systems of either family lack, so that their loader refuses our binaries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Built binaries must need no mingw runtime DLL: libgcc and libstdc++ are
# linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Reproducible binaries: no link time in the PE headers, and neither the
# checkout's nor the build folder's path in the code (__FILE__) or the
# debugging information. The build folder's map comes last so that it wins
# for a build folder inside the checkout.
get_filename_component(_quarmel_source_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(_quarmel_prefix_maps
    "-ffile-prefix-map=${_quarmel_source_root}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
set(CMAKE_C_FLAGS_INIT "${_quarmel_prefix_maps}")
set(CMAKE_CXX_FLAGS_INIT "${_quarmel_prefix_maps}")
foreach(_quarmel_kind EXE SHARED MODULE)
  string(APPEND CMAKE_${_quarmel_kind}_LINKER_FLAGS_INIT " -Wl,--no-insert-timestamp")
endforeach()

# Tests are Windows programs; CTest runs them under Wine through our wrapper.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")
