# The Windows installer (packaging/windows/installer.nsi): `cmake --build build-windows --target installer`
# writes velquo-launcher-setup-{VERSION}.exe into the build folder. Its version is the launcher's.
find_program(MAKENSIS makensis)
if(NOT MAKENSIS)
  message(STATUS "makensis not found: no installer target (scripts/setup.sh --windows installs NSIS)")
  return()
endif()
set(UPDATER_INSTALLER ${CMAKE_BINARY_DIR}/velquo-launcher-setup-${PROJECT_VERSION}.exe)
add_custom_command(OUTPUT ${UPDATER_INSTALLER}
  COMMAND ${MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DBIN=$<TARGET_FILE_DIR:updater>
          -DCMAKE_SOURCE=${CMAKE_SOURCE_DIR} -DDATA_FOLDER=${UPDATER_APP_ID} -DOUTFILE=${UPDATER_INSTALLER} ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi
  DEPENDS updater updater-service ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi
          ${CMAKE_SOURCE_DIR}/packaging/windows/velquo-launcher.ico
  COMMENT "Making the installer velquo-launcher-setup-${PROJECT_VERSION}.exe"
  VERBATIM)
add_custom_target(installer DEPENDS ${UPDATER_INSTALLER})
