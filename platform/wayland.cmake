# The Wayland data-control clipboard (wayland_data_control.hpp): the two
# protocols' descriptions live in protocols/; wayland-scanner turns them into
# their C glue at build time. Included by platform/CMakeLists.txt on Linux.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_SCANNER_FROM_PC wayland-scanner wayland_scanner)
find_program(WAYLAND_SCANNER NAMES wayland-scanner HINTS ${WAYLAND_SCANNER_FROM_PC} REQUIRED)

set(wayland_glue_dir ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
set(wayland_glue_sources)
foreach(protocol ext-data-control-v1 wlr-data-control-unstable-v1)
  set(xml ${CMAKE_CURRENT_SOURCE_DIR}/protocols/${protocol}.xml)
  add_custom_command(
    OUTPUT ${wayland_glue_dir}/${protocol}-client-protocol.h ${wayland_glue_dir}/${protocol}-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${wayland_glue_dir}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${wayland_glue_dir}/${protocol}-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${wayland_glue_dir}/${protocol}-protocol.c
    DEPENDS ${xml}
    VERBATIM)
  list(APPEND wayland_glue_sources ${wayland_glue_dir}/${protocol}-client-protocol.h
    ${wayland_glue_dir}/${protocol}-protocol.c)
endforeach()

set(wayland_clipboard_sources wayland_data_control.cpp clipboard_read_wayland.cpp clipboard_keeper_wayland.cpp
  ${wayland_glue_sources})
