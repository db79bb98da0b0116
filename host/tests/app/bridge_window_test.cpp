// The page bridge in the real window, on a virtual display and a private
// session bus with a fake notification service: what the page's scripts see
// and what reaches the desktop.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "fake_notification_service.hpp"
#include "real_window.hpp"
#include "shell/gtk/gtk_host.hpp"
#include "shell/shell.hpp"

// The run's bridge key, taken from the bridge script on its way to WebKit, so
// the tests can send what only a holder of the key could: the program itself
// offers no way to it. This definition stands in for WebKit's own in this
// test program and hands every script on to it.
namespace {
std::string gBridgeKey;
}  // namespace

extern "C" WebKitUserScript* webkit_user_script_new(const gchar* source, WebKitUserContentInjectedFrames frames,
                                                    WebKitUserScriptInjectionTime time, const gchar* const* allowList,
                                                    const gchar* const* blockList) {
  using Real = WebKitUserScript* (*)(const gchar*, WebKitUserContentInjectedFrames, WebKitUserScriptInjectionTime,
                                     const gchar* const*, const gchar* const*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "webkit_user_script_new"));
  constexpr std::string_view kMarker = "const KEY = '";
  const std::string_view text = source ? source : "";
  if (const auto at = text.find(kMarker); at != std::string_view::npos) {
    gBridgeKey = std::string(text.substr(at + kMarker.size(), 64));
  }
  return real(source, frames, time, allowList, blockList);
}

namespace kestova {
namespace {

using namespace test;

std::unique_ptr<test::FakeNotificationService> gNotifications;

// Settles a promise or reports that it stayed pending for a while (a while
// stretched as every deadline is).
const char* kSettleOrPending = R"JS(
  const settle = (promise, ms = 1500) => Promise.race([
    Promise.resolve(promise).then((value) => ({ resolved: value }), (error) => ({ rejected: String(error && error.message !== undefined ? error.message : error) })),
    new Promise((resolve) => setTimeout(() => resolve('pending'), ms)),
  ]);
)JS";

std::string settled(const std::string& expression, int ms = 1500) {
  return pageJson(std::string(kSettleOrPending) + "return await settle(" + expression + ", " +
                  std::to_string(ms * kTimeScale) + ");");
}

// The notifications the fake service has had, once there are `count`; the
// main loop runs meanwhile, as the page's commands need it.
std::vector<test::FakeNotificationService::Call> waitForNotifications(std::size_t count, std::chrono::seconds timeout) {
  auto until = std::chrono::steady_clock::now() + scaled(timeout);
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

// Bodies WebKit cannot hand over to the host (a Blob, a File, a form holding
// a Blob), sent as a page script sends them: without the key each is dropped
// unanswered with its one line, its body never looked at; with the key each
// fails as a network error, as a body that cannot be read does. The window
// keeps answering.
TEST(PageBridge, BlobAndFileBodiesAreRefusedWithoutTouchingThem) {
  ASSERT_EQ(gBridgeKey.size(), 64u) << "the bridge script's key was not seen";
  openMainPage();
  std::string outcome;
  std::string errors = standardErrorOf([&] {
    outcome = pageJson(std::string(kSettleOrPending) + R"JS(
      const bodies = {
        'empty Blob': () => new Blob([]),
        'Blob': () => new Blob(['{}']),
        'File': () => new File(['{}'], 'args.json'),
        'form with a Blob': () => { const form = new FormData(); form.append('args', new Blob(['{}'])); return form; },
      };
      const send = (body, headers) => fetch('kestova-ipc://ipc.localhost/plugin%3Aapp%7Cversion', { method: 'POST', body, headers })
        .then((response) => response.status, () => 'network error');
      const sent = [];
      for (const [kind, body] of Object.entries(bodies)) {
        sent.push([kind + ', keyless', send(body(), {})]);
        sent.push([kind + ', keyed', send(body(), { 'Kestova-Bridge-Key': args })]);
      }
      // Saying it is JSON, as the bridge script's own bodies do, gets a
      // keyless Blob no further.
      sent.push(['JSON Blob, keyless', send(new Blob(['{}'], { type: 'application/json' }), { 'Content-Type': 'application/json' })]);
      const outcomes = await Promise.all(sent.map(([, promise]) => settle(promise)));
      return Object.fromEntries(sent.map(([what], i) => [what, outcomes[i]]));)JS",
                       nlohmann::json(gBridgeKey).dump());
  });
  const nlohmann::json expected = {
      {"empty Blob, keyless", "pending"}, {"empty Blob, keyed", {{"resolved", "network error"}}},
      {"Blob, keyless", "pending"},       {"Blob, keyed", {{"resolved", "network error"}}},
      {"File, keyless", "pending"},       {"File, keyed", {{"resolved", "network error"}}},
      {"form with a Blob, keyless", "pending"}, {"form with a Blob, keyed", {{"resolved", "network error"}}},
      {"JSON Blob, keyless", "pending"},
  };
  EXPECT_EQ(nlohmann::json::parse(outcome, nullptr, false), expected) << outcome;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 5) << errors;
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = errors.find("does not carry this run's bridge key", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 5u) << errors;
  EXPECT_EQ(pageJson("return await __HOST__.app.getVersion();"), "\"1.0.0\"");
  // The bridge script's own requests still go by request, not by message.
  EXPECT_EQ(settled("fetch('kestova-ipc://ipc.localhost/plugin%3Aapp%7Cversion', { method: 'POST', body: '{}', "
                    "headers: { 'Content-Type': 'application/json', 'Kestova-Bridge-Key': " +
                    nlohmann::json(gBridgeKey).dump() + " } }).then((response) => response.json())"),
            R"({"resolved":"1.0.0"})");
}

