# The bridge library: the page bridge, the notification service and the
# injected page scripts, shared by the host build (bridge.cmake) and the
# separate fuzzing build (host/fuzz). KESTOVA_HOST_DIR is the host source
# folder. Also run as a script (cmake -P) to turn src/injected/*.js into a
# C++ source.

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
  set(generated "// Generated from host/src/injected/*.js by host/cmake/bridge_library.cmake.
#include \"injected/sources.hpp\"

#include <utility>

namespace kestova::injected {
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

}  // namespace kestova::injected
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
  ${KESTOVA_HOST_DIR}/src/injected/internals.js
  ${KESTOVA_HOST_DIR}/src/injected/core.js
  ${KESTOVA_HOST_DIR}/src/injected/path_values.js
  ${KESTOVA_HOST_DIR}/src/injected/notification.js
  ${KESTOVA_HOST_DIR}/src/injected/host.js
  ${KESTOVA_HOST_DIR}/src/injected/host_notification.js)
set(KESTOVA_PAGE_SCRIPTS_CPP "${CMAKE_BINARY_DIR}/generated/injected_scripts.cpp")
add_custom_command(
  OUTPUT "${KESTOVA_PAGE_SCRIPTS_CPP}"
  COMMAND ${CMAKE_COMMAND} "-DKESTOVA_SCRIPTS=${KESTOVA_PAGE_SCRIPTS}" "-DKESTOVA_SCRIPTS_OUT=${KESTOVA_PAGE_SCRIPTS_CPP}"
          -P "${KESTOVA_HOST_DIR}/cmake/bridge_library.cmake"
  DEPENDS ${KESTOVA_PAGE_SCRIPTS} "${KESTOVA_HOST_DIR}/cmake/bridge_library.cmake"
  COMMENT "Embedding the injected page scripts"
  VERBATIM)

add_library(kestova_bridge STATIC
  ${KESTOVA_HOST_DIR}/src/bridge/bridge.cpp
  ${KESTOVA_HOST_DIR}/src/bridge/bridge_key.cpp
  ${KESTOVA_HOST_DIR}/src/bridge/command.cpp
  ${KESTOVA_HOST_DIR}/src/bridge/document_start_scripts.cpp
  ${KESTOVA_HOST_DIR}/src/notification/notification_content.cpp
  ${KESTOVA_HOST_DIR}/src/notification/notification_options.cpp
  ${KESTOVA_HOST_DIR}/src/notification/notification_queue.cpp
  ${KESTOVA_HOST_DIR}/src/notification/notification_service.cpp
  ${KESTOVA_HOST_DIR}/src/platform/freedesktop_notifications.cpp
  "${KESTOVA_PAGE_SCRIPTS_CPP}")
target_link_libraries(kestova_bridge PUBLIC kestova_core nlohmann_json::nlohmann_json PkgConfig::KESTOVA_GIO)
target_compile_options(kestova_bridge PRIVATE -Wall -Wextra)

