// One bridge command as it reaches the host, and the two ways it travels:
// a POST to the bridge origin, or a message posted through the web view's
// message channel when such requests are blocked.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "http.hpp"

namespace kestova::bridge {

// The bridge's own origin, distinct from the page's. Fixed: the injected
// script names it too.
inline constexpr std::string_view kBridgeScheme = "kestova-ipc";
inline constexpr std::string_view kBridgeOrigin = "kestova-ipc://ipc.localhost";
inline constexpr std::string_view kKeyHeader = "Kestova-Bridge-Key";
inline constexpr std::string_view kMessageChannel = "kestovaBridge";

// A command's arguments never need more; a notification is a few hundred
// bytes. Readers stop here so a huge body costs neither time nor memory.
inline constexpr std::size_t kMaxArgumentBytes = std::size_t{1} << 20;

// Nor does any argument nest deeper. Reading a value copies it, and the copy
// takes stack in proportion to the depth: a megabyte of brackets would
// take more than a thread has.
inline constexpr std::size_t kMaxArgumentDepth = 64;

struct BridgeCommand {
  std::string name;
  std::string argsJson;       // the arguments object as JSON text; empty means none
  bool argsTooLong = false;   // more than kMaxArgumentBytes came; argsJson holds nothing then
  std::optional<std::string> key;
};

// POST <bridge origin>/<percent-encoded command name>, the key in the
// kKeyHeader header, the arguments object as the body. `body` is what the
// reader took, at most kMaxArgumentBytes; `bodyTooLong` says more was there.
// Anything malformed yields a command without key or with an odd name: the
// checks decide what becomes of it.
BridgeCommand commandFromRequest(const HttpRequest& request, bool bodyTooLong);

// A posted message: the JSON text of {"cmd": name, "args": arguments as
// JSON text, "key": key}, or of a JSON string holding that text.
BridgeCommand commandFromMessage(std::string_view json);

}  // namespace kestova::bridge
