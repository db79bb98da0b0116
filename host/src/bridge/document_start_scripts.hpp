// The scripts the host places at document start on every page of its
// private origin, in the order they must run: the internal bridge object,
// the core bridge with the run's key, the services' page scripts, and the
// two global scripts that build `__HOST__` and its notification part.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestova::bridge {

// `source` with every "@<name>@" replaced by `value`.
std::string fillPlaceholder(std::string_view source, std::string_view name, std::string_view value);

// `__HOST_INTERNALS__` and the core bridge holding `key`.
std::vector<std::string> bridgeScripts(std::string_view key);

// The built-in services' page scripts (the path service's values).
std::vector<std::string> builtInServiceScripts();

// `__HOST__`, then `__HOST__.notification`.
std::vector<std::string> globalScripts();

// All of them in order; `serviceScripts` are the add-on services' own.
std::vector<std::string> documentStartScripts(std::string_view key, const std::vector<std::string>& serviceScripts,
                                              bool withGlobalBridge);

}  // namespace kestova::bridge
