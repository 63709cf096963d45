# Libraries of the Windows build that do not come from pkg-config under the cross prefix:
# nlohmann-json from Debian's headers (header-only, copied so the build machine's /usr/include stays out
# of the include path) and GoogleTest built from Debian's sources in /usr/src/googletest.
set(_json_include ${CMAKE_BINARY_DIR}/deps/include)
file(COPY /usr/include/nlohmann DESTINATION ${_json_include})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_json_include})

# libsodium is linked statically.
add_compile_definitions(SODIUM_STATIC)

if(UPDATER_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # GoogleTest names its targets GTest::gtest, GTest::gtest_main and so on itself.
  foreach(_t gtest gtest_main gmock gmock_main)
    target_compile_options(${_t} PRIVATE -w)
  endforeach()
endif()

# Every Windows program lands in one folder, as they are installed side by side; the tests find the
# programs they start beside themselves.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
