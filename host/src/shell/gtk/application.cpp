// The single running copy: a GtkApplication under the identifier. The first
// copy owns the name on the session bus until its window closes; a later one
// only asks it to activate, which brings its window forward, and ends.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "glib/callback_guard.hpp"
#include "glib/gobject_ptr.hpp"
#include "shell/shell.hpp"

namespace kestova::shell {
namespace gtk {
namespace {

using glib::GObjectPtr;

void onActivate(GApplication* application, gpointer) noexcept {
  glib::guarded("bringing the window forward", [&] {
    for (GList* node = gtk_application_get_windows(GTK_APPLICATION(application)); node; node = node->next) {
      gtk_window_present(GTK_WINDOW(node->data));
    }
  });
}

void onBusClosed(GDBusConnection*, gboolean, GError*, gpointer) noexcept {
  glib::guarded("noticing the session bus has gone", [] {
    std::fputs("kestova: the session bus has gone; desktop notifications show again once a session bus is back "
               "at its address, and a second start no longer brings this window forward (it ends, saying this "
               "copy is using the data folder)\n",
               stderr);
    std::fflush(stderr);
  });
}

// The claim lives on the process's shared session connection, which by
// default ends the process (SIGTERM) when the bus goes away, and with it
// whatever the page has not saved yet. Losing the bus costs the hand-over
// to a second start (which then finds the data folder locked and ends) and
// the notifications while no bus answers at its address (their connection
// is made afresh for each one that finds it gone), and nothing else.
void surviveTheBusGoing(GApplication* application) {
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  if (!bus) return;
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  g_signal_connect(bus, "closed", G_CALLBACK(onBusClosed), nullptr);
}

class GtkInstanceClaim final : public InstanceClaim {
 public:
  explicit GtkInstanceClaim(GObjectPtr<GtkApplication> application) : application_(std::move(application)) {
    // The host finds it here when it builds the window.
    g_application_set_default(G_APPLICATION(application_.get()));
  }
  ~GtkInstanceClaim() override {
    g_application_set_default(nullptr);
    // The application stays registered until the process ends: GLib
    // unregisters only from g_application_run, and finalizing an
    // application still on the bus complains on standard error.
    (void)application_.release();
  }

 protected:
  // Straight to the bus, as GLib offers no way to unregister: the
  // identifier is free as soon as the bus has the request, and the window
  // closing need not wait for its answer.
  void letGoHook() override {
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_.get()));
    if (!bus || g_dbus_connection_is_closed(bus)) return;
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                           g_variant_new("(s)", g_application_get_application_id(G_APPLICATION(application_.get()))),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }

 private:
  GObjectPtr<GtkApplication> application_;
};

}  // namespace
}  // namespace gtk

ClaimOutcome claimInstance(const HostSettings& settings) {
  // The window's class and the desktop's name for the program follow the
  // identifier; GTK reads them when it opens the display.
  g_set_prgname(settings.identifier.c_str());
  g_set_application_name(settings.name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    return BuildError{"failed to initialize GTK: cannot open display"};
  }
  auto application =
      glib::adopt(gtk_application_new(settings.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  g_signal_connect(application.get(), "activate", G_CALLBACK(gtk::onActivate), nullptr);
  // Without a session bus this copy is simply the only one.
  g_autoptr(GError) error = nullptr;
  if (!g_application_register(G_APPLICATION(application.get()), nullptr, &error)) {
    return BuildError{std::string("cannot register the application ") + settings.identifier + ": " +
                      (error ? error->message : "unknown error")};
  }
  gtk::surviveTheBusGoing(G_APPLICATION(application.get()));
  if (g_application_get_is_remote(G_APPLICATION(application.get()))) {
    // For a remote copy this only sends the activation, waits until it has
    // gone out and leaves the bus.
    g_application_run(G_APPLICATION(application.get()), 0, nullptr);
    return HandedOver{};
  }
  return std::unique_ptr<InstanceClaim>(std::make_unique<gtk::GtkInstanceClaim>(std::move(application)));
}

}  // namespace kestova::shell
