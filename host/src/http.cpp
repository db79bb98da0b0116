/*
 * Looks up request headers by name and undoes percent-encoding, each in one pass over the text.
 */
#include "http.hpp"

#include "ascii.hpp"

namespace kestova {

std::optional<std::string_view> headerValue(const HttpRequest& request, std::string_view name) {
  std::optional<std::string_view> found;
  for (const auto& [key, value] : request.headers) {
    // There is no break, so a later match overwrites an earlier one and the last header of that
    // name wins.
    if (ascii::equalsNoCase(key, name)) found = value;
  }
  return found;
}

std::string percentDecode(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The check i + 2 < size keeps both digits inside the text: "%41" becomes the byte 65 (4 * 16
    // + 1), while "%4" at the end or "%zz" is copied byte by byte.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = ascii::hexValue(text[i + 1]);
      const int low = ascii::hexValue(text[i + 2]);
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

}  // namespace kestova
