// The real window and web view, built by the same shell code as the program,
// under a virtual display (real_window.hpp).
//
//   window_test                         the window tests
//   window_test --persistence=write     stores a token in local storage, closes
//   window_test --persistence=read      expects the token from the last run
//   window_test --single-instance=first holds the program's claim, ticks a
//                                       task, starts the real program again
//   window_test --single-instance=after expects that tick after both ended
//   window_test --web-process           ends the page's web process, twice
// The token's file and the profile live under $XDG_DATA_HOME, which the
// test scripts point at a fresh folder.
#include <gtest/gtest.h>

#include <cairo.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "embedded_files.hpp"
#include "file_server.hpp"
#include "real_window.hpp"
#include "settings.hpp"
#include "shell/gtk/gtk_host.hpp"
#include "shell/gtk/web_view.hpp"
#include "shell/shell.hpp"

namespace kestova {
namespace {

std::string gPersistenceMode;
std::string gSingleInstanceMode;
bool gWebProcessMode = false;
std::unique_ptr<shell::InstanceClaim> gClaim;

// Tests of the plain window run only when no other mode is asked for.
bool otherMode() { return !gPersistenceMode.empty() || !gSingleInstanceMode.empty() || gWebProcessMode; }
using namespace test;

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

TEST(RealWindow, PageLoadsAtTheRootOfThePrivateOrigin) {
  if (otherMode()) GTEST_SKIP();
  ASSERT_TRUE(waitForPage(kPageReady)) << "the page never showed its header";
  EXPECT_EQ(pageJson("return location.href;"), "\"kestova://app.localhost/\"");
  EXPECT_EQ(pageJson("return window.origin;"), "\"kestova://app.localhost\"");
  EXPECT_EQ(pageJson("return window.isSecureContext;"), "true");
}

TEST(RealWindow, EveryFileOfTheBuildComesWithItsType) {
  if (otherMode()) GTEST_SKIP();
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
  if (otherMode()) GTEST_SKIP();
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

// Every address the window's web view asks a decision for, in order. An
// emission hook runs at the start of each emission, and the window's own
// handler decides within the same emission: once an address is here, its
// decision has been made.
std::vector<std::string> gDecisionsAsked;

gboolean recordDecision(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 3 || g_value_get_object(&values[0]) != view()) return TRUE;
  auto* decision = static_cast<WebKitPolicyDecision*>(g_value_get_object(&values[1]));
  if (!WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision)) return TRUE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  gDecisionsAsked.emplace_back(uri ? uri : "");
  return TRUE;
}

void recordDecisions() {
  static const gulong hook = g_signal_add_emission_hook(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0,
                                                       recordDecision, nullptr, nullptr);
  (void)hook;
}

// Until a decision on `uri` has been made. The web view itself refuses a
// page of ours a file: address, in the same turn as the page asks for it: no
// decision is asked then, and none can come later.
bool waitForDecision(const std::string& uri) {
  if (uri.rfind("file:", 0) == 0) return true;
  auto until = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(15));
  auto asked = [&] { return std::find(gDecisionsAsked.begin(), gDecisionsAsked.end(), uri) != gDecisionsAsked.end(); };
  while (!asked() && std::chrono::steady_clock::now() < until) spinFor(std::chrono::milliseconds(10));
  return asked();
}

TEST(RealWindow, TheWindowNeverLeavesThePrivateOrigin) {
  if (otherMode()) GTEST_SKIP();
  ASSERT_TRUE(waitForPage(kPageReady));
  recordDecisions();
  for (const char* elsewhere : {"https://example.org/", "http://localhost:5180/", "file:///etc/hostname",
                                "kestova://app.localhost.example/"}) {
    pageJson(std::string("location.href = ") + jsonString(elsewhere) + "; return null;");
    EXPECT_TRUE(waitForDecision(elsewhere)) << elsewhere;
    EXPECT_EQ(pageJson("return location.href;"), "\"kestova://app.localhost/\"") << elsewhere;
  }
  // Within the origin the window follows, and every path ends in the page.
  pageJson("location.href = 'kestova://app.localhost/index.html?x=1#y'; return null;");
  EXPECT_TRUE(waitForPage("location.search === '?x=1' && " + std::string(kPageReady)));
}

