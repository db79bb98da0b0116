// A request of the web view to one of the host's schemes and the answer to
// it, as plain data: the file server, the bridge and the window's scheme
// handlers all speak these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestova {

struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

struct HttpResponse {
  int status = 200;
  std::string contentType;
  // Every header to send, "Access-Control-Allow-Origin" and "Content-Type"
  // included (the web view shows the page no Content-Type unless it is in
  // this list too).
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// What becomes of the body of a request that the host acts on itself (the
// bridge's), decided from its method, address and headers alone, before
// anything reads the body.
enum class RequestBodyUse {
  Read,  // read it, then hand the request on
  Skip,  // hand the request on without it: nothing reads it
  Fail,  // fail the request as a network error, as one whose body cannot be read does
};

// The value of the request's header `name`, compared without regard to
// ASCII case; the last one when there are several.
std::optional<std::string_view> headerValue(const HttpRequest& request, std::string_view name);

// "%XX" becomes its byte; a "%" without two hex digits stays as it is.
std::string percentDecode(std::string_view text);

}  // namespace kestova
