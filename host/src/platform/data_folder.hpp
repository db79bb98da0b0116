// Where the web view keeps its profile (local storage, cache, cookies).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestova::platform {

// $XDG_DATA_HOME (when absolute) or else $HOME/.local/share (when $HOME is
// absolute), joined with `identifier`; nothing when neither can be
// determined, and the web view then keeps its own default.
std::optional<std::filesystem::path> profileFolder(std::string_view identifier);

// Makes `folder` ready for the user's data before anything is stored there:
// creates it and its missing parents, private to the user (mode 0700), takes
// group and other access away from an existing `folder`, and writes and
// removes a file in it. Nothing when the folder can be used; otherwise a
// message naming the folder and the system's reason.
std::optional<std::string> prepareDataFolder(const std::filesystem::path& folder);

}  // namespace kestova::platform