TEST(RealWindow, Snapshot) {
  if (otherMode()) GTEST_SKIP();
  ASSERT_TRUE(waitForPage(kPageReady + std::string(" && !document.querySelector('#dateBadge').textContent.includes('加载中')")));
  // Two frames later what the page rendered has been painted.
  pageJson("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return null;");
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

// The private scheme serves one origin; any other authority under it gets
// a refusal (which the page may read), never the page's files.
TEST(RealWindow, AnotherAuthorityUnderThePrivateSchemeGets404) {
  if (otherMode()) GTEST_SKIP();
  ASSERT_TRUE(waitForPage(kPageReady));
  EXPECT_EQ(pageJson(R"JS(
    const out = [];
    for (const url of ['kestova://other.localhost/index.html', 'kestova://app.localhost.evil/',
                       'kestova://localhost/assets/', '/index.html']) {
      const r = await fetch(url);
      out.push(r.status);
    }
    return out;)JS"),
            "[404,404,404,200]");
}

// A huge POST body is never read: the answer is the page's markup as for a
// GET, and the window keeps answering while it is on its way.
TEST(RealWindow, AHugePostLeavesTheWindowAnswering) {
  if (otherMode()) GTEST_SKIP();
  ASSERT_TRUE(waitForPage(kPageReady));
  pageJson(R"JS(
    window.__bigPost = (async () => {
      const body = new Uint8Array(100 * 1024 * 1024);
      const r = await fetch('/index.html', { method: 'POST', body });
      const got = (await r.arrayBuffer()).byteLength;
      const want = (await (await fetch('/index.html')).arrayBuffer()).byteLength;
      return [r.status, got === want && got > 0];
    })();
    return null;)JS");
  EXPECT_EQ(pageJson("return 6 * 7;"), "42");
  EXPECT_EQ(pageJson("return await window.__bigPost;"), "[200,true]");
}

TEST(RealWindow, TheContextMenuKeepsOnlyEditingEntries) {
  if (otherMode()) GTEST_SKIP();
  const WebKitContextMenuAction offered[] = {
      WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,     WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
      WEBKIT_CONTEXT_MENU_ACTION_RELOAD,      WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,  // separator
      WEBKIT_CONTEXT_MENU_ACTION_CUT,         WEBKIT_CONTEXT_MENU_ACTION_COPY,
      WEBKIT_CONTEXT_MENU_ACTION_PASTE,       WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,  // separator
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,  // separator
      WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,  WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,  // separator
      WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
      WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
  };
  g_autoptr(WebKitContextMenu) menu = webkit_context_menu_new();
  for (WebKitContextMenuAction action : offered) {
    webkit_context_menu_append(menu, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                         ? webkit_context_menu_item_new_separator()
                                         : webkit_context_menu_item_new_from_stock_action(action));
  }
  shell::gtk::trimContextMenu(menu);
  std::vector<WebKitContextMenuAction> kept;
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    kept.push_back(webkit_context_menu_item_is_separator(item) ? WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                                               : webkit_context_menu_item_get_stock_action(item));
  }
  EXPECT_EQ(kept, (std::vector<WebKitContextMenuAction>{
                      WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                      WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
                      WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
                      WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, WEBKIT_CONTEXT_MENU_ACTION_UNICODE}));

  // A menu of navigation entries alone is not trimmed to a stray separator.
  g_autoptr(WebKitContextMenu) navigation = webkit_context_menu_new();
  webkit_context_menu_append(navigation, webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_GO_BACK));
  webkit_context_menu_append(navigation, webkit_context_menu_item_new_separator());
  webkit_context_menu_append(navigation, webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_RELOAD));
  shell::gtk::trimContextMenu(navigation);
  EXPECT_EQ(webkit_context_menu_get_n_items(navigation), 0u);
}

