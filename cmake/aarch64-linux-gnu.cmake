# Cross build for 64-bit ARM Linux (Raspberry Pi OS 64-bit, arm64 Debian and
# Ubuntu) on an amd64 Debian machine, with Debian's aarch64 cross compilers
# (crossbuild-essential-arm64) against the arm64 libraries installed beside
# the amd64 ones as multiarch packages (libx11-dev:arm64 and the rest), which
# live in the system folders under /usr/lib/aarch64-linux-gnu: there is no
# separate root to point at.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Programs that run during the build (wayland-scanner) are the host's; the
# libraries, headers and CMake packages are the arm64 ones: find_library
# looks in lib/aarch64-linux-gnu only, and never takes an amd64 library.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian 12 has no aarch64-linux-gnu-pkg-config: the host's pkg-config reads
# the arm64 packages' .pc files, and those of no architecture, only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

