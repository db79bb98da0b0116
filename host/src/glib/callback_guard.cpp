/*
 * Prints the failure of a guarded callback to standard error.
 */
#include "glib/callback_guard.hpp"

#include <cstdio>
#include <exception>

namespace kestova::glib {

void reportCallbackFailure(std::string_view where) noexcept {
  const char* what = "an exception of unknown type";
  try {
    // Rethrows the active exception to read its message; with none active, std::terminate runs.
    throw;
  } catch (const std::exception& error) {
    what = error.what();
  } catch (...) {
  }
  std::fprintf(stderr, "kestova: %.*s failed: %s\n", static_cast<int>(where.size()), where.data(), what);
}

}  // namespace kestova::glib
