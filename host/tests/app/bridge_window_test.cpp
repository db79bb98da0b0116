// The page bridge in the real window, on a virtual display and a private
// session bus with a fake notification service: what the page's scripts see
// and what reaches the desktop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "fake_notification_service.hpp"
#include "real_window.hpp"
#include "shell/shell.hpp"

namespace kestova {
namespace {

using namespace test;

std::unique_ptr<test::FakeNotificationService> gNotifications;

// Settles a promise or reports that it stayed pending for a while.
const char* kSettleOrPending = R"JS(
  const settle = (promise, ms = 1500) => Promise.race([
    Promise.resolve(promise).then((value) => ({ resolved: value }), (error) => ({ rejected: String(error && error.message !== undefined ? error.message : error) })),
    new Promise((resolve) => setTimeout(() => resolve('pending'), ms)),
  ]);
)JS";

std::string settled(const std::string& expression, int ms = 1500) {
  return pageJson(std::string(kSettleOrPending) + "return await settle(" + expression + ", " + std::to_string(ms) + ");");
}

// The notifications the fake service has had, once there are `count`; the
// main loop runs meanwhile, as the page's commands need it.
std::vector<test::FakeNotificationService::Call> waitForNotifications(std::size_t count, std::chrono::seconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (gNotifications->calls().size() < count && std::chrono::steady_clock::now() < until) {
    spinFor(std::chrono::milliseconds(20));
  }
  return gNotifications->calls();
}

// A fresh load of the page, waited for past the old one.
void openMainPage() {
  runInPage("window.__leaving = true; return null;", "null", 2000);
  webkit_web_view_load_uri(view(), "kestova://app.localhost/");
  ASSERT_TRUE(waitForPage(std::string("window.__leaving === undefined && ") + kPageReady));
}

// Standard error written while `body` runs.
template <typename Body>
std::string standardErrorOf(Body body) {
  std::fflush(stderr);
  char path[] = "/tmp/kestova-stderr-XXXXXX";
  int file = mkstemp(path);
  int saved = dup(STDERR_FILENO);
  dup2(file, STDERR_FILENO);
  body();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(file);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(path);
  return text.str();
}

TEST(PageBridge, BothObjectsExistBeforeTheFirstPageScriptAlsoAfterAReload) {
  const char* probe = R"(<!DOCTYPE html><html><head><script>
      window.seenFirst = [typeof __HOST_INTERNALS__, typeof __HOST__, typeof (window.__HOST__ && __HOST__.notification),
                          String(Notification.permission)];
    </script></head><body>probe</body></html>)";
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    webkit_web_view_load_html(view(), probe, "kestova://app.localhost/probe.html");
    ASSERT_TRUE(waitForPage("window.seenFirst !== undefined && document.body && document.body.textContent === 'probe'"));
    EXPECT_EQ(pageJson("return window.seenFirst;"), R"(["object","object","object","default"])");
  }
  openMainPage();
  pageJson("window.__leaving = true; location.reload(); return null;");
  ASSERT_TRUE(waitForPage(std::string("window.__leaving === undefined && ") + kPageReady));
  EXPECT_EQ(pageJson("return [typeof __HOST_INTERNALS__, typeof __HOST__];"), R"(["object","object"])");
  EXPECT_EQ(pageJson("return await __HOST__.app.getVersion();"), "\"1.0.0\"");
}

