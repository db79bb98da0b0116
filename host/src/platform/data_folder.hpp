// Where the web view keeps its profile (local storage, cache, cookies).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kestova::platform {

// $XDG_DATA_HOME (when absolute) or else $HOME/.local/share (when $HOME is
// absolute), joined with `identifier`; nothing when neither can be
// determined, and the web view then keeps its own default.
std::optional<std::filesystem::path> profileFolder(std::string_view identifier);

}  // namespace kestova::platform