// A second host beside the window under test, for what a fresh web view
// shows. Its data folder is its own: the window under test holds the lock
// of the program's.
std::unique_ptr<shell::Host> anotherHost() {
  static const HostSettings settings = [] {
    HostSettings copy = *gSettings;
    const char* data = std::getenv("XDG_DATA_HOME");
    for (WindowSettings& window : copy.windows) {
      window.dataDirectory = (std::filesystem::path(data ? data : "/tmp") / "another-host").string();
    }
    return copy;
  }();
  auto created = shell::createPlatformHost(settings);
  if (auto* error = std::get_if<shell::BuildError>(&created)) {
    ADD_FAILURE() << error->message;
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<shell::Host>>(created));
}

// A handler that throws, whatever it throws, never unwinds into WebKit: the
// request is answered with 500, one line goes to standard error, and the
// window carries on.
TEST(RealWindow, AThrowingSchemeHandlerAnswers500AndLogsOneLine) {
  if (otherMode()) GTEST_SKIP();
  auto other = anotherHost();
  ASSERT_TRUE(other);
  shell::WebView& web = other->window().webView();
  web.registerScheme("kestova-throw", [](const HttpRequest& request, const shell::SchemeRequestContext&) -> HttpResponse {
    if (request.url.find("/int") != std::string::npos) throw 7;
    if (request.url.find("/error") != std::string::npos) throw std::runtime_error("handler broke");
    HttpResponse page;
    page.contentType = "text/html";
    const std::string_view text = "<p>fine</p>";
    page.body.assign(text.begin(), text.end());
    return page;
  });
  web.restrictNavigationTo("kestova-throw://t.localhost");

  // Standard error into a file for the length of the requests.
  char errPath[] = "/tmp/kestova-guard-err-XXXXXX";
  int errFd = mkstemp(errPath);
  ASSERT_GE(errFd, 0);
  std::fflush(stderr);
  int savedErr = dup(2);
  dup2(errFd, 2);
  web.navigate("kestova-throw://t.localhost/");
  WebKitWebView* otherView = shell::gtk::nativeWebView(*other);
  std::string statuses;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    ScriptResult ready = runInPage("return document.body ? document.body.textContent : '';", "null", 15000, otherView);
    if (ready.json == "\"fine\"") break;
    spinFor(std::chrono::milliseconds(50));
  }
  ScriptResult r = runInPage(R"JS(
    const out = [];
    for (const path of ['/int', '/error', '/']) out.push((await fetch(path)).status);
    return out;)JS", "null", 15000, otherView);
  std::fflush(stderr);
  dup2(savedErr, 2);
  close(savedErr);
  close(errFd);
  std::ifstream in(errPath);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("kestova:", 0) == 0) lines.push_back(line);
  }
  unlink(errPath);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.json, "[500,500,200]");
  EXPECT_EQ(lines, (std::vector<std::string>{"kestova: serving a scheme request failed: an exception of unknown type",
                                             "kestova: serving a scheme request failed: handler broke"}));
  other.reset();
  EXPECT_EQ(pageJson("return 6 * 7;"), "42");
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
  if (otherMode()) GTEST_SKIP();
  if (!std::getenv("XDG_CONFIG_HOME")) GTEST_SKIP() << "needs the fresh folders of with-display.sh";
  ASSERT_TRUE(waitForPage(kPageReady));
  recordDecisions();
  const std::string before = pageJson("return location.href;");
  const std::vector<std::string> hrefs = {"file:///etc/hostname", "kestova://app.localhost/sw.js",
                                          "https://example.org/feedback?a=1&b=2", "http://example.org/download"};
  for (const std::string& href : hrefs) {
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
  // Every link decided, and so every browser that was to start started.
  for (const std::string& href : hrefs) EXPECT_TRUE(waitForDecision(href)) << href;
  auto until = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(10));
  while (openedAddresses().size() < 2 && std::chrono::steady_clock::now() < until) {
    spinFor(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(openedAddresses(), (std::vector<std::string>{"http://example.org/download", "https://example.org/feedback?a=1&b=2"}));
  EXPECT_EQ(pageJson("return location.href;"), before);
}

// A web view destroyed while one of its requests is still being served: the
// worker finishes, the answer goes to the view before it is gone, and the
// loop carries on for the window that stays.
TEST(RealWindow, AWebViewGoneMidRequest) {
  if (otherMode()) GTEST_SKIP();
  static std::atomic<int> started{0}, served{0};
  static std::atomic<bool> destroying{false};
  auto other = anotherHost();
  ASSERT_TRUE(other);
  shell::WebView& web = other->window().webView();
  web.registerScheme("kestova-slow", [](const HttpRequest&, const shell::SchemeRequestContext&) {
    ++started;
    // Still running when the view goes: it ends only once the test has
    // begun destroying the host.
    while (!destroying) std::this_thread::yield();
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
  auto until = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(20));
  while (started == 0 && std::chrono::steady_clock::now() < until) spinFor(std::chrono::milliseconds(10));
  if (started == 0) destroying = true;
  ASSERT_GT(started.load(), 0) << "the request never reached the handler";
  EXPECT_EQ(served.load(), 0);
  destroying = true;
  other.reset();
  EXPECT_EQ(served.load(), started.load());
  EXPECT_EQ(pageJson("return 6 * 7;"), "42");
}

// This process's WebKit web processes (its children, whose name Linux cuts
// to 15 bytes).
std::vector<pid_t> webProcesses() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // "pid (comm) state ppid ...": comm may hold spaces, so from the last ')'.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && state != "Z" && line.substr(open + 1, close - open - 1) == "WebKitWebProces") {
      found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return found;
}

void endWebProcesses() {
  for (pid_t pid : webProcesses()) kill(pid, SIGKILL);
}

GtkWidget* windowContent() { return gtk_bin_get_child(GTK_BIN(window())); }

// The page comes back once after its web process ended, with what it had
// stored; when the process ends again soon after, the window shows a plain
// message rather than loading the page over and over.
TEST(WebProcess, AnEndedPageComesBackOnceThenTheWindowSaysItStopped) {
  if (!gWebProcessMode) GTEST_SKIP() << "run with --web-process";
  ASSERT_TRUE(waitForPage(kPageReady));
  pageJson("localStorage.setItem('kestova-host-test', 'kept'); window.__beforeTheEnd = true; return null;");
  ASSERT_FALSE(webProcesses().empty()) << "no web process among this process's children";
  endWebProcesses();
  ASSERT_TRUE(waitForPage(std::string("window.__beforeTheEnd === undefined && ") + kPageReady))
      << "the page did not come back";
  EXPECT_EQ(pageJson("return localStorage.getItem('kestova-host-test');"), "\"kept\"");
  EXPECT_EQ(pageJson("return await __HOST__.app.getVersion();"), "\"1.0.0\"");
  EXPECT_EQ(windowContent(), GTK_WIDGET(view()));

  endWebProcesses();
  auto until = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(30));
  while (!GTK_IS_LABEL(windowContent()) && std::chrono::steady_clock::now() < until) {
    spinFor(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(GTK_IS_LABEL(windowContent())) << "the window shows no message";
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(windowContent())), "页面意外停止，请重新打开 Kestova");
  EXPECT_TRUE(gtk_widget_get_visible(windowContent()));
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

std::filesystem::path tickFile() {
  const char* data = std::getenv("XDG_DATA_HOME");
  return std::filesystem::path(data ? data : "/tmp") / "kestova-ticked-task";
}

// Whether today's box of task `args` is ticked, on the page and in storage.
const char* kTickedOnPageAndInStorage = R"JS(
  document.querySelector('.nav-btn[data-tab="check"]').click();
  const box = document.querySelector('#taskList [data-task="' + CSS.escape(args) + '"]');
  const d = new Date();
  const today = d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' +
                String(d.getDate()).padStart(2, '0');
  const stored = JSON.parse(localStorage.getItem('kestova_taskcheck_v1') || '{}');
  // [ticked on the page, ticked in storage]
  return [!!(box && box.checked), !!(stored[today] && stored[today][args] === true)];)JS";

