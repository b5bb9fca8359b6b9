# A Debian package of both programs: `cpack -G DEB` in the build folder.
# Libraries the executables link come from dpkg-shlibdeps; what they load at
# run time (Qt's plugins, drivers and translations, the fonts, the desktop's
# opener) is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME folianta)
set(CPACK_PACKAGE_VENDOR "墨川工作室")
set(CPACK_PACKAGE_CONTACT "墨川工作室 <support@mochuan.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Article manager and its updater")
set(CPACK_PACKAGE_DESCRIPTION
  "Folianta keeps a personal collection of articles in a tree of categories, with search, editing, a choice of database and printing through its own preview. Renova downloads signed updates over HTTP or FTP and hands them to the desktop to install.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The executables go into the package without their symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, libqt6sql6-psql, qt6-qpa-plugins, qt6-translations-l10n, fonts-noto-cjk, xdg-utils")
include(CPack)
