# The packages the tests need beyond the program's own build, found here in
# one place before the tests' folder is read: GoogleTest, Python (the layer
# check) and Plasma's Wayland protocols (the keys typed into KWin). With
# BRANTIVO_TESTS=ON each one is required, and a missing one stops the
# configure. Otherwise (AUTO) a missing one is only listed in
# brantivo_missing_test_packages: the tests are then left out, so that
# building, running and installing the program need none of these packages,
# whichever of them happen to be installed.
set(brantivo_missing_test_packages "")
macro(brantivo_find_test_package package)
  if(BRANTIVO_TESTS STREQUAL "AUTO")
    find_package(${package} ${ARGN} QUIET)
    if(NOT ${package}_FOUND)
      list(APPEND brantivo_missing_test_packages ${package})
    endif()
  else()
    find_package(${package} ${ARGN} REQUIRED)
  endif()
endmacro()

brantivo_find_test_package(GTest)
brantivo_find_test_package(Python3 COMPONENTS Interpreter)
brantivo_find_test_package(PlasmaWaylandProtocols)
