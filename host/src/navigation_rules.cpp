#include "navigation_rules.hpp"

namespace kestova {
namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The scheme of an absolute address as written (RFC 3986: a letter, then
// letters, digits, "+", "-" or "."), or nothing.
std::string_view schemeOf(std::string_view uri) {
  if (uri.empty() || !isAsciiLetter(uri.front())) return {};
  for (std::size_t i = 1; i < uri.size(); ++i) {
    char c = uri[i];
    if (c == ':') return uri.substr(0, i);
    if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

}  // namespace

bool isUnderOrigin(std::string_view uri, std::string_view origin) {
  if (origin.empty() || !startsWithNoCase(uri, origin)) return false;
  std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool mainFrameMayShow(std::string_view uri, std::string_view origin) {
  if (isUnderOrigin(uri, origin)) return true;
  constexpr std::string_view kBlob = "blob:";
  return startsWithNoCase(uri, kBlob) && isUnderOrigin(uri.substr(kBlob.size()), origin);
}

bool newWindowOpensInBrowser(std::string_view uri) {
  std::string_view scheme = schemeOf(uri);
  return equalsNoCase(scheme, "http") || equalsNoCase(scheme, "https");
}

}  // namespace kestova
