# The settings whose values are ours. Their defaults point at the reference game service on loopback,
# so a plain build talks to the demo started by scripts/demo.sh.
set(UPDATER_SERVICE_ORIGIN "http://127.0.0.1:8787" CACHE STRING "Origin of the reference game service")
set(UPDATER_API_BASE "${UPDATER_SERVICE_ORIGIN}" CACHE STRING "API base address of the game service")
set(UPDATER_RELEASE_BASE "${UPDATER_SERVICE_ORIGIN}" CACHE STRING "Release file server (serves /releases/updater.exe)")
set(UPDATER_FILE_HOSTS "${UPDATER_SERVICE_ORIGIN}" CACHE STRING "Semicolon list of game file host origins")
set(UPDATER_PANEL_HOST "painel.velquo.local" CACHE STRING "Panel host name sent at sign-in (x-frontend-host)")
set(UPDATER_AVATAR_URL "${UPDATER_SERVICE_ORIGIN}/avatar" CACHE STRING "Avatar image service address")
set(UPDATER_UPDATE_PUBKEY "" CACHE STRING "Launcher-update public key (minisign public key file text, Base64 of both lines)")
# Development and test builds may take the settings above from the environment (UPDATER_API_BASE and so on);
# release builds never do.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(_env_default OFF)
else()
  set(_env_default ON)
endif()
option(UPDATER_SETTINGS_FROM_ENV "Let environment variables override the settings" ${_env_default})
