// A library preloaded into a finished program (LD_PRELOAD) to tell from the
// outside when its page is ready, so the start-up benchmark times the
// shipped program itself and the program carries no hook for it.
//
// It stands in for webkit_web_view_load_uri: before the first navigation it
// adds a document-start script and a message channel of its own to that web
// view. The script waits for the page's "kestova-ready" performance mark
// and posts the mark's time; the library then writes
//     ready <CLOCK_MONOTONIC ns> <mark time in ms since navigation>
// to the file descriptor named by KESTOVA_PROBE_FD (standard output when
// unset). When KESTOVA_PROBE_SCRIPT names a file, its text is then run in
// the page as the body of an async function, and its result follows as
//     result <JSON>
// (or "error <text>"), which is how page-side figures are taken inside the
// real window. When KESTOVA_PROBE_START_SCRIPT names a file, its text runs
// at the start of every document of the web view, before the page's own
// scripts: a test sets up what the page is to find in its storage there.
//
// With a script it also registers a bare scheme of its own, "kestova-probe":
// a request to kestova-probe://echo.localhost/<percent-encoded text> is
// answered at once on the main thread with that text as an application/json
// body, readable by the page that asked. It is the yardstick for the
// bridge: a scheme request with nothing of the host in it.
#include <dlfcn.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr const char* kChannel = "kestovaProbeReady";

constexpr const char* kWatchScript = R"JS(
(() => {
  const post = (entry) => window.webkit.messageHandlers.kestovaProbeReady.postMessage(entry.startTime);
  const seen = performance.getEntriesByName('kestova-ready', 'mark');
  if (seen.length) { post(seen[0]); return; }
  const observer = new PerformanceObserver((list) => {
    const found = list.getEntriesByName('kestova-ready');
    if (found.length) { observer.disconnect(); post(found[0]); }
  });
  observer.observe({ type: 'mark', buffered: true });
})();
)JS";

void writeLine(const std::string& line) {
  int fd = STDOUT_FILENO;
  if (const char* text = std::getenv("KESTOVA_PROBE_FD")) fd = std::atoi(text);
  std::string out = line + "\n";
  for (std::size_t done = 0; done < out.size();) {
    ssize_t n = write(fd, out.data() + done, out.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The text of the file the environment variable `name` names; empty when
// it names none.
std::string readScript(const char* name) {
  const char* path = std::getenv(name);
  if (!path || !*path) return {};
  g_autofree char* text = nullptr;
  if (!g_file_get_contents(path, &text, nullptr, nullptr)) {
    writeLine(std::string("error cannot read ") + path);
    return {};
  }
  return text;
}

void runScript(WebKitWebView* view) {
  std::string body = readScript("KESTOVA_PROBE_SCRIPT");
  if (body.empty()) return;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        g_autoptr(JSCValue) value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          writeLine(std::string("error ") + (error ? error->message : "no value"));
          g_clear_error(&error);
          return;
        }
        g_autofree char* json = jsc_value_to_json(value, 0);
        writeLine(std::string("result ") + (json ? json : "null"));
      },
      nullptr);
}

constexpr const char* kEchoScheme = "kestova-probe";

// Answers with the decoded path and the headers the bridge's answers carry,
// so both answers are the same size.
void answerEcho(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  g_autofree char* text = g_uri_unescape_string(path && *path == '/' ? path + 1 : "", nullptr);
  std::string body = text ? text : "";
  g_autoptr(GBytes) bytes = g_bytes_new(body.data(), body.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  const char* origin = nullptr;
  if (SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(request)) {
    origin = soup_message_headers_get_one(asked, "Origin");
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/json");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin ? origin : "*");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void registerEcho(WebKitWebView* view) {
  WebKitWebContext* context = webkit_web_view_get_context(view);
  webkit_web_context_register_uri_scheme(context, kEchoScheme, answerEcho, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        kEchoScheme);
}

void onReady(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer view) {
  static bool reported = false;
  if (reported) return;
  reported = true;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  char line[96];
  std::snprintf(line, sizeof line, "ready %lld %.3f", ns, jsc_value_to_double(webkit_javascript_result_get_js_value(message)));
  writeLine(line);
  runScript(WEBKIT_WEB_VIEW(view));
}

void addStartScript(WebKitUserContentManager* manager, const char* source) {
  WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void watch(WebKitWebView* view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  if (!manager || !webkit_user_content_manager_register_script_message_handler(manager, kChannel)) {
    writeLine("error the probe could not open its message channel");
    return;
  }
  g_signal_connect(manager, "script-message-received::kestovaProbeReady", G_CALLBACK(onReady), view);
  const std::string setUp = readScript("KESTOVA_PROBE_START_SCRIPT");
  if (!setUp.empty()) addStartScript(manager, setUp.c_str());
  addStartScript(manager, kWatchScript);
  const char* scriptPath = std::getenv("KESTOVA_PROBE_SCRIPT");
  if (scriptPath && *scriptPath) registerEcho(view);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void webkit_web_view_load_uri(WebKitWebView* view,
                                                                               const gchar* uri) {
  using LoadUri = void (*)(WebKitWebView*, const gchar*);
  static auto real = reinterpret_cast<LoadUri>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
  static bool watching = false;
  if (!watching) {
    watching = true;
    watch(view);
  }
  real(view, uri);
}
