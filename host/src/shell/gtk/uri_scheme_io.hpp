// A WebKit URI scheme request as plain data, and its answer: the one place
// that turns HttpRequest and HttpResponse into WebKit's types. Main thread,
// but for readRequestBody.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "http.hpp"

namespace kestova::shell::gtk {

// The request's method, address and headers. Its body is left to whoever
// asks for the stream, off the main thread.
HttpRequest readSchemeRequest(WebKitURISchemeRequest* request);

// How reading a request's body ended.
enum class BodyRead {
  Complete,  // all of it is in the body
  TooLong,   // it goes on past the limit; the rest is not read
  Failed,    // a read failed
};

// Reads `stream` to its end into `body`, up to `limit` bytes. Unless it is
// all there, `body` is left empty: a body cut short is never taken for the
// whole one. Waits for the stream: on a worker, never the main thread.
BodyRead readRequestBody(GInputStream* stream, std::size_t limit, std::vector<std::uint8_t>& body);

// Answers `request` with `answer`: status, type, headers and body.
void answerWithResponse(WebKitURISchemeRequest* request, HttpResponse answer);

// Answers `request` with status 500 and `text` as plain text, using only
// GLib and WebKit calls, so it is safe as the last resort of a failed
// callback.
void answerWithError(WebKitURISchemeRequest* request, const char* text) noexcept;

}  // namespace kestova::shell::gtk
