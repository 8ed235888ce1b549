# Read by cpack for each generator. Where the files go under the prefix was fixed when the build
# was configured (GNUInstallDirs, from CMAKE_INSTALL_PREFIX): only a build for /usr has the
# libraries in Debian's multiarch folder.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_VARNELLO_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "The Debian packages need a build configured with "
    "-DCMAKE_INSTALL_PREFIX=/usr; this one installs into ${CPACK_VARNELLO_INSTALL_PREFIX}. "
    "scripts/package.sh makes such a build.")
endif()
