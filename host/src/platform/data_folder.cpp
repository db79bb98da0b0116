#include "platform/data_folder.hpp"

#include <cstdlib>

namespace kestova::platform {

namespace {

std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  // A relative value would depend on the working folder of the moment, and
  // with it the place of the user's stored data: ignore it.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::filesystem::path> profileFolder(std::string_view identifier) {
  if (auto dataHome = absoluteFromEnvironment("XDG_DATA_HOME")) return *dataHome / identifier;
  if (auto home = absoluteFromEnvironment("HOME")) return *home / ".local" / "share" / identifier;
  return std::nullopt;
}

}  // namespace kestova::platform
