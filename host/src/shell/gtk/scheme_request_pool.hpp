// Scheme requests answered off the main thread.
//
// The main thread reads a request into plain C++ data and queues it; a worker
// runs the (pure) handler; the answer goes back to the main thread, which
// hands it to the web view. Every WebKit and GLib-object call, the request's
// last unref included, stays on the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>

#include "shell/window.hpp"

namespace kestova::shell::gtk {

class FinishedTasks;

class SchemeRequestPool {
 public:
  SchemeRequestPool();
  // Requests still queued are served to the end and answered now, so none
  // waits for a loop that may never run again and none outlives the web
  // view unanswered. Main thread.
  ~SchemeRequestPool();
  SchemeRequestPool(const SchemeRequestPool&) = delete;
  SchemeRequestPool& operator=(const SchemeRequestPool&) = delete;

  // Main thread. Queues `request` for `handler`; when this throws, the
  // request is not queued and still needs an answer.
  void serve(WebKitURISchemeRequest* request, const std::shared_ptr<const SchemeHandler>& handler,
             RequestBody body);

 private:
  struct ThreadPoolFree {
    // Waits for running and queued tasks; their answers wait in `finished_`.
    void operator()(GThreadPool* pool) const { g_thread_pool_free(pool, FALSE, TRUE); }
  };

  std::shared_ptr<FinishedTasks> finished_;
  std::unique_ptr<GThreadPool, ThreadPoolFree> pool_;
};

// The request's method, address and headers, and its body when asked for
// (read here, on the calling thread). Main thread.
HttpRequest readSchemeRequest(WebKitURISchemeRequest* request, RequestBody body);

// Answers `request` with `answer`: status, type, headers and body. Main
// thread.
void answerWithResponse(WebKitURISchemeRequest* request, HttpResponse answer);

// Answers `request` with status 500 and `text` as plain text, using only
// GLib and WebKit calls, so it is safe as the last resort of a failed
// callback. Main thread.
void answerWithError(WebKitURISchemeRequest* request, const char* text) noexcept;

}  // namespace kestova::shell::gtk
