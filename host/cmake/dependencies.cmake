# Imported targets for the libraries the core and the pack tool need.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KESTOVA_BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(KESTOVA_BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
if(NOT TARGET kestova::brotlidec)
  add_library(kestova::brotlidec ALIAS PkgConfig::KESTOVA_BROTLIDEC)
  add_library(kestova::brotlienc ALIAS PkgConfig::KESTOVA_BROTLIENC)
endif()
# Alias under the plain name, so `target_link_libraries(x brotlidec)` works too.
if(NOT TARGET brotlidec)
  add_library(brotlidec ALIAS PkgConfig::KESTOVA_BROTLIDEC)
endif()
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
