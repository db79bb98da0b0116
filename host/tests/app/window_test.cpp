// The real window and web view, built by the same shell code as the program,
// under a virtual display. Page state is read with scripts run in the page;
// every wait is on state the page sets, never on load signals.
//
//   window_test                         the window tests
//   window_test --persistence=write     stores a token in local storage, closes
//   window_test --persistence=read      expects the token from the last run
// The token's file and the profile live under $XDG_DATA_HOME, which the
// test scripts point at a fresh folder.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "embedded_files.hpp"
#include "file_server.hpp"
#include "notification/notification_service.hpp"
#include "settings.hpp"
#include "shell/gtk/gtk_host.hpp"
#include "shell/shell.hpp"

namespace kestova {
namespace {

std::string gPersistenceMode;
std::optional<HostSettings> gSettings;
std::unique_ptr<shell::Host> gHost;

WebKitWebView* view() { return shell::gtk::nativeWebView(*gHost); }
GtkWindow* window() { return shell::gtk::nativeWindow(*gHost); }

void spinFor(std::chrono::milliseconds duration) {
  auto until = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < until) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
}

struct ScriptResult {
  bool done = false;
  std::string json;
  std::string error;
};

// Runs `body` as an async function in the page and returns its result as
// JSON; `argsJson` is available to the body as `args` (parsed).
ScriptResult runInPage(const std::string& body, const std::string& argsJson = "null", int timeoutMs = 15000) {
  ScriptResult result;
  g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
  struct Call {
    ScriptResult* result;
    GMainLoop* loop;
  } call{&result, loop};
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert(&dict, "argsJson", "s", argsJson.c_str());
  GVariant* arguments = g_variant_dict_end(&dict);
  std::string wrapped = "const args = JSON.parse(argsJson);\n" + body;
  webkit_web_view_call_async_javascript_function(
      view(), wrapped.c_str(), -1, arguments, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* async, gpointer data) {
        auto* call = static_cast<Call*>(data);
        GError* error = nullptr;
        g_autoptr(JSCValue) value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), async, &error);
        if (value) {
          g_autofree char* json = jsc_value_to_json(value, 0);
          call->result->json = json ? json : "undefined";
        } else {
          call->result->error = error ? error->message : "unknown error";
          g_clear_error(&error);
        }
        call->result->done = true;
        g_main_loop_quit(call->loop);
      },
      &call);
  guint timer = g_timeout_add(timeoutMs, [](gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  if (result.done) g_source_remove(timer);
  // A timed-out call may still answer later; keep `call` alive until then.
  while (!result.done) g_main_context_iteration(nullptr, TRUE);
  return result;
}

std::string pageJson(const std::string& body, const std::string& argsJson = "null") {
  ScriptResult r = runInPage(body, argsJson);
  EXPECT_EQ(r.error, "") << body;
  return r.json;
}

// Polls `condition` (an expression) in the page until it is true.
bool waitForPage(const std::string& condition, std::chrono::seconds timeout = std::chrono::seconds(30)) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    ScriptResult r = runInPage("return !!(" + condition + ");");
    if (r.error.empty() && r.json == "true") return true;
    spinFor(std::chrono::milliseconds(50));
  }
  return false;
}

const char* kPageReady = "document.readyState === 'complete' && document.querySelector('#app-header') !== null";

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

TEST(RealWindow, PageLoadsAtTheRootOfThePrivateOrigin) {
  if (!gPersistenceMode.empty()) GTEST_SKIP();
  ASSERT_TRUE(waitForPage(kPageReady)) << "the page never showed its header";
  EXPECT_EQ(pageJson("return location.href;"), "\"kestova://app.localhost/\"");
  EXPECT_EQ(pageJson("return window.origin;"), "\"kestova://app.localhost\"");
  EXPECT_EQ(pageJson("return window.isSecureContext;"), "true");
}

TEST(RealWindow, EveryFileOfTheBuildComesWithItsType) {
  if (!gPersistenceMode.empty()) GTEST_SKIP();
  ASSERT_TRUE(waitForPage(kPageReady));
  EmbeddedFileSet files = embeddedFiles();
  std::string expected = "[";
  for (const EmbeddedFile& file : files.files()) {
    auto bytes = files.getFile(file.path);
    ASSERT_TRUE(bytes) << file.path;
    std::string type = contentTypeFor(file.path.substr(1), *bytes);
    if (expected.size() > 1) expected += ",";
    expected += "{\"path\":" + jsonString(file.path) + ",\"type\":" + jsonString(type) +
                ",\"length\":" + std::to_string(bytes->size()) + "}";
  }
  expected += "]";
  std::string mismatches = pageJson(R"JS(
    const wrong = [];
    for (const f of args) {
      const r = await fetch(f.path);
      const length = (await r.arrayBuffer()).byteLength;
      const got = { status: r.status, type: r.headers.get('content-type'), length,
                    cors: r.headers.get('access-control-allow-origin') };
      if (got.status !== 200 || got.type !== f.type || got.length !== f.length || got.cors !== window.origin)
        wrong.push({ path: f.path, want: f, got });
    }
    return wrong;)JS",
                                    expected);
  EXPECT_EQ(mismatches, "[]");
}

