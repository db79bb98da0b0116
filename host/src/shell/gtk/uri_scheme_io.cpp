/*
 * Turns WebKit URI scheme requests into the host's plain HttpRequest data and HttpResponse answers
 * back into WebKit responses. readSchemeRequest copies method, address and headers but leaves the
 * body alone; readRequestBody drains a body stream separately, up to a limit. answerWithResponse
 * and answerWithError each finish a request, the latter with a fixed 500 plain-text reply, handing
 * their bytes to GLib objects that free them when the stream is done.
 */
#include "shell/gtk/uri_scheme_io.hpp"

#include <libsoup/soup.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ascii.hpp"
#include "glib/callback_guard.hpp"
#include "glib/gobject_ptr.hpp"

namespace kestova::shell::gtk {

HttpRequest readSchemeRequest(WebKitURISchemeRequest* request) {
  HttpRequest http;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A request that reports no method is taken as GET.
  http.method = method ? method : "GET";
  http.url = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        +[](const char* name, const char* value, gpointer out) noexcept {
          glib::guarded("reading a request header",
                        [&] { static_cast<HttpRequest*>(out)->headers.emplace_back(name, value); });
        },
        &http);
  }
  return http;
}

BodyRead readRequestBody(GInputStream* stream, std::size_t limit, std::vector<std::uint8_t>& body) {
  // Clears and releases capacity, so a partial body never lingers in the caller's vector.
  auto emptied = [&](BodyRead outcome) {
    body.clear();
    body.shrink_to_fit();
    return outcome;
  };
  std::uint8_t chunk[16384];
  for (;;) {
    g_autoptr(GError) error = nullptr;
    gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, &error);
    if (n < 0) return emptied(BodyRead::Failed);
    if (n == 0) return BodyRead::Complete;
    // Checked before appending: with a limit of 20000, the second full 16384-byte chunk gives
    // 32768 > 20000, so TooLong is returned and the rest of the stream stays unread.
    if (body.size() + static_cast<std::size_t>(n) > limit) return emptied(BodyRead::TooLong);
    body.insert(body.end(), chunk, chunk + n);
  }
}

void answerWithResponse(WebKitURISchemeRequest* request, HttpResponse answer) {
  auto body = glib::boxUserData<std::vector<std::uint8_t>>(std::move(answer.body));
  // Size and data pointer are taken before the call, because body.release() in the same argument
  // list may be evaluated first.
  const std::size_t size = body.get()->size();
  const std::uint8_t* bytesStart = body.get()->data();
  g_autoptr(GBytes) bytes =
      g_bytes_new_with_free_func(bytesStart, size, &decltype(body)::destroy, body.release());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  if (!answer.contentType.empty()) {
    webkit_uri_scheme_response_set_content_type(response, answer.contentType.c_str());
  }
  g_autoptr(SoupMessageHeaders) headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  bool hasContentType = false;
  for (const auto& [name, value] : answer.headers) {
    hasContentType = hasContentType || ascii::equalsNoCase(name, "Content-Type");
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // Once headers are set the page sees only these, so the type goes in too.
  if (!hasContentType && !answer.contentType.empty()) {
    soup_message_headers_append(headers, "Content-Type", answer.contentType.c_str());
  }
  // The headers pass to the response, so the pointer is stolen to keep g_autoptr from freeing them
  // too.
  webkit_uri_scheme_response_set_http_headers(response, static_cast<SoupMessageHeaders*>(g_steal_pointer(&headers)));
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void answerWithError(WebKitURISchemeRequest* request, const char* text) noexcept {
  const gsize length = std::strlen(text);
  // The copy is freed with g_free by the stream, so `text` need not outlive the call.
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_data(g_strdup(text), static_cast<gssize>(length), g_free);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, 500, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace kestova::shell::gtk
