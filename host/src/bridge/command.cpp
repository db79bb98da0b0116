#include "bridge/command.hpp"

#include <nlohmann/json.hpp>

#include <strings.h>

namespace kestova::bridge {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool sameHeaderName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hexValue(text[i + 1]);
      int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

BridgeCommand commandFromRequest(const HttpRequest& request, bool bodyTooLong) {
  BridgeCommand command;
  std::string_view url = request.url;
  if (url.substr(0, kBridgeOrigin.size()) == kBridgeOrigin && url.size() > kBridgeOrigin.size() &&
      url[kBridgeOrigin.size()] == '/') {
    std::string_view path = url.substr(kBridgeOrigin.size() + 1);
    path = path.substr(0, path.find_first_of("?#"));
    command.name = percentDecode(path);
  }
  for (const auto& [name, value] : request.headers) {
    if (sameHeaderName(name, kKeyHeader)) command.key = value;
  }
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
    message = nlohmann::json::parse(message.get_ref<const std::string&>(), nullptr, /*allow_exceptions=*/false);
  }
  if (!message.is_object()) return command;
  auto text = [&](const char* field) -> const std::string* {
    auto it = message.find(field);
    return it != message.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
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
