# The C glue of Wayland protocols, made from their XML descriptions by
# wayland-scanner at build time: a client header and the interfaces' code for
# each. brantivo_wayland_glue(TARGET XML...) adds them to TARGET, with the
# folder of the headers on its include path. The protocols that
# wayland-protocols ships are found in its data folder
# (WAYLAND_PROTOCOLS_DIR).
find_package(PkgConfig REQUIRED)
# The scanner that wayland-scanner.pc names is the one that matches the
# installed libwayland; without it, the first on the PATH.
pkg_get_variable(WAYLAND_SCANNER_FROM_PC wayland-scanner wayland_scanner)
if(WAYLAND_SCANNER_FROM_PC AND EXISTS "${WAYLAND_SCANNER_FROM_PC}")
  set(WAYLAND_SCANNER "${WAYLAND_SCANNER_FROM_PC}" CACHE FILEPATH "The wayland-scanner program")
endif()
find_program(WAYLAND_SCANNER NAMES wayland-scanner REQUIRED)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)

function(brantivo_wayland_glue target)
  set(glue_dir ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
  foreach(xml ${ARGN})
    if(NOT EXISTS ${xml})
      message(FATAL_ERROR "${xml} is missing: is wayland-protocols installed?")
    endif()
    get_filename_component(protocol ${xml} NAME_WE)
    add_custom_command(
      OUTPUT ${glue_dir}/${protocol}-client-protocol.h ${glue_dir}/${protocol}-protocol.c
      COMMAND ${CMAKE_COMMAND} -E make_directory ${glue_dir}
      COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${glue_dir}/${protocol}-client-protocol.h
      COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${glue_dir}/${protocol}-protocol.c
      DEPENDS ${xml}
      VERBATIM)
    target_sources(${target} PRIVATE ${glue_dir}/${protocol}-client-protocol.h ${glue_dir}/${protocol}-protocol.c)
  endforeach()
  target_include_directories(${target} PRIVATE ${glue_dir})
endfunction()
