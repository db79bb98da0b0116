# The page bridge, the notification service and the injected page scripts.
# Included at the end of the top-level CMakeLists; also run as a script
# (cmake -P) to turn src/scripts/*.js into a C++ source.

if(KESTOVA_SCRIPTS_OUT)
  # Script mode: KESTOVA_SCRIPTS (a list of .js files) -> KESTOVA_SCRIPTS_OUT.
  set(delimiter "kestova_js")
  set(entries "")
  foreach(file IN LISTS KESTOVA_SCRIPTS)
    file(READ "${file}" text)
    string(FIND "${text}" ")${delimiter}\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "${file} holds the text that ends the embedded string")
    endif()
    get_filename_component(name "${file}" NAME)
    string(APPEND entries "    {\"${name}\", R\"${delimiter}(${text})${delimiter}\"},\n")
  endforeach()
  set(generated "// Generated from host/src/scripts/*.js by host/cmake/bridge.cmake.
#include \"scripts/page_scripts.hpp\"

#include <utility>

namespace kestova::scripts {
namespace {
constexpr std::pair<std::string_view, std::string_view> kScripts[] = {
${entries}};
}  // namespace

std::string_view source(std::string_view fileName) {
  for (const auto& [name, text] : kScripts) {
    if (name == fileName) return text;
  }
  return {};
}

}  // namespace kestova::scripts
")
  # Rewritten only when it changes, so an unchanged script recompiles nothing.
  set(existing "")
  if(EXISTS "${KESTOVA_SCRIPTS_OUT}")
    file(READ "${KESTOVA_SCRIPTS_OUT}" existing)
  endif()
  if(NOT existing STREQUAL generated)
    file(WRITE "${KESTOVA_SCRIPTS_OUT}" "${generated}")
  endif()
  return()
endif()

find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(KESTOVA_GIO REQUIRED IMPORTED_TARGET gio-2.0)

set(KESTOVA_PAGE_SCRIPTS
  ${KESTOVA_HOST_DIR}/src/scripts/internals.js
  ${KESTOVA_HOST_DIR}/src/scripts/core.js
  ${KESTOVA_HOST_DIR}/src/scripts/path_values.js
  ${KESTOVA_HOST_DIR}/src/scripts/notification.js
  ${KESTOVA_HOST_DIR}/src/scripts/host.js
  ${KESTOVA_HOST_DIR}/src/scripts/host_notification.js)
set(KESTOVA_PAGE_SCRIPTS_CPP "${CMAKE_BINARY_DIR}/generated/page_scripts.cpp")
add_custom_command(
  OUTPUT "${KESTOVA_PAGE_SCRIPTS_CPP}"
  COMMAND ${CMAKE_COMMAND} "-DKESTOVA_SCRIPTS=${KESTOVA_PAGE_SCRIPTS}" "-DKESTOVA_SCRIPTS_OUT=${KESTOVA_PAGE_SCRIPTS_CPP}"
          -P "${KESTOVA_HOST_DIR}/cmake/bridge.cmake"
  DEPENDS ${KESTOVA_PAGE_SCRIPTS} "${KESTOVA_HOST_DIR}/cmake/bridge.cmake"
  COMMENT "Embedding the injected page scripts"
  VERBATIM)

add_library(kestova_bridge STATIC
  ${KESTOVA_HOST_DIR}/src/bridge/bridge.cpp
  ${KESTOVA_HOST_DIR}/src/bridge/bridge_key.cpp
  ${KESTOVA_HOST_DIR}/src/bridge/command.cpp
  ${KESTOVA_HOST_DIR}/src/bridge/page_scripts.cpp
  ${KESTOVA_HOST_DIR}/src/notification/desktop_notification.cpp
  ${KESTOVA_HOST_DIR}/src/notification/notification_options.cpp
  ${KESTOVA_HOST_DIR}/src/notification/notification_service.cpp
  ${KESTOVA_HOST_DIR}/src/platform/desktop_notifications.cpp
  "${KESTOVA_PAGE_SCRIPTS_CPP}")
target_link_libraries(kestova_bridge PUBLIC kestova_core nlohmann_json::nlohmann_json PkgConfig::KESTOVA_GIO)
target_compile_options(kestova_bridge PRIVATE -Wall -Wextra)

if(TARGET kestova_shell)
  target_sources(kestova_shell PRIVATE
    ${KESTOVA_HOST_DIR}/src/shell/bridge_connection.cpp
    ${KESTOVA_HOST_DIR}/src/shell/gtk/background_pool.cpp)
  target_link_libraries(kestova_shell PUBLIC kestova_bridge)
endif()

if(GTest_FOUND)
  include(GoogleTest)
  add_executable(kestova_bridge_tests
    ${KESTOVA_HOST_DIR}/tests/core/bridge_test.cpp
    ${KESTOVA_HOST_DIR}/tests/core/notification_test.cpp)
  target_link_libraries(kestova_bridge_tests PRIVATE kestova_bridge GTest::gtest_main)
  target_compile_options(kestova_bridge_tests PRIVATE -Wall -Wextra)
  gtest_discover_tests(kestova_bridge_tests)

  # The real D-Bus call, against a fake notification service on a private
  # session bus.
  add_executable(kestova_notification_bus_tests ${KESTOVA_HOST_DIR}/tests/core/notification_bus_test.cpp)
  target_link_libraries(kestova_notification_bus_tests PRIVATE kestova_bridge GTest::gtest_main)
  target_compile_options(kestova_notification_bus_tests PRIVATE -Wall -Wextra)
  add_test(NAME notification.session_bus
           COMMAND dbus-run-session -- $<TARGET_FILE:kestova_notification_bus_tests>)
endif()

# The injected page scripts on their own, in a bare script context.
find_program(KESTOVA_NODE node)
if(KESTOVA_NODE)
  add_test(NAME scripts.page_scripts
           COMMAND "${KESTOVA_NODE}" --test "${KESTOVA_HOST_DIR}/tests/scripts/page_scripts.test.mjs")
else()
  message(WARNING "node not found: the injected page scripts are not tested on their own")
endif()

# The bridge in the real window: a virtual display, a private session bus
# and a fake notification service.
if(GTest_FOUND AND TARGET kestova_shell AND TARGET kestova_settings)
  add_executable(bridge_window_test ${KESTOVA_HOST_DIR}/tests/app/bridge_window_test.cpp)
  target_include_directories(bridge_window_test PRIVATE ${KESTOVA_HOST_DIR}/tests/core)
  target_link_libraries(bridge_window_test PRIVATE kestova_settings kestova_shell kestova_embedded GTest::gtest)
  target_compile_options(bridge_window_test PRIVATE -Wall -Wextra)
  add_test(NAME app.bridge
           COMMAND ${KESTOVA_HOST_DIR}/tests/app/with-display.sh dbus-run-session -- $<TARGET_FILE:bridge_window_test>)
endif()
