// The host's one top-level window on GTK3, holding the web view. Its
// destruction (the close button, or close()) quits the given loop. When the
// page cannot come back after its web process ended, the window shows a
// plain message in its place.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>

#include "glib/gobject_ptr.hpp"
#include "settings.hpp"
#include "shell/gtk/web_view.hpp"
#include "shell/window.hpp"

namespace kestova::shell::gtk {

class GtkHostWindow final : public Window {
 public:
  GtkHostWindow(const WindowSettings& window, const std::optional<std::filesystem::path>& profileFolder,
                GMainLoop* loop);
  ~GtkHostWindow() override;

  GtkWindow* native() const { return window_.get(); }
  GtkWebView& gtkWebView() { return webView_; }

 protected:
  void configureHook(const WindowSettings& settings, const WindowIcon& icon) override;
  void showHook() override;
  void closeHook() override { gtk_window_close(window_.get()); }
  WebView& webViewHook() override { return webView_; }

 private:
  static void onDestroy(GtkWidget* widget, gpointer self) noexcept;
  void showThePageStopped();

  GMainLoop* loop_;
  GtkWebView webView_;
  glib::GObjectPtr<GtkWindow> window_;
  gulong destroyHandler_ = 0;
};

}  // namespace kestova::shell::gtk