TEST(RealWindow, TitleSizeMinimumAndIcon) {
  if (!gPersistenceMode.empty()) GTEST_SKIP();
  ASSERT_TRUE(waitForPage(kPageReady));
  EXPECT_STREQ(gtk_window_get_title(window()), "Kestova");
  EXPECT_TRUE(gtk_window_get_resizable(window()));
  EXPECT_TRUE(gtk_window_get_decorated(window()));
  EXPECT_EQ(pageJson("return [window.innerWidth, window.innerHeight];"), "[1024,720]");

  GdkPixbuf* icon = gtk_window_get_icon(window());
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(gdk_pixbuf_get_width(icon), 32);
  ASSERT_EQ(gdk_pixbuf_get_height(icon), 32);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(icon));
  WindowIcon expectedIcon = compiledWindowIcon();
  const guint8* pixels = gdk_pixbuf_read_pixels(icon);
  int stride = gdk_pixbuf_get_rowstride(icon);
  for (int y = 0; y < 32; ++y) {
    ASSERT_EQ(0, std::memcmp(pixels + y * stride, expectedIcon.rgba.data() + y * 128, 128)) << "icon row " << y;
  }

  // Asked for less than the minimum, the window stops at 360 x 480.
  gtk_window_resize(window(), 100, 100);
  EXPECT_TRUE(waitForPage("window.innerWidth !== 1024", std::chrono::seconds(10)));
  EXPECT_EQ(pageJson("return [window.innerWidth, window.innerHeight];"), "[360,480]");
  gtk_window_resize(window(), 1024, 720);
  EXPECT_TRUE(waitForPage("window.innerWidth === 1024 && window.innerHeight === 720", std::chrono::seconds(10)));
}

TEST(RealWindow, TheWindowNeverLeavesThePrivateOrigin) {
  if (!gPersistenceMode.empty()) GTEST_SKIP();
  ASSERT_TRUE(waitForPage(kPageReady));
  for (const char* elsewhere : {"https://example.org/", "http://localhost:5180/", "file:///etc/hostname",
                                "kestova://app.localhost.example/"}) {
    pageJson(std::string("location.href = ") + jsonString(elsewhere) + "; return null;");
    spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(pageJson("return location.href;"), "\"kestova://app.localhost/\"") << elsewhere;
  }
  // Within the origin the window follows, and every path ends in the page.
  pageJson("location.href = 'kestova://app.localhost/index.html?x=1#y'; return null;");
  EXPECT_TRUE(waitForPage("location.search === '?x=1' && " + std::string(kPageReady)));
}

TEST(RealWindow, Snapshot) {
  if (!gPersistenceMode.empty()) GTEST_SKIP();
  ASSERT_TRUE(waitForPage(kPageReady + std::string(" && !document.querySelector('#dateBadge').textContent.includes('加载中')")));
  spinFor(std::chrono::milliseconds(500));
  struct Shot {
    cairo_surface_t* surface = nullptr;
    bool done = false;
  } shot;
  webkit_web_view_get_snapshot(
      view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* shot = static_cast<Shot*>(data);
        shot->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        shot->done = true;
      },
      &shot);
  while (!shot.done) g_main_context_iteration(nullptr, TRUE);
  ASSERT_NE(shot.surface, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(shot.surface), 1024);
  EXPECT_EQ(cairo_image_surface_get_height(shot.surface), 720);
  EXPECT_EQ(cairo_surface_write_to_png(shot.surface, KESTOVA_SNAPSHOT_PATH), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(shot.surface);
}

// The file the test's stand-in for the user's default browser appends each
// address it is asked to open to.
std::filesystem::path browserLog() {
  const char* data = std::getenv("XDG_DATA_HOME");
  return std::filesystem::path(data ? data : "/tmp") / "kestova-browser-log";
}

