# The Windows installer (packaging/windows/installer.nsi): `cmake --build build-windows --target installer`
# writes velquo-launcher-setup-{VERSION}.exe into the build folder. Its version is the launcher's.
find_program(MAKENSIS makensis)
if(NOT MAKENSIS)
  message(STATUS "makensis not found: no installer target (scripts/setup.sh --windows installs NSIS)")
  return()
endif()
set(UPDATER_INSTALLER ${CMAKE_BINARY_DIR}/velquo-launcher-setup-${PROJECT_VERSION}.exe)
# The launcher's data folder under %LOCALAPPDATA% is named by its identifier (config::kIdentifier), which
# the uninstaller's purge removes too.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/core/config.h _identifier REGEX "kIdentifier = \"[^\"]+\"")
string(REGEX MATCH "\"[^\"]+\"" _identifier "${_identifier}")
string(REPLACE "\"" "" _identifier "${_identifier}")
if(_identifier)
  set(_data_folder -DDATA_FOLDER=${_identifier})
else()
  message(WARNING "config::kIdentifier not found in src/core/config.h: the installer names the data folder itself")
endif()
add_custom_command(OUTPUT ${UPDATER_INSTALLER}
  COMMAND ${MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} ${_data_folder} -DBIN=$<TARGET_FILE_DIR:updater>
          -DCMAKE_SOURCE=${CMAKE_SOURCE_DIR} -DOUTFILE=${UPDATER_INSTALLER} ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi
  DEPENDS updater updater-service ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi ${CMAKE_SOURCE_DIR}/src/core/config.h
          ${CMAKE_SOURCE_DIR}/packaging/windows/velquo-launcher.ico
  COMMENT "Making the installer velquo-launcher-setup-${PROJECT_VERSION}.exe"
  VERBATIM)
add_custom_target(installer DEPENDS ${UPDATER_INSTALLER})
