// The host's window and its web view, as the platform-neutral part of the
// shell drives them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http.hpp"
#include "settings.hpp"
#include "tasks.hpp"

namespace kestova::shell {

// What a scheme handler may know about the request beyond the request itself.
struct SchemeRequestContext {
  std::string webViewUri;  // the address the sending web view shows
};

// Runs on a worker thread of the host's pool, several at a time: it must only
// read shared data.
using SchemeHandler = std::function<HttpResponse(const HttpRequest&, const SchemeRequestContext&)>;

// The answer to one posted message; either call settles the page's promise.
// Must be used on the main thread; while it is kept unanswered the page's
// promise stays pending, and dropping it unanswered rejects that promise
// (the web view itself would settle it with undefined, as if it had
// succeeded).
class MessageReply {
 public:
  virtual ~MessageReply() = default;
  void resolve(std::string_view json) { resolveHook(json); }
  void reject(std::string_view text) { rejectHook(text); }

 protected:
  virtual void resolveHook(std::string_view json) = 0;
  virtual void rejectHook(std::string_view text) = 0;
};

// The answer to one request of a scheme registered with
// registerRequestScheme. Main thread only. One that is dropped unanswered
// while the web view lives leaves the request failing as a network error;
// the web view answers those still open when it goes.
class SchemeReply {
 public:
  virtual ~SchemeReply() = default;
  void respond(const HttpResponse& response) { respondHook(response); }

 protected:
  virtual void respondHook(const HttpResponse& response) = 0;
};

// Called on the main thread as each request comes, before its body is
// touched: what to do with the body. The web view cannot read every body: one
// that holds a Blob or a File ends the program inside WebKit's own call that
// would hand it over (it looks the Blob up in a registry this process does
// not have), and nothing in the request tells those bodies from others. So
// a body is read only of a request whose sender the rule knows to send plain
// bytes.
using RequestBodyRule = std::function<RequestBodyUse(const HttpRequest& request)>;

// Called on the main thread once the request is read, in the order the
// requests came. Its body was read on a worker, and only up to the scheme's
// limit: `bodyTooLong` says there was more, and the body then holds nothing;
// a request whose body the rule skipped comes with none. A request whose
// body could not be read, or that the rule failed, never gets here: it fails
// as a network error.
using RequestSchemeHandler = std::function<void(HttpRequest request, bool bodyTooLong,
                                                const SchemeRequestContext& context,
                                                std::unique_ptr<SchemeReply> reply)>;

// Called on the main thread with the posted value as JSON text.
using MessageHandler = std::function<void(std::string json, std::unique_ptr<MessageReply> reply)>;

class WebView {
 public:
  virtual ~WebView() = default;
  WebView() = default;
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Answers every request to `scheme` from `handler` on the worker pool;
  // the handler gets no body. Register before the first navigation.
  void registerScheme(std::string_view scheme, SchemeHandler handler) {
    registerSchemeHook(scheme, std::move(handler));
  }
  // Hands every request to `scheme` to `handler` on the main thread, its
  // body read off the main thread up to `bodyLimit` bytes when `bodyRule`
  // says so. For requests the host acts on itself rather than serves.
  // Register before the first navigation.
  void registerRequestScheme(std::string_view scheme, std::size_t bodyLimit, RequestBodyRule bodyRule,
                             RequestSchemeHandler handler) {
    registerRequestSchemeHook(scheme, bodyLimit, std::move(bodyRule), std::move(handler));
  }
  // The host's worker pool, which serves this view's requests. It lives as
  // long as the view and answers what is still queued before the view goes.
  TaskRunner& workers() { return workersHook(); }
  // Runs `source` at document start in the top frame of pages whose address
  // matches one of `originPatterns` ("kestova://app.localhost/*").
  void addDocumentStartScript(std::string_view source, const std::vector<std::string>& originPatterns) {
    addDocumentStartScriptHook(source, originPatterns);
  }
  // window.webkit.messageHandlers.<name>.postMessage(value) -> handler.
  void addMessageChannel(std::string_view name, MessageHandler handler) {
    addMessageChannelHook(name, std::move(handler));
  }
  // The main frame may show only addresses under `origin` (and the page's
  // own object addresses for downloads); links that ask for a new window open
  // in the user's browser when they are http or https.
  void restrictNavigationTo(std::string_view origin) { restrictNavigationToHook(origin); }
  void navigate(std::string_view uri) { navigateHook(uri); }
  std::string uri() const { return uriHook(); }

 protected:
  virtual void registerSchemeHook(std::string_view scheme, SchemeHandler handler) = 0;
  virtual void registerRequestSchemeHook(std::string_view scheme, std::size_t bodyLimit, RequestBodyRule bodyRule,
                                         RequestSchemeHandler handler) = 0;
  virtual TaskRunner& workersHook() = 0;
  virtual void addDocumentStartScriptHook(std::string_view source, const std::vector<std::string>& originPatterns) = 0;
  virtual void addMessageChannelHook(std::string_view name, MessageHandler handler) = 0;
  virtual void restrictNavigationToHook(std::string_view origin) = 0;
  virtual void navigateHook(std::string_view uri) = 0;
  virtual std::string uriHook() const = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Title, inner and minimum size, resizing, frame and icon, as the window's
  // settings say; keys without an effect on this platform are skipped.
  void configure(const WindowSettings& settings, const WindowIcon& icon) { configureHook(settings, icon); }
  void show() { showHook(); }
  // Closes the window as its close button would; the event loop then ends.
  void close() { closeHook(); }
  WebView& webView() { return webViewHook(); }

 protected:
  virtual void configureHook(const WindowSettings& settings, const WindowIcon& icon) = 0;
  virtual void showHook() = 0;
  virtual void closeHook() = 0;
  virtual WebView& webViewHook() = 0;
};

}  // namespace kestova::shell