// Makes a desktop entry that only records its address the default handler
// of http and https; called before GTK starts, as GIO reads the folders once.
void installRecordingBrowser() {
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (!data || !config) return;
  std::filesystem::create_directories(std::filesystem::path(data) / "applications");
  std::filesystem::create_directories(config);
  const std::filesystem::path program = std::filesystem::path(data) / "kestova-test-browser";
  std::ofstream(program) << "#!/bin/sh\necho \"$1\" >> '" << browserLog().string() << "'\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  std::ofstream(std::filesystem::path(data) / "applications" / "kestova-test-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recording browser\nExec=" << program.string() << " %u\n"
      << "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
  std::ofstream(std::filesystem::path(config) / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/http=kestova-test-browser.desktop\n"
      << "x-scheme-handler/https=kestova-test-browser.desktop\n";
}

std::string browserLogText() {
  std::ifstream in(browserLog());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Links that ask for a new window: web addresses go to the default browser,
// anything else goes nowhere, and the window keeps its page.
TEST(RealWindow, NewWindowLinksOpenWebAddressesInTheBrowser) {
  if (!gPersistenceMode.empty()) GTEST_SKIP();
  if (!std::getenv("XDG_CONFIG_HOME")) GTEST_SKIP() << "needs the fresh folders of with-display.sh";
  ASSERT_TRUE(waitForPage(kPageReady));
  const std::string before = pageJson("return location.href;");
  for (const char* href : {"file:///etc/hostname", "kestova://app.localhost/sw.js", "https://example.org/feedback?a=1&b=2",
                           "http://example.org/download"}) {
    pageJson(R"JS(
      const a = document.createElement('a');
      a.href = args; a.target = '_blank'; a.rel = 'noopener';
      document.body.appendChild(a); a.click(); a.remove();
      return null;)JS",
             jsonString(href));
  }
  // Each address starts a browser process of its own, so they may be
  // written down in either order.
  auto openedAddresses = [] {
    std::istringstream lines(browserLogText());
    std::vector<std::string> opened;
    for (std::string line; std::getline(lines, line);) opened.push_back(line);
    std::sort(opened.begin(), opened.end());
    return opened;
  };
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (openedAddresses().size() < 2 && std::chrono::steady_clock::now() < until) {
    spinFor(std::chrono::milliseconds(50));
  }
  spinFor(std::chrono::milliseconds(200));
  EXPECT_EQ(openedAddresses(), (std::vector<std::string>{"http://example.org/download", "https://example.org/feedback?a=1&b=2"}));
  EXPECT_EQ(pageJson("return location.href;"), before);
}

// A web view destroyed while one of its requests is still being served: the
// worker finishes, the answer goes to the view before it is gone, and the
// loop carries on for the window that stays.
TEST(RealWindow, AWebViewGoneMidRequest) {
  if (!gPersistenceMode.empty()) GTEST_SKIP();
  static std::atomic<int> started{0}, served{0};
  auto created = shell::createPlatformHost(*gSettings);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<shell::Host>>(created));
  auto other = std::move(std::get<std::unique_ptr<shell::Host>>(created));
  shell::WebView& web = other->window().webView();
  web.registerScheme("kestova-slow", [](const HttpRequest&, const shell::SchemeRequestContext&) {
    ++started;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    HttpResponse response;
    response.contentType = "text/html";
    response.headers = {{"Content-Type", "text/html"}};
    const std::string_view text = "<p>late</p>";
    response.body.assign(text.begin(), text.end());
    ++served;
    return response;
  });
  web.restrictNavigationTo("kestova-slow://slow.localhost");
  web.navigate("kestova-slow://slow.localhost/");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (started == 0 && std::chrono::steady_clock::now() < until) spinFor(std::chrono::milliseconds(10));
  ASSERT_GT(started.load(), 0) << "the request never reached the handler";
  EXPECT_EQ(served.load(), 0);
  other.reset();
  EXPECT_EQ(served.load(), started.load());
  spinFor(std::chrono::milliseconds(300));
  EXPECT_EQ(pageJson("return 6 * 7;"), "42");
}

std::filesystem::path tokenFile() {
  const char* data = std::getenv("XDG_DATA_HOME");
  return std::filesystem::path(data ? data : "/tmp") / "kestova-persistence-token";
}

TEST(Persistence, LocalStorageOutlivesTheProcess) {
  if (gPersistenceMode.empty()) GTEST_SKIP() << "run with --persistence=write, then --persistence=read";
  ASSERT_TRUE(waitForPage(kPageReady));
  if (gPersistenceMode == "write") {
    std::string token = std::to_string(std::random_device{}()) + "-" +
                        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    std::ofstream(tokenFile()) << token;
    EXPECT_EQ(pageJson("localStorage.setItem('kestova-host-test', args); return localStorage.getItem('kestova-host-test');",
                       jsonString(token)),
              jsonString(token));
  } else {
    std::ifstream in(tokenFile());
    std::string token;
    std::getline(in, token);
    ASSERT_FALSE(token.empty()) << "no token from the writing run";
    EXPECT_EQ(pageJson("return localStorage.getItem('kestova-host-test');"), jsonString(token));
  }
}

// Last: closing the window ends the loop with exit code 0.
TEST(WindowClose, EndsTheLoopWithZero) {
  gHost->window().close();
  EXPECT_EQ(gHost->run(), 0);
}

}  // namespace
}  // namespace kestova

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  kestova::installRecordingBrowser();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--persistence=", 0) == 0) kestova::gPersistenceMode = arg.substr(14);
  }
  auto outcome = kestova::buildHostSettings(kestova::embeddedFiles());
  kestova::gSettings.emplace(std::get<kestova::HostSettings>(std::move(outcome)));
  kestova::shell::HostBuilder builder;
  builder.registerService(std::make_unique<kestova::NotificationService>(true));
  auto built = kestova::shell::buildHost(std::move(builder), *kestova::gSettings);
  if (auto* error = std::get_if<kestova::shell::BuildError>(&built)) {
    std::fprintf(stderr, "cannot build the host: %s\n", error->message.c_str());
    return 1;
  }
  kestova::gHost = std::move(std::get<std::unique_ptr<kestova::shell::Host>>(built));
  int status = RUN_ALL_TESTS();
  kestova::gHost.reset();
  return status;
}