// Only so many keyless commands are held; the oldest that has to go is
// rejected, never settled as if it had succeeded.
TEST(PageBridge, TheOldestOfTooManyKeylessCommandsIsRejected) {
  openMainPage();
  std::string outcome;
  std::string errors = standardErrorOf([&] {
    outcome = pageJson(std::string(kSettleOrPending) + R"JS(
      const post = () => window.webkit.messageHandlers.kestovaBridge.postMessage(
        JSON.stringify({ cmd: 'plugin:app|version', key: '0'.repeat(64), args: '{}' }));
      const sent = Array.from({ length: 33 }, post);
      const outcomes = await Promise.all(sent.map((p) => settle(p)));
      return [outcomes[0], outcomes.slice(1).every((o) => o === 'pending')];)JS");
  });
  EXPECT_EQ(outcome, R"([{"rejected":"the host let go of the command without an answer"},true])");
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 33) << errors;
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

// A notification service that takes calls and answers none: one
// notification is on its way, 16 wait behind it, and the next is refused
// with its own text; once the service answers, all of them arrive.
TEST(PageBridge, NotificationsWaitingForAStalledServiceAreBounded) {
  openMainPage();
  const std::size_t before = gNotifications->calls().size();
  gNotifications->stall(true);
  auto notify = [](int n) {
    return settled("__HOST_INTERNALS__.invoke('plugin:notification|notify', { options: { title: 'n" +
                       std::to_string(n) + "' } })",
                   5000);
  };
  EXPECT_EQ(notify(0), R"({"resolved":null})");
  // The first is with the service now, and the sender waits for its answer.
  ASSERT_EQ(waitForNotifications(before + 1, std::chrono::seconds(20)).size(), before + 1);
  for (int n = 1; n <= 16; ++n) EXPECT_EQ(notify(n), R"({"resolved":null})") << n;
  EXPECT_EQ(notify(17), R"({"rejected":"the desktop's notification service is not keeping up: 16 notifications are waiting to be shown already"})");
  gNotifications->stall(false);
  auto calls = waitForNotifications(before + 17, std::chrono::seconds(60));
  ASSERT_EQ(calls.size(), before + 17);
  for (int n = 0; n <= 16; ++n) EXPECT_EQ(calls[before + n].summary, "n" + std::to_string(n));
  // Room again.
  EXPECT_EQ(notify(18), R"({"resolved":null})");
  EXPECT_EQ(waitForNotifications(before + 18, std::chrono::seconds(20)).size(), before + 18);
}

// Twenty at once, as a minute with many reminders or a late tick sends
// them, to a service that answers at once: none is refused, and the service
// gets every one, in the order the page sent them.
TEST(PageBridge, ABurstOfNotificationsArrivesWholeAndInOrder) {
  openMainPage();
  const std::size_t before = gNotifications->calls().size();
  const std::string outcomes = pageJson(std::string(kSettleOrPending) + R"JS(
    const sent = Array.from({ length: 20 }, (_, i) =>
      __HOST_INTERNALS__.invoke('plugin:notification|notify', { options: { title: 'burst ' + i } }));
    const outcomes = await Promise.all(sent.map((p) => settle(p, args)));
    return outcomes.filter((o) => !(o && typeof o === 'object' && 'resolved' in o && o.resolved === null));)JS",
                                        std::to_string(10000 * kTimeScale));
  EXPECT_EQ(outcomes, "[]");
  // A reminder of the sample data that falls due meanwhile may come in
  // between: only the burst's own are looked at.
  std::vector<std::string> burst;
  auto until = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(30));
  while (burst.size() < 20 && std::chrono::steady_clock::now() < until) {
    spinFor(std::chrono::milliseconds(20));
    burst.clear();
    auto calls = gNotifications->calls();
    for (std::size_t i = before; i < calls.size(); ++i) {
      if (calls[i].summary.starts_with("burst ")) burst.push_back(calls[i].summary);
    }
  }
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) expected.push_back("burst " + std::to_string(i));
  EXPECT_EQ(burst, expected);
}

