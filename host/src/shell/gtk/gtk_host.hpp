// The GTK side of the shell, open to the host's own tests: the native window
// and web view of a built host.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/worker_pool.hpp"
#include "shell/shell.hpp"

namespace kestova::shell::gtk {

// The host must come from buildHost on this platform.
GtkWindow* nativeWindow(Host& host);
WebKitWebView* nativeWebView(Host& host);
WorkerPool& workerPool(Host& host);

}  // namespace kestova::shell::gtk
