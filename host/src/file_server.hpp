// The handler of the page's private origin: a pure function from one request
// of the web view to one answer, served from the embedded file set alone.
//
// It keeps no state and writes nothing anywhere, so the scheme handler may
// call it from any worker thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "embedded_files.hpp"
#include "http.hpp"

namespace kestova {

// Answers one request. Method, headers and body are not looked at: every
// request for a path gets the same whole file. A path that names no file
// falls back to "index.html"; only when that is missing too is the answer
// 500 "asset not found: <request path>".
HttpResponse serveEmbeddedFile(const EmbeddedFileSet& files, std::string_view privateOrigin,
                               const HttpRequest& request);

// Content type for an answer: ".svg" by name, then the bytes' signature,
// then the name ending; anything unknown is "text/html".
std::string contentTypeFor(std::string_view requestPath, std::span<const std::uint8_t> bytes);

// The steps of serveEmbeddedFile, open to tests and the fuzzer.

// URL -> request path: query and fragment cut, the origin removed, one
// trailing "/" dropped, percent-decoded, invalid UTF-8 replaced by U+FFFD,
// leading "/" removed; the root is "index.html".
std::string requestPathOf(std::string_view url, std::string_view privateOrigin);

// Candidate path -> file key. "/" and "\" both separate segments; empty and
// "." segments are dropped, ".." stays (so it can never climb out of the
// set); a drive ("C:") or share ("\\server\share") prefix is kept in front
// instead of the leading "/", so such a key matches no file.
std::string fileKeyFor(std::string_view candidatePath);

struct ResolvedFile {
  std::string key;
  std::vector<std::uint8_t> bytes;
};

// The first of the four candidates of a request path that the set holds.
std::optional<ResolvedFile> resolveRequestPath(const EmbeddedFileSet& files, std::string_view requestPath);

}  // namespace kestova