// A service that answers with an error: the command is answered all the
// same, and standard error gets one line with the error's own message,
// once for the same error however often it comes within the minute.
TEST(PageBridge, AFailedNotificationIsSaidInOneLine) {
  openMainPage();
  const std::string notify = "__HOST_INTERNALS__.invoke('plugin:notification|notify', { options: { title: 'fails' } })";
  std::string errors = standardErrorOf([&] {
    gNotifications->failWith("no room on the screen");
    EXPECT_EQ(settled(notify, 5000), R"({"resolved":null})");
    EXPECT_EQ(settled(notify, 5000), R"({"resolved":null})");
    // Sent one after another: once the next reaches the service, what the
    // two before it met has been said.
    gNotifications->failWith(std::nullopt);
    const std::size_t before = gNotifications->calls().size();
    EXPECT_EQ(settled("__HOST_INTERNALS__.invoke('plugin:notification|notify', { options: { title: 'after' } })", 5000),
              R"({"resolved":null})");
    auto until = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(20));
    auto arrived = [&] {
      auto calls = gNotifications->calls();
      return std::any_of(calls.begin() + static_cast<std::ptrdiff_t>(std::min(before, calls.size())), calls.end(),
                         [](const auto& call) { return call.summary == "after"; });
    };
    while (!arrived() && std::chrono::steady_clock::now() < until) spinFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(arrived()) << "the notification after the failures never came";
  });
  const std::string line = std::string("kestova: a desktop notification was not shown: GDBus.Error:") +
                           test::FakeNotificationService::kFailure + ": no room on the screen\n";
  EXPECT_EQ(errors, line);
}

// Memory running out on the worker pool, injected at each stage of a task:
// every file request is still answered and every command still settles.
TEST(PageBridge, EveryRequestAndCommandIsAnsweredWhenTheirWorkFails) {
  using Stage = shell::gtk::WorkerPool::Stage;
  shell::gtk::WorkerPool& pool = shell::gtk::workerPool(*gHost);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view());
  const char* probe = "<!DOCTYPE html><p>quiet</p>";
  // A page of the private origin that asks for nothing by itself, so only
  // the request below meets the failure.
  auto openQuietPage = [&](bool messagesOnly) {
    webkit_user_content_manager_remove_all_filters(content);
    if (messagesOnly) webkit_user_content_manager_add_filter(content, bridgeBlocker());
    runInPage("window.__leaving = true; return null;", "null", 2000);
    webkit_web_view_load_html(view(), probe, "kestova://app.localhost/quiet.html");
    // A fresh page, once the notification script's own start query has its
    // answer.
    ASSERT_TRUE(waitForPage("window.__leaving === undefined && document.body && "
                            "document.body.textContent === 'quiet' && Notification.permission === 'granted'"));
  };
  const std::string permission = "__HOST_INTERNALS__.invoke('plugin:notification|request_permission')";
  const std::string granted = R"({"resolved":"granted"})";
  const std::string couldNotFinish =
      R"({"rejected":"the host could not finish the command plugin:notification|request_permission"})";
  const std::string letGo = R"({"rejected":"the host let go of the command without an answer"})";
  const std::string file = "fetch('/manifest.json?fresh=' + Math.random(), { cache: 'no-store' }).then((r) => r.status)";
  struct Case {
    const char* what;
    bool messagesOnly;
    Stage stage;
    int nth;  // of the tasks from now: a request's body, then its command
    std::string expression;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // The body never read: nothing ran, and the bridge sends it again by message.
      {"request, reading the body", false, Stage::Work, 1, permission, granted},
      {"request, handing the body on", false, Stage::Finish, 1, permission, granted},
      {"request, running the command", false, Stage::Work, 2, permission, couldNotFinish},
      {"request, answering the command", false, Stage::Finish, 2, permission, letGo},
      {"message, running the command", true, Stage::Work, 1, permission, couldNotFinish},
      {"message, answering the command", true, Stage::Finish, 1, permission, letGo},
      {"file, serving it", false, Stage::Work, 1, file, R"({"resolved":500})"},
      {"file, answering it", false, Stage::Finish, 1, file, R"({"resolved":500})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openQuietPage(c.messagesOnly);
    pool.failAt(c.stage, c.nth);
    EXPECT_EQ(settled(c.expression, 10000), c.expected);
    pool.failAt(c.stage, 0);
    // And the next one goes through as ever.
    EXPECT_EQ(settled(permission, 10000), granted);
  }
  webkit_user_content_manager_remove_all_filters(content);
  openMainPage();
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
