# The Debian package's Depends, computed when cpack runs, after the build:
# what dpkg-shlibdeps finds in the program, and in loaded_libraries for the
# libraries the program loads itself. CPack reads this file as its project
# configuration (CPACK_PROJECT_CONFIG_FILE), once file(GENERATE) has put in
# the programs' paths. dpkg-shlibdeps reads the libraries' symbols files for
# the architecture in DEB_HOST_ARCH, whose entries may differ between
# architectures: the package's own (arm64 for the arm64 package).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
  execute_process(
    COMMAND dpkg-shlibdeps -O $<TARGET_FILE:brantivo> $<TARGET_FILE:loaded_libraries>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:loaded_libraries>
    OUTPUT_VARIABLE substitutions ERROR_VARIABLE errors RESULT_VARIABLE failed)
  if(failed OR NOT substitutions MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps could not compute the Depends (is the build done?): ${errors}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
endif()
