# The Debian package, made by CPack from the install rules (scripts/package.sh builds it):
# velvena_<version>_amd64.deb with the program stripped, and velvena-dbgsym_<version>_amd64.ddeb
# with its debug information, found by the build id.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velvena)
set(CPACK_PACKAGE_VENDOR Velvena)
set(CPACK_PACKAGE_CONTACT "Velvena <support@velvena.ru>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Журнал записи и учёт салона красоты")
# Debian shows the description in 80 columns: its lines stay shorter.
set(CPACK_PACKAGE_DESCRIPTION "Velvena ведёт салон красоты: журнал записи по мастерам,
визиты с услугами, товарами и оплатами, клиентская база с бонусами
и скидками, SMS клиентам, графики и зарплата сотрудников, кассы,
склад, статистика и печатные отчёты.")
# The package carries the version the program shows (its title, the About window), read from
# the one place it is written; the changelog's latest entry must name the same.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/core/Vars.h app_version_line REGEX "AppVersion = QStringLiteral")
string(REGEX MATCH "\"([0-9.]+)\"" _ "${app_version_line}")
set(CPACK_PACKAGE_VERSION ${CMAKE_MATCH_1})
file(STRINGS ${PROJECT_SOURCE_DIR}/app/package/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^velvena \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "app/package/changelog does not begin with the version ${CPACK_PACKAGE_VERSION}: ${changelog_head}")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://velvena.ru)
# The libraries the program and its .xls reader link come from dpkg-shlibdeps. What it cannot see
# is what Qt loads at run time: the SQL drivers, the windowing plugins, the translations of Qt's
# own dialogs, the icon theme of the standard icons and the SVG plugin that draws them.
# Nor the archive library, which the program loads itself on first use: its package is named
# after its shared name (libzip.so.4: libzip4).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(REGEX REPLACE "^(.*)\\.so\\.([0-9]+)$" "\\1\\2" libzip_package "${LIBZIP_SONAME}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, libqt6sql6-mysql, qt6-qpa-plugins, qt6-translations-l10n, adwaita-icon-theme, libqt6svg6, ${libzip_package}")
# F1 opens the user guide through the desktop's opener, xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# The debug package splits the debug information off the built files and strips them itself;
# CPACK_STRIP_FILES would strip them first and leave it nothing to split.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
include(CPack)
