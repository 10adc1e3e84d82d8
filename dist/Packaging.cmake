# The Debian package (`make package`): what `cmake --install` puts under /usr, with its
# dependencies computed from the shared libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessellon)
set(CPACK_PACKAGE_VENDOR "The Tessellon developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The licence, GPL-2.0-or-later: its terms and those of each linked library are in the package's
# copyright file (dist/copyright); the text of the GPL is Debian's own, /usr/share/common-licenses.
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/COPYING)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "random-dot stereograms from colour-coded depth pictures")
set(CPACK_PACKAGE_DESCRIPTION
    "Tessellon turns a depth picture painted in the sixteen standard colours, each
of which stands for a depth, into a single-image random-dot stereogram, built
from random dots in chosen colours or from a pattern picture. It reads BMP,
PNG, JPEG, icon and metafile pictures, copies and pastes through the clipboard,
prints, keeps its settings in small text files and renders lists of pictures
in a batch.
.
This package holds the desktop program and tessellon-render, a command-line
renderer with the same engine and settings files.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSELLON_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TESSELLON_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time, so the shared-library scan cannot see it: the fonts the metafile reader
# draws text with. Wayland sessions run the program through XWayland unless Qt's Wayland plugin
# is there.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-urw-base35")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