// The first copy ticks a task, hides its window and starts the real
// program again: that copy hands over and ends with 0, and the window
// comes back with the tick still there.
TEST(SingleInstance, ASecondStartRaisesTheFirstWindowAndEnds) {
  if (gSingleInstanceMode != "first") GTEST_SKIP() << "run by single_instance.sh";
  ASSERT_TRUE(waitForPage(kPageReady));
  EXPECT_STREQ(g_get_prgname(), "com.kestova.app");
  EXPECT_STREQ(g_get_application_name(), "Kestova");
  GtkApplication* application = gtk_window_get_application(window());
  ASSERT_NE(application, nullptr);
  EXPECT_STREQ(g_application_get_application_id(G_APPLICATION(application)), "com.kestova.app");

  const std::string task = pageJson(R"JS(
    document.querySelector('.nav-btn[data-tab="check"]').click();
    const box = document.querySelector('#taskList [data-task]:not(:checked)');
    box.click();
    return box.dataset.task;)JS");
  ASSERT_GT(task.size(), 2u) << "no task to tick";
  std::ofstream(tickFile()) << task;
  ASSERT_EQ(pageJson(kTickedOnPageAndInStorage, task), "[true,true]");

  gtk_widget_hide(GTK_WIDGET(window()));
  spinFor(std::chrono::milliseconds(200));
  ASSERT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window())));

  const std::string errPath = (std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "second-copy-err").string();
  const std::string command = std::string("exec '") + KESTOVA_PROGRAM + "' 2>'" + errPath + "'";
  gchar* argv[] = {const_cast<gchar*>("/bin/sh"), const_cast<gchar*>("-c"), const_cast<gchar*>(command.c_str()),
                   nullptr};
  GPid child = 0;
  g_autoptr(GError) error = nullptr;
  ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &child, &error))
      << (error ? error->message : "");
  struct Exit {
    bool done = false;
    int status = 0;
  } exited;
  g_child_watch_add(child, [](GPid pid, gint status, gpointer data) {
    auto* exit = static_cast<Exit*>(data);
    exit->status = status;
    exit->done = true;
    g_spawn_close_pid(pid);
  }, &exited);
  // The loop runs meanwhile: the activation reaches this copy through it.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((!exited.done || !gtk_widget_get_visible(GTK_WIDGET(window()))) && std::chrono::steady_clock::now() < until) {
    spinFor(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(exited.done) << "the second copy did not end";
  EXPECT_TRUE(g_spawn_check_wait_status(exited.status, nullptr)) << "exit status " << exited.status;
  std::ifstream errIn(errPath);
  std::ostringstream errText;
  errText << errIn.rdbuf();
  EXPECT_EQ(errText.str(), "");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window()))) << "the first window did not come back";
  EXPECT_EQ(pageJson(kTickedOnPageAndInStorage, task), "[true,true]");
}

