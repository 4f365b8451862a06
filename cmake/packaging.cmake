# `cpack` (or the "package" target) makes a Debian package of what the install rules install. Its
# runtime dependencies are read from the libraries the program and its web process extension
# actually link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ziru-desktop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ZIRU)
set(CPACK_PACKAGE_CONTACT "ZIRU Desktop maintainers <desktop@${ZIRU_SERVICE_DOMAIN}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "The ZIRU web service in its own windows")
set(CPACK_PACKAGE_DESCRIPTION "ZIRU Desktop opens the ZIRU web service in native windows: pop-ups \
of the service open as windows of their own, other sites in the web browser, downloads go to \
the Downloads folder with a notification when they end, and every window comes back where it \
was left.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${ZIRU_HOME_URL})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The theme that the icons join.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS hicolor-icon-theme)
include(CPack)
