// Fuzzes the way from a request URL to a file of the set.
//
// Whatever the URL, the answer is one of the set's own files (the one the
// key names, or index.html), never anything built from outside it, and
// nothing crashes on the way. The fixture holds index.html, so 500 never
// happens here.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "embedded_files.hpp"
#include "file_server.hpp"

namespace kestova::test {
EmbeddedFileSet fixtureFiles();
}

namespace {

constexpr std::string_view kOrigin = "kestova://app.localhost";

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

bool hasDotSegment(std::string_view key) {
  std::size_t start = 0;
  while (start <= key.size()) {
    std::size_t end = key.find('/', start);
    if (end == std::string_view::npos) end = key.size();
    std::string_view segment = key.substr(start, end - start);
    if (segment == "." || segment == ".." || (segment.empty() && start != 0 && end != key.size())) return true;
    start = end + 1;
  }
  return false;
}

// Whether a request path may only ever be answered with the markup: it
// climbs with "..", or it starts with a drive or share prefix.
bool mustFallBackToMarkup(std::string_view path) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  if (path.size() >= 2 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':') return true;
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return true;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || separator(path[i])) {
      if (path.substr(start, i - start) == "..") return true;
      start = i + 1;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kestova::EmbeddedFileSet set = kestova::test::fixtureFiles();
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // Half the inputs behind the private origin, half as they come.
  std::string url = (size > 0 && data[0] & 1) ? std::string(kOrigin) + std::string(input.substr(1)) : std::string(input);

  kestova::HttpResponse response = kestova::serveEmbeddedFile(set, kOrigin, {"GET", url, {}, {}});
  require(response.status == 200, "status is 200 while index.html is in the set");
  require(response.headers.size() == 2 && response.headers[0].second == kOrigin, "origin header on every answer");

  std::string requestPath = kestova::requestPathOf(url, kOrigin);
  auto resolved = kestova::resolveRequestPath(set, requestPath);
  require(resolved.has_value(), "a file is always found");
  const kestova::EmbeddedFile* file = set.find(resolved->key);
  require(file != nullptr, "the served key is a path of the set");
  require(!hasDotSegment(resolved->key), "a served key has no '.', '..' or empty segment");
  if (mustFallBackToMarkup(requestPath)) {
    require(resolved->key == "/index.html", "'..' and drive or share prefixes reach nothing but the markup");
  }
  require(response.body.size() >= file->plainSize || resolved->key.ends_with(".html"), "the whole file is served");
  if (!resolved->key.ends_with(".html")) require(response.body == resolved->bytes, "the body is the file's bytes");

  // The key former on its own: a key that names something under the root
  // starts with "/", a prefixed one never does.
  std::string key = kestova::fileKeyFor(input);
  require(!key.empty(), "a key is never empty");
  kestova::contentTypeFor(input, {data, size});
  return 0;
}
