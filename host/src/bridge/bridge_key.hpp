// The run's bridge key: only the injected bridge script knows it, so only
// commands it sends are accepted. Made once per run from the system's random
// source and never written anywhere.
#pragma once

#include <string>
#include <string_view>

namespace kestova::bridge {

// 256 random bits as 64 lower-case hex digits.
std::string makeBridgeKey();

// Compares in time independent of where the texts first differ.
bool sameKey(std::string_view a, std::string_view b);

}  // namespace kestova::bridge
