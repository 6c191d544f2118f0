# Cross build for 64-bit Windows with Debian's mingw-w64 posix-thread compilers
# (std::thread needs winpthread), against the static freeglut, GLEW and OpenAL
# Soft that scripts/build-windows-deps.sh installs under BRANTIVO_WIN_DEPS.
# Everything is linked statically, so brantivo.exe imports only system DLLs
# and runs as a single copied file.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT BRANTIVO_WIN_DEPS)
  get_filename_component(BRANTIVO_WIN_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-win-deps/prefix" ABSOLUTE)
endif()
# try_compile projects read this file again; they need the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRANTIVO_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH "${BRANTIVO_WIN_DEPS}" /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The host's pkg-config describes the host's libraries; FindGLUT would take
# its Linux include paths as hints.
set(CMAKE_DISABLE_FIND_PACKAGE_PkgConfig ON)

# The dependencies' headers declare their functions as DLL imports unless told
# that the library is linked statically.
set(static_defines "-DFREEGLUT_STATIC -DGLEW_STATIC -DAL_LIBTYPE_STATIC")
set(CMAKE_C_FLAGS_INIT "${static_defines}")
set(CMAKE_CXX_FLAGS_INIT "${static_defines}")
# libstdc++, libgcc and winpthread go into the exe too; a release build
# leaves its symbols behind, which halves the file.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Static libraries do not carry their system DLLs along: freeglut and OpenAL
# Soft's WinMM backend need winmm, its WASAPI backend avrt. These come last on
# the link line, after every static library, followed by CMake's usual set.
set(system_libraries "-lwinmm -lavrt -lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid -lcomdlg32 -ladvapi32")
set(CMAKE_C_STANDARD_LIBRARIES "${system_libraries}" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "${system_libraries}" CACHE STRING "")
