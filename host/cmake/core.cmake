# The pack tool and the core library, shared by the host build and the
# separate fuzzing build (host/fuzz). KESTOVA_HOST_DIR is the host source folder.
find_package(Threads REQUIRED)
include(${KESTOVA_HOST_DIR}/cmake/dependencies.cmake)
include(${KESTOVA_HOST_DIR}/cmake/embed.cmake)

# The pack tool runs on the build machine during the build.
add_executable(pack_embedded_files ${KESTOVA_HOST_DIR}/tools/pack_embedded_files.cpp)
target_link_libraries(pack_embedded_files PRIVATE kestova::brotlienc kestova::brotlidec OpenSSL::Crypto Threads::Threads)
target_compile_options(pack_embedded_files PRIVATE -Wall -Wextra)

add_library(kestova_core STATIC
  ${KESTOVA_HOST_DIR}/src/embedded_files.cpp
  ${KESTOVA_HOST_DIR}/src/file_server.cpp
  ${KESTOVA_HOST_DIR}/src/glib/callback_guard.cpp
  ${KESTOVA_HOST_DIR}/src/http.cpp
  ${KESTOVA_HOST_DIR}/src/navigation_rules.cpp
  ${KESTOVA_HOST_DIR}/src/platform/data_folder.cpp)
target_include_directories(kestova_core PUBLIC ${KESTOVA_HOST_DIR}/src)
target_link_libraries(kestova_core PUBLIC kestova::brotlidec)
target_compile_options(kestova_core PRIVATE -Wall -Wextra)