TEST(PageBridge, TheVersionIsAnsweredAndEveryOtherCommandRefusedWithItsText) {
  openMainPage();
  EXPECT_EQ(pageJson("return await __HOST__.app.getVersion();"), "\"1.0.0\"");
  EXPECT_EQ(settled("__HOST_INTERNALS__.invoke('plugin:app|name')"),
            R"({"rejected":"Command plugin:app|name not allowed by ACL"})");
  EXPECT_EQ(settled("__HOST_INTERNALS__.invoke('version')"), R"({"rejected":"Command version not found"})");
  EXPECT_EQ(settled("__HOST_INTERNALS__.invoke('plugin:notification|notify', { options: { title: 5 } })"),
            R"({"rejected":"invalid args `options` for command `plugin:notification|notify`: field `title` must be a text, got number"})");
  EXPECT_EQ(settled("__HOST_INTERNALS__.invoke('plugin:notification|request_permission')"), R"({"resolved":"granted"})");
  EXPECT_EQ(settled("__HOST_INTERNALS__.invoke('plugin:notification|is_permission_granted')"), R"({"resolved":true})");
  // Every other function of __HOST__, each refused with its own name.
  std::string wrong = pageJson(std::string(kSettleOrPending) + R"JS(
    const wrong = [];
    for (const [part, functions] of Object.entries(__HOST__)) {
      for (const [name, fn] of Object.entries(functions)) {
        if (typeof fn !== 'function') continue;
        if (part === 'app' && name === 'getVersion') continue;
        if (part === 'notification' && ['sendNotification', 'requestPermission', 'isPermissionGranted'].includes(name)) continue;
        const outcome = await settle(fn());
        if (!outcome.rejected || !/^Command plugin:[a-z]+\|[a-z_]+ not allowed by ACL$/.test(outcome.rejected)) wrong.push([part, name, outcome]);
      }
    }
    return wrong;)JS");
  EXPECT_EQ(wrong, "[]");
}

TEST(PageBridge, AKeylessCommandGetsNoAnswerOneLineAndTheHostKeepsServing) {
  openMainPage();
  std::string outcome;
  std::string errors = standardErrorOf([&] {
    outcome = pageJson(std::string(kSettleOrPending) + R"JS(
      const byRequest = await settle(fetch('kestova-ipc://ipc.localhost/plugin%3Aapp%7Cversion', { method: 'POST', body: '{}' }));
      const byMessage = await settle(window.webkit.messageHandlers.kestovaBridge.postMessage(
        JSON.stringify({ cmd: 'plugin:app|version', key: '0'.repeat(64), args: '{}' })));
      return [byRequest, byMessage];)JS");
  });
  EXPECT_EQ(outcome, R"(["pending","pending"])");
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = errors.find("bridge key", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 2u) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
  EXPECT_EQ(pageJson("return await __HOST__.app.getVersion();"), "\"1.0.0\"");
}

TEST(PageBridge, ArgumentsOverTheLimitAreRefusedAndTheWindowKeepsAnswering) {
  openMainPage();
  EXPECT_EQ(settled("__HOST_INTERNALS__.invoke('plugin:notification|notify', { options: { title: 't', body: 'x'.repeat(3 << 20) } })", 20000),
            R"({"rejected":"invalid args `options` for command `plugin:notification|notify`: the arguments are longer than the 1048576 bytes a command may carry"})");
  EXPECT_EQ(pageJson("return await __HOST__.app.getVersion();"), "\"1.0.0\"");
}

// A content filter that blocks every request to the bridge origin, the way
// a web view may block them.
WebKitUserContentFilter* bridgeBlocker() {
  static WebKitUserContentFilter* filter = [] {
    g_autofree char* folder = g_dir_make_tmp("kestova-filters-XXXXXX", nullptr);
    g_autoptr(WebKitUserContentFilterStore) store = webkit_user_content_filter_store_new(folder);
    const char* rules = R"([{"trigger":{"url-filter":"^kestova-ipc:"},"action":{"type":"block"}}])";
    g_autoptr(GBytes) source = g_bytes_new_static(rules, std::strlen(rules));
    struct Saved {
      bool done = false;
      WebKitUserContentFilter* filter = nullptr;
    } saved;
    webkit_user_content_filter_store_save(
        store, "bridge-blocker", source, nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
          auto* saved = static_cast<Saved*>(data);
          saved->filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr);
          saved->done = true;
        },
        &saved);
    while (!saved.done) g_main_context_iteration(nullptr, TRUE);
    return saved.filter;
  }();
  return filter;
}

TEST(PageBridge, BlockedRequestsFallBackToTheMessageChannel) {
  WebKitUserContentFilter* blocker = bridgeBlocker();
  ASSERT_NE(blocker, nullptr);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view());
  webkit_user_content_manager_add_filter(content, blocker);
  openMainPage();
  EXPECT_EQ(pageJson("return await fetch('kestova-ipc://ipc.localhost/x', { method: 'POST' }).then(() => 'reached', () => 'blocked');"),
            "\"blocked\"");
  EXPECT_EQ(settled("__HOST__.app.getVersion()", 5000), R"({"resolved":"1.0.0"})");
  EXPECT_EQ(settled("__HOST__.tray.hideTrayIcon()", 5000),
            R"({"rejected":"Command plugin:tray|hide_tray_icon not allowed by ACL"})");
  EXPECT_EQ(settled("__HOST_INTERNALS__.invoke('plugin:notification|is_permission_granted')", 5000), R"({"resolved":true})");
  webkit_user_content_manager_remove_all_filters(content);
  openMainPage();
}

