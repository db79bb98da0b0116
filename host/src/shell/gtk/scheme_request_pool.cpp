#include "shell/gtk/scheme_request_pool.hpp"

#include <libsoup/soup.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/callback_guard.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace kestova::shell::gtk {

constexpr int kSchemeWorkers = 4;

// One scheme request on its way through the pool. Waiting answers form a
// list through `next`, so handing one back allocates nothing.
struct SchemeTask {
  GObjectPtr<WebKitURISchemeRequest> request;
  std::shared_ptr<const SchemeHandler> handler;
  HttpRequest httpRequest;
  SchemeRequestContext context;
  HttpResponse response;
  bool failed = false;  // the handler threw: answer with an error
  std::unique_ptr<SchemeTask> next;
};

namespace {

void finishTask(SchemeTask& task) {
  if (task.failed) {
    answerWithError(task.request.get(), "the host could not answer the request");
    return;
  }
  answerWithResponse(task.request.get(), std::move(task.response));
}

void finishTaskGuarded(SchemeTask& task) noexcept {
  guarded("answering a scheme request", [&] { finishTask(task); },
          [&] { answerWithError(task.request.get(), "the host could not answer the request"); });
}

}  // namespace

// Answers that workers have made, waiting for the main thread. A worker must
// not hand its answer over with g_main_context_invoke: whenever the main
// thread is outside the loop (a nested iteration, the pool's shutdown), that
// runs the callback on the worker itself, and with it WebKit calls and the
// request's last unref. An idle source always runs where the loop runs.
class FinishedTasks : public std::enable_shared_from_this<FinishedTasks> {
 public:
  // Any thread.
  void add(std::unique_ptr<SchemeTask> task) {
    using Keep = std::shared_ptr<FinishedTasks>;
    // Made before the task joins the list, so a failure here leaves no
    // waiting answer without a source to hand it over.
    auto keep = boxUserData<Keep>(shared_from_this());
    std::lock_guard lock(mutex_);
    bool schedule = !waiting_;
    task->next = std::move(waiting_);
    waiting_ = std::move(task);
    if (!schedule) return;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer self) noexcept -> gboolean {
          guarded("handing answers to the web view", [&] { (*static_cast<Keep*>(self))->finishAll(); });
          return G_SOURCE_REMOVE;
        },
        keep.release(), &UserData<Keep>::destroy);
  }

  // Main thread: hands every waiting answer to the web view, oldest first.
  void finishAll() {
    std::unique_ptr<SchemeTask> newestFirst;
    {
      std::lock_guard lock(mutex_);
      newestFirst = std::move(waiting_);
    }
    std::unique_ptr<SchemeTask> oldestFirst;
    while (newestFirst) {
      std::unique_ptr<SchemeTask> rest = std::move(newestFirst->next);
      newestFirst->next = std::move(oldestFirst);
      oldestFirst = std::move(newestFirst);
      newestFirst = std::move(rest);
    }
    while (oldestFirst) {
      std::unique_ptr<SchemeTask> rest = std::move(oldestFirst->next);
      finishTaskGuarded(*oldestFirst);
      oldestFirst = std::move(rest);
    }
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<SchemeTask> waiting_;  // newest first
};

namespace {

void runTask(gpointer data, gpointer finished) noexcept {
  std::unique_ptr<SchemeTask> task(static_cast<SchemeTask*>(data));
  guarded("serving a scheme request", [&] { task->response = (*task->handler)(task->httpRequest, task->context); },
          [&] { task->failed = true; });
  guarded(
      "handing an answer to the main thread", [&] { static_cast<FinishedTasks*>(finished)->add(std::move(task)); },
      [&] {
        // The task holds the request, whose last unref must not happen
        // here: keeping it is the lesser harm.
        (void)task.release();
      });
}

}  // namespace

SchemeRequestPool::SchemeRequestPool()
    : finished_(std::make_shared<FinishedTasks>()),
      pool_(g_thread_pool_new(runTask, finished_.get(), kSchemeWorkers, FALSE, nullptr)) {}

SchemeRequestPool::~SchemeRequestPool() {
  pool_.reset();
  guarded("handing the last answers to the web view", [&] { finished_->finishAll(); });
}

void SchemeRequestPool::serve(WebKitURISchemeRequest* request, const std::shared_ptr<const SchemeHandler>& handler,
                              RequestBody body) {
  auto task = std::make_unique<SchemeTask>();
  task->handler = handler;
  task->httpRequest = readSchemeRequest(request, body);
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
    if (const char* uri = webkit_web_view_get_uri(view)) task->context.webViewUri = uri;
  }
  task->request = adopt(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)));
  // Even when no new worker could be started the task stays queued for the
  // ones there are: the pool owns it from here on.
  g_thread_pool_push(pool_.get(), task.release(), nullptr);
}

HttpRequest readSchemeRequest(WebKitURISchemeRequest* request, RequestBody body) {
  HttpRequest http;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  http.method = method ? method : "GET";
  http.url = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        +[](const char* name, const char* value, gpointer out) noexcept {
          guarded("reading a request header",
                  [&] { static_cast<HttpRequest*>(out)->headers.emplace_back(name, value); });
        },
        &http);
  }
  if (body == RequestBody::Read) {
    if (g_autoptr(GInputStream) stream = webkit_uri_scheme_request_get_http_body(request)) {
      std::uint8_t chunk[4096];
      for (;;) {
        gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
        if (n <= 0) break;
        http.body.insert(http.body.end(), chunk, chunk + n);
      }
    }
  }
  return http;
}

void answerWithResponse(WebKitURISchemeRequest* request, HttpResponse answer) {
  auto body = boxUserData<std::vector<std::uint8_t>>(std::move(answer.body));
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
    hasContentType = hasContentType || g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0;
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // Once headers are set the page sees only these, so the type goes in too.
  if (!hasContentType && !answer.contentType.empty()) {
    soup_message_headers_append(headers, "Content-Type", answer.contentType.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, static_cast<SoupMessageHeaders*>(g_steal_pointer(&headers)));
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void answerWithError(WebKitURISchemeRequest* request, const char* text) noexcept {
  const gsize length = std::strlen(text);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_data(g_strdup(text), static_cast<gssize>(length), g_free);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, 500, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace kestova::shell::gtk
