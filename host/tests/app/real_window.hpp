// The real window and web view for the tests that run under a virtual
// display: the host built as the program builds it, and scripts run in its
// page. Every wait is on state the page sets, never on load signals.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "embedded_files.hpp"
#include "notification/notification_service.hpp"
#include "settings.hpp"
#include "shell/gtk/gtk_host.hpp"
#include "shell/shell.hpp"

#ifndef KESTOVA_TEST_TIME_SCALE
#define KESTOVA_TEST_TIME_SCALE 1
#endif

namespace kestova::test {

// Sanitizer builds run several times slower, and a busy machine slower
// still: every deadline here is stretched by the build's factor. A deadline
// is how long a wait may take at most, never how long it takes.
inline constexpr int kTimeScale = KESTOVA_TEST_TIME_SCALE;

template <typename Duration>
Duration scaled(Duration duration) {
  return duration * kTimeScale;
}

// The window under test, made by main() before the tests run.
inline std::optional<HostSettings> gSettings;
inline std::unique_ptr<shell::Host> gHost;

inline WebKitWebView* view() { return shell::gtk::nativeWebView(*gHost); }
inline GtkWindow* window() { return shell::gtk::nativeWindow(*gHost); }

// The settings as the program builds them.
inline void makeSettings() {
  auto outcome = buildHostSettings(embeddedFiles());
  gSettings.emplace(std::get<HostSettings>(std::move(outcome)));
}

// The host for those settings as the program makes it, with its
// notification service; `notificationsOnWindows` fills the service's
// on-Windows switch. False after a report on standard error.
inline bool makeHost(bool notificationsOnWindows) {
  shell::HostBuilder builder;
  builder.registerService(std::make_unique<NotificationService>(notificationsOnWindows));
  auto built = shell::buildHost(std::move(builder), *gSettings);
  if (auto* error = std::get_if<shell::BuildError>(&built)) {
    std::fprintf(stderr, "cannot build the host: %s\n", error->message.c_str());
    return false;
  }
  gHost = std::move(std::get<std::unique_ptr<shell::Host>>(built));
  return true;
}

// Runs the main loop for `duration`: the pause between two looks at a
// condition, never a wait of its own.
inline void spinFor(std::chrono::milliseconds duration) {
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

// Runs `body` as an async function in the page (of `target`, or of the
// window under test) and returns its result as JSON; `argsJson` is
// available to the body as `args` (parsed). The main loop runs meanwhile.
inline ScriptResult runInPage(const std::string& body, const std::string& argsJson = "null", int timeoutMs = 20000,
                              WebKitWebView* target = nullptr) {
  // A call whose page goes away may never answer: what it would write to
  // is kept for good then.
  auto* pending = new ScriptResult();
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert(&dict, "argsJson", "s", argsJson.c_str());
  GVariant* arguments = g_variant_dict_end(&dict);
  std::string wrapped = "const args = JSON.parse(argsJson);\n" + body;
  webkit_web_view_call_async_javascript_function(
      target ? target : view(), wrapped.c_str(), -1, arguments, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* async, gpointer data) {
        auto* result = static_cast<ScriptResult*>(data);
        GError* error = nullptr;
        g_autoptr(JSCValue) value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), async, &error);
        if (value) {
          g_autofree char* json = jsc_value_to_json(value, 0);
          result->json = json ? json : "undefined";
        } else {
          result->error = error ? error->message : "unknown error";
          g_clear_error(&error);
        }
        result->done = true;
      },
      pending);
  auto until = std::chrono::steady_clock::now() + scaled(std::chrono::milliseconds(timeoutMs));
  while (!pending->done && std::chrono::steady_clock::now() < until) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  if (!pending->done) return ScriptResult{false, "", "no answer in time"};
  ScriptResult answered = std::move(*pending);
  delete pending;
  return answered;
}

inline std::string pageJson(const std::string& body, const std::string& argsJson = "null") {
  ScriptResult r = runInPage(body, argsJson);
  EXPECT_EQ(r.error, "") << body;
  return r.json;
}

// Polls `condition` (an expression) in the page until it is true.
inline bool waitForPage(const std::string& condition, std::chrono::seconds timeout = std::chrono::seconds(30)) {
  auto until = std::chrono::steady_clock::now() + scaled(timeout);
  while (std::chrono::steady_clock::now() < until) {
    ScriptResult r = runInPage("return !!(" + condition + ");");
    if (r.error.empty() && r.json == "true") return true;
    spinFor(std::chrono::milliseconds(50));
  }
  return false;
}

inline constexpr const char* kPageReady =
    "document.readyState === 'complete' && document.querySelector('#app-header') !== null";

}  // namespace kestova::test
