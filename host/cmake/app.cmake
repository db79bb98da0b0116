# The desktop program: settings, the GTK window shell, the entry, its
# resources and tests. Included from the top-level CMakeLists.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KESTOVA_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 libsoup-3.0)
find_package(PNG REQUIRED)

option(KESTOVA_DEV_SERVER "Load the page from the development server (http://localhost:5180) instead of the embedded files" OFF)

set(KESTOVA_RESOURCES "${CMAKE_CURRENT_SOURCE_DIR}/resources")

# The window icon: the icon group's 32 x 32 image, decoded here so the
# program decodes nothing at run time.
add_executable(png_to_rgba resources/tools/png_to_rgba.cpp)
target_link_libraries(png_to_rgba PRIVATE PNG::PNG)
set(KESTOVA_WINDOW_ICON_CPP "${CMAKE_CURRENT_BINARY_DIR}/generated/window_icon.cpp")
add_custom_command(
  OUTPUT "${KESTOVA_WINDOW_ICON_CPP}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
  COMMAND png_to_rgba "${KESTOVA_RESOURCES}/icons/icon-32.png" "${KESTOVA_WINDOW_ICON_CPP}" 32 32
  DEPENDS png_to_rgba "${KESTOVA_RESOURCES}/icons/icon-32.png"
  COMMENT "Decoding the 32 x 32 window icon"
  VERBATIM)

# The decoded icon belongs to this one target: a generated file listed in
# two targets is made twice by a parallel build, and one may read it half
# written.
add_library(kestova_window_icon STATIC "${KESTOVA_WINDOW_ICON_CPP}")
target_link_libraries(kestova_window_icon PUBLIC kestova_core)

# The settings, once as built and once with a version text that does not
# parse: the test-only program below drives the real failure path with it.
foreach(variant IN ITEMS kestova_settings kestova_settings_broken)
  add_library(${variant} STATIC src/settings.cpp)
  target_link_libraries(${variant} PUBLIC kestova_core kestova_window_icon)
  target_compile_options(${variant} PRIVATE -Wall -Wextra)
endforeach()
target_compile_definitions(kestova_settings_broken PRIVATE KESTOVA_BROKEN_SETTINGS)

add_library(kestova_shell STATIC
  src/shell/host.cpp
  src/shell/gtk/uri_scheme_io.cpp
  src/shell/gtk/worker_pool.cpp
  src/shell/gtk/web_view.cpp
  src/shell/gtk/host_window.cpp
  src/shell/gtk/application.cpp
  src/shell/gtk/gtk_host.cpp)
target_link_libraries(kestova_shell PUBLIC kestova_core PkgConfig::KESTOVA_WEBKIT)
target_compile_options(kestova_shell PRIVATE -Wall -Wextra)
if(KESTOVA_DEV_SERVER)
  target_compile_definitions(kestova_shell PRIVATE KESTOVA_DEV_SERVER)
endif()

add_executable(kestova src/main.cpp)
target_link_libraries(kestova PRIVATE kestova_settings kestova_shell kestova_embedded Threads::Threads)
target_compile_options(kestova PRIVATE -Wall -Wextra)

if(GTest_FOUND)
  add_subdirectory(tests/app)
endif()
