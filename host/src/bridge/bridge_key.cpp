/*
 * Makes the run's key from 32 bytes of getrandom, each byte written as two lower-case hex digits
 * (0x3c gives "3c"), and compares keys. The loop retries on EINTR and keeps asking until all 32
 * bytes are filled; any other failure throws.
 */
#include "bridge/bridge_key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace kestova::bridge {

std::string makeBridgeKey() {
  std::array<std::uint8_t, 32> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Without randomness there is no key worth having.
      throw std::runtime_error("the system's random source is not available");
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  key.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    key.push_back(kDigits[byte >> 4]);
    key.push_back(kDigits[byte & 0xF]);
  }
  return key;
}

bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Keys of different lengths fail at once. Otherwise the XOR of every byte pair is gathered with
  // no early exit.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace kestova::bridge
