# cpack -G DEB: one Debian package of everything cmake --install installs,
# into /usr. Its maintainer scripts make the database in /var/lib/triodex
# (verified first, made only when missing or damaged) and start the service
# where systemd runs; purging removes the database.
set(CPACK_PACKAGE_NAME triodex)
set(CPACK_PACKAGE_VENDOR "Triodex")
set(CPACK_PACKAGE_CONTACT "Triodex developers <triodex@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "The console, generator, probe and server of a database of every Losing Chess\n\
(antichess) position of up to three men with its depth to win, the board page,\n\
and libtriodex, a C library for engines and tools.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs need, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
  ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
  ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
