/*
 * Builds a BridgeCommand from either channel. Neither builder rejects anything: each fills only
 * the fields it can read and leaves every check to the bridge.
 */
#include "bridge/command.hpp"

#include <nlohmann/json.hpp>

namespace kestova::bridge {

BridgeCommand commandFromRequest(const HttpRequest& request, bool bodyTooLong) {
  BridgeCommand command;
  std::string_view url = request.url;
  // The name is the percent-decoded path after the bridge origin and its slash, up to any ? or #.
  // A URL of another origin, or one with no slash after the origin, leaves the name empty.
  if (url.substr(0, kBridgeOrigin.size()) == kBridgeOrigin && url.size() > kBridgeOrigin.size() &&
      url[kBridgeOrigin.size()] == '/') {
    std::string_view path = url.substr(kBridgeOrigin.size() + 1);
    path = path.substr(0, path.find_first_of("?#"));
    command.name = percentDecode(path);
  }
  if (auto key = headerValue(request, kKeyHeader)) command.key = std::string(*key);
  // When the reader saw more, or the body taken exceeds kMaxArgumentBytes, the body is dropped
  // entirely rather than cut.
  command.argsTooLong = bodyTooLong || request.body.size() > kMaxArgumentBytes;
  if (!command.argsTooLong) command.argsJson.assign(request.body.begin(), request.body.end());
  return command;
}

BridgeCommand commandFromMessage(std::string_view json) {
  BridgeCommand command;
  nlohmann::json message = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  // The bridge script posts the message as JSON text, which arrives as a
  // JSON string holding it.
  if (message.is_string()) {
    // At most one level of string wrapping is undone. Text that is not JSON, or not an object
    // after that, gives an empty command.
    message = nlohmann::json::parse(message.get_ref<const std::string&>(), nullptr, /*allow_exceptions=*/false);
  }
  if (!message.is_object()) return command;
  auto text = [&](const char* field) -> const std::string* {
    auto it = message.find(field);
    return it != message.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  // Fields that are absent or are not strings stay unset.
  if (const std::string* key = text("key")) command.key = *key;
  if (const std::string* name = text("cmd")) command.name = *name;
  if (const std::string* args = text("args")) {
    if (args->size() > kMaxArgumentBytes) {
      command.argsTooLong = true;
    } else {
      command.argsJson = *args;
    }
  }
  return command;
}

}  // namespace kestova::bridge
