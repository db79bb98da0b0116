// The shell's hooks on GTK3 and WebKitGTK 4.1.
//
// Threading: every GTK, WebKit and GLib-object call, including the last
// unref, happens on the main thread. Scheme requests are answered on a
// worker pool: the worker only runs the (pure) handler on plain C++ data and
// hands the answer back to the main thread.
#include "shell/gtk/gtk_host.hpp"

#include <libsoup/soup.h>

#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/data_folder.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace kestova::shell::gtk {
namespace {

constexpr int kSchemeWorkers = 4;

struct ThreadPoolFree {
  // Waits for running tasks; their answers are then handed to the main loop.
  void operator()(GThreadPool* pool) const { g_thread_pool_free(pool, FALSE, TRUE); }
};

struct ScriptReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Under `origin` itself: the origin alone, or followed by a path, query or
// fragment (so "kestova://app.localhost.evil" is not).
bool isUnderOrigin(std::string_view uri, std::string_view origin) {
  if (!startsWith(uri, origin)) return false;
  std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool isWebAddress(const char* uri) {
  // Lower case and interned by GLib: not ours to free.
  const char* scheme = g_uri_peek_scheme(uri);
  return scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https"));
}

// One scheme request on its way through the pool.
struct SchemeTask {
  GObjectPtr<WebKitURISchemeRequest> request;
  std::shared_ptr<const SchemeHandler> handler;
  HttpRequest httpRequest;
  SchemeRequestContext context;
  HttpResponse response;
};

HttpResponse failureResponse(std::string_view text) {
  HttpResponse response;
  response.status = 500;
  response.contentType = "text/plain";
  response.headers = {{"Content-Type", "text/plain"}};
  response.body.assign(text.begin(), text.end());
  return response;
}

void finishSchemeTask(SchemeTask& task) {
  auto* body = new std::vector<std::uint8_t>(std::move(task.response.body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(task.response.status), nullptr);
  if (!task.response.contentType.empty()) {
    webkit_uri_scheme_response_set_content_type(response, task.response.contentType.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  bool hasContentType = false;
  for (const auto& [name, value] : task.response.headers) {
    hasContentType = hasContentType || g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0;
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // Once headers are set the page sees only these, so the type goes in too.
  if (!hasContentType && !task.response.contentType.empty()) {
    soup_message_headers_append(headers, "Content-Type", task.response.contentType.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(task.request.get(), response);
}

// Answers that workers have made, waiting for the main thread. A worker must
// not hand its answer over with g_main_context_invoke: whenever the main
// thread is outside the loop (a nested iteration, the pool's shutdown), that
// runs the callback on the worker itself, and with it WebKit calls and the
// request's last unref. An idle source always runs where the loop runs.
class FinishedTasks : public std::enable_shared_from_this<FinishedTasks> {
 public:
  // Any thread.
  void add(std::unique_ptr<SchemeTask> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (scheduled_) return;
    scheduled_ = true;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer self) -> gboolean {
          (*static_cast<std::shared_ptr<FinishedTasks>*>(self))->finishAll();
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<FinishedTasks>(shared_from_this()),
        [](gpointer self) { delete static_cast<std::shared_ptr<FinishedTasks>*>(self); });
  }

  // Main thread: hands every waiting answer to the web view.
  void finishAll() {
    std::vector<std::unique_ptr<SchemeTask>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(tasks_);
      scheduled_ = false;
    }
    for (auto& task : batch) finishSchemeTask(*task);
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<SchemeTask>> tasks_;
  bool scheduled_ = false;
};

void runSchemeTask(gpointer data, gpointer finished) {
  std::unique_ptr<SchemeTask> task(static_cast<SchemeTask*>(data));
  try {
    task->response = (*task->handler)(task->httpRequest, task->context);
  } catch (const std::exception& error) {
    task->response = failureResponse(error.what());
  }
  static_cast<FinishedTasks*>(finished)->add(std::move(task));
}

HttpRequest readSchemeRequest(WebKitURISchemeRequest* request) {
  HttpRequest http;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  http.method = method ? method : "GET";
  http.url = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer out) {
          static_cast<HttpRequest*>(out)->headers.emplace_back(name, value);
        },
        &http);
  }
  // Bodies come from the page's own fetch calls and are small.
  if (g_autoptr(GInputStream) body = webkit_uri_scheme_request_get_http_body(request)) {
    std::uint8_t chunk[4096];
    for (;;) {
      gssize n = g_input_stream_read(body, chunk, sizeof chunk, nullptr, nullptr);
      if (n <= 0) break;
      http.body.insert(http.body.end(), chunk, chunk + n);
    }
  }
  return http;
}

class GtkMessageReply final : public MessageReply {
 public:
  GtkMessageReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(static_cast<JSCContext*>(g_object_ref(context))) {}

 protected:
  void resolveHook(std::string_view json) override {
    std::string text(json);
    g_autoptr(JSCValue) value = jsc_value_new_from_json(context_.get(), text.c_str());
    if (!value) value = jsc_value_new_null(context_.get());
    webkit_script_message_reply_return_value(reply_.get(), value);
  }
  void rejectHook(std::string_view text) override {
    webkit_script_message_reply_return_error_message(reply_.get(), std::string(text).c_str());
  }

 private:
  std::unique_ptr<WebKitScriptMessageReply, ScriptReplyUnref> reply_;
  GObjectPtr<JSCContext> context_;
};

class GtkWebView final : public WebView {
 public:
  GtkWebView(const HostSettings& settings, const WindowSettings& window) {
    pool_.reset(g_thread_pool_new(runSchemeTask, finished_.get(), kSchemeWorkers, FALSE, nullptr));
    context_ = adopt(webkit_web_context_new_with_website_data_manager(dataManagerFor(settings, window).get()));
    contentManager_ = adopt(webkit_user_content_manager_new());
    view_ = retain(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                                "user-content-manager", contentManager_.get(), nullptr)));
    WebKitSettings* viewSettings = webkit_web_view_get_settings(view_.get());
    webkit_settings_set_enable_javascript(viewSettings, !window.javascriptDisabled);
    if (window.devtools) webkit_settings_set_enable_developer_extras(viewSettings, *window.devtools);
    if (window.userAgent) webkit_settings_set_user_agent(viewSettings, window.userAgent->c_str());
    g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(onDecidePolicy), this);
  }

  ~GtkWebView() override {
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    // Requests still in the pool are served to the end; their answers go to
    // the web view now, while it still exists, so none waits for a loop that
    // may never run again and no request outlives the view unanswered.
    pool_.reset();
    finished_->finishAll();
  }

  WebKitWebView* native() const { return view_.get(); }

 protected:
  void registerSchemeHook(std::string_view scheme, SchemeHandler handler) override {
    struct Entry {
      GtkWebView* owner;
      std::shared_ptr<const SchemeHandler> handler;
    };
    std::string name(scheme);
    auto* entry = new Entry{this, std::make_shared<const SchemeHandler>(std::move(handler))};
    webkit_web_context_register_uri_scheme(
        context_.get(), name.c_str(),
        [](WebKitURISchemeRequest* request, gpointer data) {
          auto* entry = static_cast<Entry*>(data);
          auto task = std::make_unique<SchemeTask>();
          task->request = adopt(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)));
          task->handler = entry->handler;
          task->httpRequest = readSchemeRequest(request);
          if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
            if (const char* uri = webkit_web_view_get_uri(view)) task->context.webViewUri = uri;
          }
          GThreadPool* pool = entry->owner->pool_.get();
          if (!pool) {
            task->response = failureResponse("the host could not take the request");
            finishSchemeTask(*task);
            return;
          }
          // Even when no new worker could be started the task stays queued
          // for the ones there are: the pool owns it from here on.
          g_thread_pool_push(pool, task.release(), nullptr);
        },
        entry, [](gpointer data) { delete static_cast<Entry*>(data); });
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context_.get()),
                                                          name.c_str());
  }

  void addDocumentStartScriptHook(std::string_view source, const std::vector<std::string>& originPatterns) override {
    std::string code(source);
    std::vector<const char*> allow;
    for (const auto& pattern : originPatterns) allow.push_back(pattern.c_str());
    allow.push_back(nullptr);
    WebKitUserScript* script =
        webkit_user_script_new(code.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
    webkit_user_content_manager_add_script(contentManager_.get(), script);
    webkit_user_script_unref(script);
  }

  void addMessageChannelHook(std::string_view name, MessageHandler handler) override {
    std::string channel(name);
    webkit_user_content_manager_register_script_message_handler_with_reply(contentManager_.get(), channel.c_str(),
                                                                          nullptr);
    std::string signal = "script-message-with-reply-received::" + channel;
    auto* kept = new MessageHandler(std::move(handler));
    g_signal_connect_data(
        contentManager_.get(), signal.c_str(),
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                       gpointer data) -> gboolean {
          g_autofree char* json = jsc_value_to_json(value, 0);
          auto answer = std::make_unique<GtkMessageReply>(reply, jsc_value_get_context(value));
          (*static_cast<MessageHandler*>(data))(json ? json : "null", std::move(answer));
          return TRUE;
        }),
        kept, [](gpointer data, GClosure*) { delete static_cast<MessageHandler*>(data); }, GConnectFlags{});
  }

  void restrictNavigationToHook(std::string_view origin) override { allowedOrigin_ = origin; }

  void navigateHook(std::string_view uri) override { webkit_web_view_load_uri(view_.get(), std::string(uri).c_str()); }

  std::string uriHook() const override {
    const char* uri = webkit_web_view_get_uri(view_.get());
    return uri ? uri : "";
  }

 private:
  static GObjectPtr<WebKitWebsiteDataManager> dataManagerFor(const HostSettings& settings,
                                                             const WindowSettings& window) {
    if (window.incognito) return adopt(webkit_website_data_manager_new_ephemeral());
    auto folder = window.dataDirectory ? std::optional<std::filesystem::path>(*window.dataDirectory)
                                       : platform::profileFolder(settings.identifier);
    if (!folder) return adopt(webkit_website_data_manager_new(nullptr));
    // The whole profile, cache included, stays beneath the one folder.
    std::string data = folder->string();
    std::string cache = (*folder / "cache").string();
    return adopt(webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                 cache.c_str(), nullptr));
  }

  bool mayShow(const char* uri) const {
    if (!uri || allowedOrigin_.empty()) return false;
    std::string_view text(uri);
    if (isUnderOrigin(text, allowedOrigin_)) return true;
    // Downloads the page makes from its own data (object addresses).
    return startsWith(text, "blob:") && isUnderOrigin(text.substr(5), allowedOrigin_);
  }

  static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // Links that ask for a new window (the feedback and download links)
      // go to the user's browser; nothing else leaves the window.
      if (uri && isWebAddress(uri)) {
        GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
        gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, uri, GDK_CURRENT_TIME,
                               nullptr);
      }
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // The window only ever shows the private origin: a link that would
    // take it elsewhere does nothing.
    if (self->mayShow(uri)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  std::shared_ptr<FinishedTasks> finished_ = std::make_shared<FinishedTasks>();
  std::unique_ptr<GThreadPool, ThreadPoolFree> pool_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> contentManager_;
  GObjectPtr<WebKitWebView> view_;
  std::string allowedOrigin_;
};

