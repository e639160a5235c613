# The Debian package of the three programs: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME chronaut-suite)
set(CPACK_PACKAGE_VENDOR "The Chronaut developers")
set(CPACK_PACKAGE_CONTACT "The Chronaut developers <developers@chronaut.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${SUITE_DEBIAN_REVISION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "date-time calculators and a people roster")
set(CPACK_PACKAGE_DESCRIPTION "Chronaut2 is a date-time calculator: it turns a date and a time of day
into a Star Date and a Real Big Number, in exact decimals or in 32-bit
integers, splits the number back into days, hours, minutes and seconds, and
compares two instants. Chronaut3 is the comparison calculator on its own.
Rostera keeps a roster of people in the folder it is started from.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped as Debian strips (strip_sections.cmake and CPack's own), with the debug symbols in
# chronaut-suite-dbgsym, found by the binaries' build ids.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/strip_sections.cmake)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the libraries the executables link, as dpkg-shlibdeps finds them, and the
# face the windows are laid out in, which no library names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation)
# Qt's own catalogues, so that its standard buttons and dialogs follow the programs' language;
# Qt's Wayland plug-in, so that the programs run on a Wayland desktop as the README says.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The source package is not ours to make with CPack.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
