# The Windows suite (updater_tests.exe), run under Wine by scripts/test-windows.sh: the tests of the
# portable code, and the Windows-only tests of platform/windows/ (the WebView2 window against a test
# double of the SDK among them). Left out are the tests of Linux-only parts (the game service), those built on POSIX test helpers (signals, the
# in-process file server, fork-based child processes) and those that spell Linux paths or error texts
# (the version and Path-service tests), and those that need the Linux minisign program; the file server runs beside Wine as a Linux program instead
# (support/file_server_main.cpp).
set(_sources
  assets/asset_store.test.cpp
  bridge/dispatcher.test.cpp
  bridge/page_script.test.cpp
  bridge/request.test.cpp
  core/host_log.test.cpp
  core/pending_update.test.cpp
  core/refused_update.test.cpp
  patch/chunking.test.cpp
  support/bridge_harness.cpp)
file(GLOB _windows_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/platform/windows/*.test.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/platform/windows/window/*.test.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/support/windows/*.cpp)
add_executable(updater_tests ${_sources} ${_windows_sources})
target_include_directories(updater_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(updater_tests PRIVATE -Wno-shadow)
# GCC 12 at -O3 (Release) warns falsely that "text" + std::string(...) copies overlapping memory
# (-Wrestrict, its bug 105329), which -Werror would make an error.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(updater_tests PRIVATE -Wno-restrict)
endif()
target_link_libraries(updater_tests PRIVATE updater_core updater_window updater_signing GTest::gtest_main GTest::gmock)
# The programs the tests start lie beside the test program (bin/); their paths are found at run time,
# since the build machine's paths mean nothing to Windows.
target_compile_options(updater_tests PRIVATE -include ${CMAKE_CURRENT_SOURCE_DIR}/support/windows/programs.h)
target_compile_definitions(updater_tests PRIVATE
  UPDATER_BRIDGE_EXE=updater::test::program_beside_tests\(\"$<TARGET_FILE_NAME:updater-bridge>\"\)
  UPDATER_STAND_IN_EXE=updater::test::program_beside_tests\(\"$<TARGET_FILE_NAME:stand-in-client>\"\)
  UPDATER_SERVICE_EXE=updater::test::program_beside_tests\(\"$<TARGET_FILE_NAME:updater-service>\"\)
  UPDATER_RELEASE_TOOL_EXE=updater::test::program_beside_tests\(\"$<TARGET_FILE_NAME:updater-release>\"\))
add_dependencies(updater_tests updater-bridge stand-in-client updater-service updater-release manifest-builder)
