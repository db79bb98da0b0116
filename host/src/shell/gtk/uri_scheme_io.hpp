// A WebKit URI scheme request as plain data, and its answer: the one place
// that turns HttpRequest and HttpResponse into WebKit's types. Main thread.
#pragma once

#include <webkit2/webkit2.h>

#include "http.hpp"

namespace kestova::shell::gtk {

// The request's method, address and headers. Its body is left to whoever
// asks for the stream, off the main thread.
HttpRequest readSchemeRequest(WebKitURISchemeRequest* request);

// Answers `request` with `answer`: status, type, headers and body.
void answerWithResponse(WebKitURISchemeRequest* request, HttpResponse answer);

// Answers `request` with status 500 and `text` as plain text, using only
// GLib and WebKit calls, so it is safe as the last resort of a failed
// callback.
void answerWithError(WebKitURISchemeRequest* request, const char* text) noexcept;

}  // namespace kestova::shell::gtk
