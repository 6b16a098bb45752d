# Cross build for aarch64 Linux with Debian's cross compiler (g++-aarch64-linux-gnu), without a
# foreign dpkg architecture: GoogleTest is built from Debian's sources with this file (GTest_DIR),
# and the capture libraries come unpacked from Debian's arm64 packages into the folder that the
# environment entry VELTRA_AARCH64_LIBRARIES names; tools/cross_test_aarch64.sh, which uses this
# file, names their static archives itself. Test binaries run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The C library and the compiler's own libraries live in /usr/aarch64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
if(DEFINED ENV{VELTRA_AARCH64_LIBRARIES})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{VELTRA_AARCH64_LIBRARIES})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Runs the target's programs (test discovery, ctest) on this host. The sysroot's own C library
# is searched first, so that the loader and the C library come from one build of glibc (the
# multiarch libc6:arm64 in /lib/aarch64-linux-gnu may be another, and mixing the two hangs the
# first thread start).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/aarch64-linux-gnu
    -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