class GtkHostWindow final : public Window {
 public:
  GtkHostWindow(const HostSettings& settings, const WindowSettings& window, GMainLoop* loop)
      : webView_(settings, window) {
    window_ = retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(webView_.native()));
    g_signal_connect(window_.get(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer loop) {
                       g_main_loop_quit(static_cast<GMainLoop*>(loop));
                     }),
                     loop);
  }

  ~GtkHostWindow() override {
    g_signal_handlers_disconnect_matched(window_.get(), G_SIGNAL_MATCH_ID, g_signal_lookup("destroy", GTK_TYPE_WIDGET),
                                         0, nullptr, nullptr, nullptr);
    gtk_widget_destroy(GTK_WIDGET(window_.get()));
  }

  GtkWindow* native() const { return window_.get(); }
  GtkWebView& gtkWebView() { return webView_; }

 protected:
  void configureHook(const WindowSettings& settings, const WindowIcon& icon) override {
    GtkWindow* w = window_.get();
    gtk_window_set_title(w, settings.title.c_str());
    gtk_window_set_default_size(w, static_cast<int>(settings.width), static_cast<int>(settings.height));
    GdkGeometry geometry{};
    int hints = 0;
    if (settings.minWidth || settings.minHeight) {
      geometry.min_width = static_cast<int>(settings.minWidth.value_or(0));
      geometry.min_height = static_cast<int>(settings.minHeight.value_or(0));
      hints |= GDK_HINT_MIN_SIZE;
    }
    if (settings.maxWidth || settings.maxHeight) {
      geometry.max_width = static_cast<int>(settings.maxWidth.value_or(G_MAXSHORT));
      geometry.max_height = static_cast<int>(settings.maxHeight.value_or(G_MAXSHORT));
      hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints) gtk_window_set_geometry_hints(w, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    gtk_window_set_resizable(w, settings.resizable);
    gtk_window_set_decorated(w, settings.decorations);
    gtk_window_set_deletable(w, settings.closable);
    gtk_window_set_skip_taskbar_hint(w, settings.skipTaskbar);
    gtk_window_set_keep_above(w, settings.alwaysOnTop);
    gtk_window_set_keep_below(w, settings.alwaysOnBottom);
    gtk_window_set_accept_focus(w, settings.focusable);
    gtk_window_set_focus_on_map(w, settings.focus);
    if (settings.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    if (settings.x && settings.y) gtk_window_move(w, static_cast<int>(*settings.x), static_cast<int>(*settings.y));
    if (settings.maximized) gtk_window_maximize(w);
    if (settings.fullscreen) gtk_window_fullscreen(w);
    if (icon.width > 0 && icon.rgba.size() == std::size_t{icon.width} * icon.height * 4) {
      // The pixels are compiled in and outlive the picture.
      g_autoptr(GdkPixbuf) picture = gdk_pixbuf_new_from_data(
          icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width), static_cast<int>(icon.height),
          static_cast<int>(icon.width * 4), nullptr, nullptr);
      gtk_window_set_icon(w, picture);
    }
  }

  void showHook() override {
    gtk_widget_show_all(GTK_WIDGET(window_.get()));
    gtk_window_present(window_.get());
  }

  void closeHook() override { gtk_window_close(window_.get()); }

  WebView& webViewHook() override { return webView_; }

 private:
  GtkWebView webView_;
  GObjectPtr<GtkWindow> window_;
};

