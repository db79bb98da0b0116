// The one way into our code from GTK, GLib and WebKit: a C callback is a
// noexcept trampoline whose body runs inside `guarded`, so no C++ exception
// ever unwinds through C frames (which would end the process at best).
#pragma once

#include <string_view>
#include <utility>

namespace kestova::glib {

// Writes one line to standard error naming `where` and the exception in
// flight. Only for use inside a catch block.
void reportCallbackFailure(std::string_view where) noexcept;

// Runs `body`; when it throws, reports and returns `fallback` instead.
template <typename Result, typename Body>
Result guardedOr(std::string_view where, Result fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    reportCallbackFailure(where);
    return fallback;
  }
}

// Runs `body`; when it throws, reports and runs `onFailure` (which must not
// throw either: it is the last resort, such as an error answer).
template <typename Body, typename OnFailure>
void guarded(std::string_view where, Body&& body, OnFailure&& onFailure) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    reportCallbackFailure(where);
    std::forward<OnFailure>(onFailure)();
  }
}

template <typename Body>
void guarded(std::string_view where, Body&& body) noexcept {
  guarded(where, std::forward<Body>(body), [] {});
}

}  // namespace kestova::glib
