/*
 * Builds the GTK toplevel that holds the web view, quits the main loop when that toplevel is
 * destroyed, swaps the view for a plain message once the page cannot come back, and applies the
 * window settings and icon. The constructor hooks the destroy signal and the page-stopped
 * callback. onDestroy clears that callback before it quits the loop, so the web process ending
 * with the window shows no message. The destructor disconnects destroy first, so the host's own
 * teardown leaves the loop running.
 */
#include "shell/gtk/host_window.hpp"

#include <string>

#include "glib/callback_guard.hpp"
#include "product.hpp"

namespace kestova::shell::gtk {

GtkHostWindow::GtkHostWindow(const WindowSettings& window, const std::optional<std::filesystem::path>& profileFolder,
                             GMainLoop* loop)
    : loop_(loop),
      webView_(window, profileFolder),
      window_(glib::retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)))) {
  // The view is the window's only child, which is what showThePageStopped checks to know whether
  // it has run already.
  gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(webView_.native()));
  destroyHandler_ = g_signal_connect(window_.get(), "destroy", G_CALLBACK(onDestroy), this);
  // The callback captures this; onDestroy clears it once the window is going.
  webView_.whenThePageCannotComeBack([this] { showThePageStopped(); });
}

GtkHostWindow::~GtkHostWindow() {
  // Our own teardown is not the user closing the window: the loop goes on.
  // (A window the user closed has lost its handlers already.)
  if (g_signal_handler_is_connected(window_.get(), destroyHandler_)) {
    g_signal_handler_disconnect(window_.get(), destroyHandler_);
  }
  // Runs after the handler is gone, so destroying the toplevel here does not quit the loop.
  gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

void GtkHostWindow::onDestroy(GtkWidget*, gpointer self) noexcept {
  glib::guarded("closing the window", [&] {
    auto* window = static_cast<GtkHostWindow*>(self);
    // The web process ends with the window: that is no reason to load the
    // page again.
    window->webView_.whenThePageCannotComeBack(nullptr);
    g_main_loop_quit(window->loop_);
  });
}

void GtkHostWindow::showThePageStopped() {
  GtkWidget* view = GTK_WIDGET(webView_.native());
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(window_.get()));
  // After a first call the child is the label, so a repeated call returns here and adds no second
  // label.
  if (content != view) return;  // shown already
  // The web view stays alive (the GtkWebView holds it) but out of sight;
  // a label needs no web process.
  gtk_container_remove(GTK_CONTAINER(window_.get()), view);
  // The message names the product from kProductName.
  const std::string text = "页面意外停止，请重新打开 " + std::string(kProductName);
  GtkWidget* message = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
  gtk_label_set_justify(GTK_LABEL(message), GTK_JUSTIFY_CENTER);
  gtk_widget_set_margin_start(message, 24);
  gtk_widget_set_margin_end(message, 24);
  gtk_container_add(GTK_CONTAINER(window_.get()), message);
  gtk_widget_show(message);
}

void GtkHostWindow::configureHook(const WindowSettings& settings, const WindowIcon& icon) {
  GtkWindow* w = window_.get();
  gtk_window_set_title(w, settings.title.c_str());
  gtk_window_set_default_size(w, static_cast<int>(settings.width), static_cast<int>(settings.height));
  GdkGeometry geometry{};
  int hints = 0;
  // Either side alone turns on the minimum, and the missing side becomes 0: minWidth 400 alone
  // gives a minimum of 400 by 0.
  if (settings.minWidth || settings.minHeight) {
    geometry.min_width = static_cast<int>(settings.minWidth.value_or(0));
    geometry.min_height = static_cast<int>(settings.minHeight.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (settings.maxWidth || settings.maxHeight) {
    // A missing side falls back to G_MAXSHORT, so maxWidth 800 alone caps only the width.
    geometry.max_width = static_cast<int>(settings.maxWidth.value_or(G_MAXSHORT));
    geometry.max_height = static_cast<int>(settings.maxHeight.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(w, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  gtk_window_set_resizable(w, settings.resizable);
  gtk_window_set_decorated(w, settings.decorations);
  gtk_window_set_deletable(w, settings.closable);
  gtk_window_set_skip_taskbar_hint(w, settings.skipTaskbar);
  gtk_window_set_keep_above(w, settings.alwaysOnTop);
  gtk_window_set_keep_below(w, settings.alwaysOnBottom);
  gtk_window_set_accept_focus(w, settings.focusable);
  gtk_window_set_focus_on_map(w, settings.focus);
  if (settings.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  // The window is placed only when both coordinates are given; one alone is ignored.
  if (settings.x && settings.y) gtk_window_move(w, static_cast<int>(*settings.x), static_cast<int>(*settings.y));
  if (settings.maximized) gtk_window_maximize(w);
  if (settings.fullscreen) gtk_window_fullscreen(w);
  // The icon is used only when the bytes match width × height × 4; a 16 by 16 icon needs exactly
  // 1024.
  if (icon.width > 0 && icon.rgba.size() == std::size_t{icon.width} * icon.height * 4) {
    // The pixels are compiled in and outlive the picture.
    g_autoptr(GdkPixbuf) picture = gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width), static_cast<int>(icon.height),
        static_cast<int>(icon.width * 4), nullptr, nullptr);
    // The window takes its own reference, so the picture may be unreferenced as the scope ends.
    gtk_window_set_icon(w, picture);
  }
}

void GtkHostWindow::showHook() {
  // show_all also shows the child, whether that is the view or the message label.
  gtk_widget_show_all(GTK_WIDGET(window_.get()));
  gtk_window_present(window_.get());
}

}  // namespace kestova::shell::gtk