struct MainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

class GtkHost final : public Host {
 public:
  GtkHost(const HostSettings& settings, const WindowSettings& window)
      : loop_(g_main_loop_new(nullptr, FALSE)), window_(settings, window, loop_.get()) {}

  GtkHostWindow& gtkWindow() { return window_; }

 protected:
  Window& windowHook() override { return window_; }
  int runHook() override {
    g_main_loop_run(loop_.get());
    return 0;
  }

 private:
  std::unique_ptr<GMainLoop, MainLoopUnref> loop_;
  GtkHostWindow window_;
};

}  // namespace

GtkWindow* nativeWindow(Host& host) { return static_cast<GtkHost&>(host).gtkWindow().native(); }

WebKitWebView* nativeWebView(Host& host) { return static_cast<GtkHost&>(host).gtkWindow().gtkWebView().native(); }

}  // namespace kestova::shell::gtk

namespace kestova::shell {

std::variant<std::unique_ptr<Host>, BuildError> createPlatformHost(const HostSettings& settings) {
  if (!gtk_init_check(nullptr, nullptr)) {
    return BuildError{"failed to initialize GTK: cannot open display"};
  }
  const WindowSettings* window = nullptr;
  for (const auto& candidate : settings.windows) {
    if (candidate.label == "main") window = &candidate;
  }
  if (!window) return BuildError{"the settings hold no window \"main\""};
  return std::unique_ptr<Host>(std::make_unique<gtk::GtkHost>(settings, *window));
}

}  // namespace kestova::shell
