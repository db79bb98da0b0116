/*
 * Decides from the text of an address alone what the window may show and which new-window links go
 * to the browser. The origin test matches a prefix and then checks the character after it; the
 * scheme test reads letters up to the first colon.
 */
#include "navigation_rules.hpp"

#include "ascii.hpp"

namespace kestova {
namespace {

using ascii::equalsNoCase;
using ascii::startsWithNoCase;

// The scheme of an absolute address as written (RFC 3986: a letter, then
// letters, digits, "+", "-" or "."), or nothing.
std::string_view schemeOf(std::string_view uri) {
  if (uri.empty() || !ascii::isLetter(uri.front())) return {};
  for (std::size_t i = 1; i < uri.size(); ++i) {
    char c = uri[i];
    if (c == ':') return uri.substr(0, i);
    if (!ascii::isLetter(c) && !ascii::isDigit(c) && c != '+' && c != '-' && c != '.') return {};
  }
  // Scheme characters with no colon after them, as in "page", give no scheme.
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
  // An address without a scheme gives an empty view, which matches neither name.
  return equalsNoCase(scheme, "http") || equalsNoCase(scheme, "https");
}

}  // namespace kestova