TEST(PageBridge, PermissionIsGrantedAndAReminderReachesTheDesktop) {
  openMainPage();
  ASSERT_TRUE(waitForPage("Notification.permission === 'granted'", std::chrono::seconds(10)));
  std::size_t before = gNotifications->calls().size();
  pageJson("new Notification('直接', { body: 'a <b> & c', sound: 'Mail' }); return null;");
  auto direct = waitForNotifications(before + 1, std::chrono::seconds(15));
  ASSERT_EQ(direct.size(), before + 1);
  EXPECT_EQ(direct[before].summary, "直接");
  EXPECT_EQ(direct[before].body, "a &lt;b&gt; &amp; c");
  EXPECT_EQ(direct[before].soundName, "message-new-email");

  // A reminder for the next minute, so it fires once the page has settled
  // its permission; a reload makes the page read it.
  std::string time = pageJson(R"JS(
    const at = new Date(Date.now() + 60000);
    const hhmm = String(at.getHours()).padStart(2, '0') + ':' + String(at.getMinutes()).padStart(2, '0');
    localStorage.setItem('kestova_alarms_v1', JSON.stringify([{ time: hhmm, content: '喝水 <&>', enabled: true, repeat: 'daily' }]));
    return hhmm;)JS");
  before = gNotifications->calls().size();
  pageJson("window.__leaving = true; location.reload(); return null;");
  ASSERT_TRUE(waitForPage(std::string("window.__leaving === undefined && ") + kPageReady));
  auto calls = waitForNotifications(before + 1, std::chrono::seconds(90));
  ASSERT_GT(calls.size(), before) << "no notification reached the desktop";
  const auto& shown = calls[before];
  EXPECT_EQ(shown.appName, "Kestova");
  EXPECT_EQ(shown.desktopEntry, "com.kestova.app");
  EXPECT_EQ(shown.summary, "⏰ 喝水 <&>");
  EXPECT_EQ(shown.body, "提醒时间 " + time.substr(1, 5));
  EXPECT_TRUE(shown.suppressSound);
  pageJson("localStorage.removeItem('kestova_alarms_v1'); return null;");
}

TEST(PageBridge, APageOfAnotherOriginGetsNoBridgeAndNoAnswer) {
  gHost->window().webView().restrictNavigationTo("http://elsewhere.localhost");
  webkit_web_view_load_html(view(), "<!DOCTYPE html><p>elsewhere</p>", "http://elsewhere.localhost/");
  ASSERT_TRUE(waitForPage("location.origin === 'http://elsewhere.localhost' && document.readyState === 'complete'"));
  EXPECT_EQ(pageJson("return [typeof __HOST_INTERNALS__, typeof __HOST__];"), R"(["undefined","undefined"])");
  // The message channel is there for every page, but without the run's
  // key nothing sent through it is answered.
  EXPECT_EQ(settled("window.webkit.messageHandlers.kestovaBridge.postMessage(JSON.stringify({ cmd: 'plugin:app|version', args: '{}' }))"),
            "\"pending\"");
  gHost->window().webView().restrictNavigationTo("kestova://app.localhost");
  openMainPage();
  EXPECT_EQ(pageJson("return await __HOST__.app.getVersion();"), "\"1.0.0\"");
}

}  // namespace
}  // namespace kestova

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    std::fprintf(stderr, "run under dbus-run-session\n");
    return 1;
  }
  kestova::gNotifications = std::make_unique<kestova::test::FakeNotificationService>();
  kestova::test::makeSettings();
  if (!kestova::test::makeHost(/*notificationsOnWindows=*/false)) return 1;
  int status = RUN_ALL_TESTS();
  kestova::test::gHost.reset();
  kestova::gNotifications.reset();
  return status;
}
