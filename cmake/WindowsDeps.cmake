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

# The icon and version resource of updater.exe.
enable_language(RC)

# The WebView2 SDK restored from NuGet by scripts/build-windows.sh: its headers, and the x64 loader that
# ships beside updater.exe with its licence. The loader is loaded at run time (LoadLibraryW), so nothing
# links against it.
set(UPDATER_WEBVIEW2_SDK "" CACHE PATH "The restored Microsoft.Web.WebView2 package folder")
if(NOT EXISTS "${UPDATER_WEBVIEW2_SDK}/build/native/include/WebView2.h")
  message(FATAL_ERROR "UPDATER_WEBVIEW2_SDK: no WebView2 SDK at '${UPDATER_WEBVIEW2_SDK}' (scripts/build-windows.sh restores it)")
endif()
set(UPDATER_WEBVIEW2_LOADER ${UPDATER_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll)
set(UPDATER_WEBVIEW2_LICENSE ${UPDATER_WEBVIEW2_SDK}/LICENSE.txt)
# The runtime version the SDK's headers were made for, which the environment options must report.
file(STRINGS ${UPDATER_WEBVIEW2_SDK}/build/native/include/WebView2EnvironmentOptions.h _wv2_target
     REGEX "define CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
string(REGEX MATCH "\"[0-9.]+\"" _wv2_target "${_wv2_target}")
# WebView2.h includes <EventToken.h>; Debian's mingw-w64 has only the lower-case name.
set(_wv2_shim ${CMAKE_BINARY_DIR}/deps/webview2-shim)
file(WRITE ${_wv2_shim}/EventToken.h "#pragma once\n#include <eventtoken.h>\n")
add_library(updater_webview2 INTERFACE)
target_include_directories(updater_webview2 SYSTEM INTERFACE ${UPDATER_WEBVIEW2_SDK}/build/native/include ${_wv2_shim})
target_compile_definitions(updater_webview2 INTERFACE UPDATER_WEBVIEW2_TARGET_VERSION=L${_wv2_target}
                           _WIN32_WINNT=0x0A00 WINVER=0x0A00)
target_compile_options(updater_webview2 INTERFACE -Wno-unknown-pragmas)
target_link_libraries(updater_webview2 INTERFACE ole32 oleaut32 shlwapi uuid user32 shell32)

# The programs that ship leave their debug data in a file beside them ("updater.exe.debug"), kept for
# reading crash reports and linked by name (.gnu_debuglink), so that gdb finds it; Debug builds keep it
# inside.
find_program(UPDATER_OBJCOPY NAMES ${CMAKE_OBJCOPY} x86_64-w64-mingw32-objcopy REQUIRED)
function(updater_split_debug_data target)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${UPDATER_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${UPDATER_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
