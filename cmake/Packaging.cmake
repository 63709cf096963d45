# What a player installs: the launcher and its sidecar in a folder of their own, a command on the PATH,
# a desktop entry and an icon; and the Debian package made of them (cpack -G DEB). Only these two
# programs are installed, so building them is enough before `cmake --install` or cpack.
include(GNUInstallDirs)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# UPDATER_PACKAGE_NAME (cmake/Settings.cmake, the operator's packageName) names the package, its command,
# its folder, desktop entry and icon, so two operators' launchers install side by side.
# The launcher finds the sidecar beside itself, so both live in one folder, reached through a link.
set(_app_dir lib/${UPDATER_PACKAGE_NAME})
install(TARGETS updater updater-service RUNTIME DESTINATION ${_app_dir})
file(RELATIVE_PATH _link_target ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${_app_dir}/updater)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ${_link_target} ${CMAKE_BINARY_DIR}/packaging/${UPDATER_PACKAGE_NAME} SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${UPDATER_PACKAGE_NAME} DESTINATION ${CMAKE_INSTALL_BINDIR})
# The desktop entry carries the product's name; the icon is the operator's when given
# (UPDATER_OPERATOR_SETTINGS, cmake/Settings.cmake).
configure_file(${CMAKE_SOURCE_DIR}/packaging/linux/velquo-launcher.desktop.in
               ${CMAKE_BINARY_DIR}/packaging/${UPDATER_PACKAGE_NAME}.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${UPDATER_PACKAGE_NAME}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${UPDATER_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${UPDATER_PACKAGE_NAME}.svg)
# The operator's apt repository, when the settings name one: the source entry and the repository's key,
# so that apt upgrade brings each new launcher. Absolute: apt reads them there whatever the prefix.
if(UPDATER_APT_REPOSITORY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/linux/apt.sources.in ${CMAKE_BINARY_DIR}/packaging/${UPDATER_PACKAGE_NAME}.sources @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${UPDATER_PACKAGE_NAME}.sources DESTINATION /etc/apt/sources.list.d)
  install(FILES ${UPDATER_APT_KEY} DESTINATION /usr/share/keyrings RENAME ${UPDATER_PACKAGE_NAME}-archive-keyring.gpg)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles)
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "/etc/apt/sources.list.d/${UPDATER_PACKAGE_NAME}.sources\n")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${UPDATER_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Harnwick")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${UPDATER_PRODUCT_NAME} launcher")
set(CPACK_PACKAGE_DESCRIPTION "Launcher do ${UPDATER_PRODUCT_NAME}: atualiza os arquivos do jogo e inicia o cliente.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Harnwick <launcher@velquo.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The shared libraries (WebKitGTK and the ~180 it brings) are declared by dpkg-shlibdeps from the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
