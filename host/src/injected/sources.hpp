// The scripts the host injects into its pages (the .js files beside this
// header), compiled in by the build.
#pragma once

#include <string_view>

namespace kestova::injected {

// The source of one of the files by name ("core.js"); empty when there is
// no such file.
std::string_view source(std::string_view fileName);

}  // namespace kestova::injected
