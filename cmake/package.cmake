# `cmake --build build --target package` makes a Debian package of what `cmake --install` puts in
# place (both programs, the desktop entry and icon, the shp file type, the man page, the bash
# completion, the help document and the demo files), under /usr. Its dependencies are the
# libraries the programs link, as dpkg-shlibdeps (dpkg-dev) finds them. The desktop and file
# type databases are brought up to date by the triggers of desktop-file-utils and
# shared-mime-info, so the package needs no scripts of its own. scripts/check-package checks it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrup)
set(CPACK_PACKAGE_VERSION ${KESTRUP_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Kestrup developers <kestrup@example.org>"
    CACHE STRING "The package's Maintainer field")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kestrup shows the images of a shp sprite file of Panzer General or Steel Panthers, exports
them as bitmaps or PNG pictures, converts edited pictures back with their colours matched to
the palette, and writes shp files with images replaced or added. kestrup-cli does the same
from the command line, and also unpacks a shp file into a folder of indexed pictures, packs it
back, builds shp files from sheets and writes its palette for paint programs.")
include(CPack)

# The package's files and control fields, checked without installing it (scripts/test also
# installs it when it runs as root).
find_program(KESTRUP_DPKG_DEB dpkg-deb)
if(KESTRUP_TESTS AND KESTRUP_DPKG_DEB AND NOT KESTRUP_SANITIZE AND NOT CMAKE_CROSSCOMPILING
   AND TARGET kestrup)
  add_test(NAME package.contents
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-package --contents-only ${CMAKE_BINARY_DIR})
  # It installs into a scratch folder of its own, but runs the same install rules: one at a time.
  set_tests_properties(package.contents PROPERTIES LABELS install RESOURCE_LOCK install)
endif()
