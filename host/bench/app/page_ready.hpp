// Shared by the two window benchmarks: polls the page until it has shown its
// header and dated its badge, then prints "ready <CLOCK_MONOTONIC ns>" on
// standard output and keeps the window open until the process is ended.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdio>
#include <ctime>

namespace kestova::bench {

inline constexpr const char* kReadyCheck =
    "const badge = document.querySelector('#dateBadge');"
    "return document.readyState === 'complete' && !!document.querySelector('#app-header') &&"
    " !!badge && !badge.textContent.includes('加载中');";

inline void pollUntilReady(WebKitWebView* view) {
  g_timeout_add(5, [](gpointer data) -> gboolean {
    auto* view = static_cast<WebKitWebView*>(data);
    static bool asking = false, done = false;
    if (done) return G_SOURCE_REMOVE;
    if (asking) return G_SOURCE_CONTINUE;
    asking = true;
    webkit_web_view_call_async_javascript_function(
        view, kReadyCheck, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
          asking = false;
          g_autoptr(JSCValue) value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (value && jsc_value_to_boolean(value) && !done) {
            done = true;
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("ready %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
          }
        },
        nullptr);
    return G_SOURCE_CONTINUE;
  }, view);
}

}  // namespace kestova::bench