TEST(SingleInstance, TheTickOutlivesBothCopies) {
  if (gSingleInstanceMode != "after") GTEST_SKIP() << "run by single_instance.sh";
  ASSERT_TRUE(waitForPage(kPageReady));
  std::ifstream in(tickFile());
  std::string task;
  std::getline(in, task);
  ASSERT_FALSE(task.empty()) << "no tick from the first run";
  EXPECT_EQ(pageJson(kTickedOnPageAndInStorage, task), "[true,true]");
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
    if (arg.rfind("--single-instance=", 0) == 0) kestova::gSingleInstanceMode = arg.substr(18);
    if (arg == "--web-process") kestova::gWebProcessMode = true;
  }
  kestova::test::makeSettings();
  if (!kestova::gSingleInstanceMode.empty()) {
    // As the program does: the claim first, then the host under it.
    auto claim = kestova::shell::claimInstance(*kestova::test::gSettings);
    if (!std::holds_alternative<std::unique_ptr<kestova::shell::InstanceClaim>>(claim)) {
      std::fprintf(stderr, "this copy could not claim the profile\n");
      return 1;
    }
    kestova::gClaim = std::move(std::get<std::unique_ptr<kestova::shell::InstanceClaim>>(claim));
  }
  if (!kestova::test::makeHost(/*notificationsOnWindows=*/true)) return 1;
  int status = RUN_ALL_TESTS();
  kestova::test::gHost.reset();
  return status;
}
