# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64), used by
# windows/build.sh. The compiler's POSIX thread model: std::thread, std::mutex and
# std::condition_variable need it with GCC 12 (its win32 model has none). Everything is linked
# statically, the compiler's own libraries and winpthreads included, so that the programs need
# no DLL beside them. The libraries built from Debian's sources are installed under the prefix
# that the environment entry VELTRA_WINDOWS_LIBRARIES names.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(DEFINED ENV{VELTRA_WINDOWS_LIBRARIES})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{VELTRA_WINDOWS_LIBRARIES})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
