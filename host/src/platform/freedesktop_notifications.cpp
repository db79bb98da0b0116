#include "platform/freedesktop_notifications.hpp"

#include <gio/gio.h>

#include <mutex>

#include "glib/gobject_ptr.hpp"

namespace kestova::platform {
namespace {

using glib::GObjectPtr;

// A connection of our own rather than the process's shared session bus: the
// shared one ends the process when the bus goes away, and a lost bus must
// cost no more than the notifications sent over it.
class SessionBus {
 public:
  // A reference to a live connection, or none when there is no session bus
  // (`error` then says why). One that has closed is made again, at the
  // address the session names now.
  GObjectPtr<GDBusConnection> get(GCancellable* cancellable, GError** error) {
    std::lock_guard lock(mutex_);
    if (connection_ && g_dbus_connection_is_closed(connection_.get())) connection_.reset();
    if (!connection_) {
      g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable, error);
      if (!address) return nullptr;
      auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
      connection_ = glib::adopt(g_dbus_connection_new_for_address_sync(address, flags, nullptr, cancellable, error));
      if (!connection_) return nullptr;
    }
    return glib::adopt(static_cast<GDBusConnection*>(g_object_ref(connection_.get())));
  }

 private:
  std::mutex mutex_;
  GObjectPtr<GDBusConnection> connection_;
};

SessionBus& sessionBus() {
  static SessionBus* bus = new SessionBus();  // lives as long as the process
  return *bus;
}

std::string failureText(const GError* error) {
  return error && error->message ? error->message : "the call failed without a reason";
}

// The bus carries only valid UTF-8.
std::string valid(const std::string& text) {
  g_autofree char* fixed = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  return fixed;
}

}  // namespace

std::optional<std::string> sendNotification(const DesktopNotification& notification, int timeoutMs,
                                            std::stop_token stop) {
  auto cancellable = glib::adopt(g_cancellable_new());
  std::stop_callback cancelOnStop(stop, [raw = cancellable.get()] { g_cancellable_cancel(raw); });
  g_autoptr(GError) error = nullptr;
  auto bus = sessionBus().get(cancellable.get(), &error);
  if (!bus) return failureText(error);

  std::string appName = valid(notification.appName);
  std::string summary = valid(notification.summary);
  std::string body = valid(notification.bodyMarkup);
  std::string entry = valid(notification.desktopEntry);

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(entry.c_str()));
  if (notification.soundName) {
    std::string sound = valid(*notification.soundName);
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(sound.c_str()));
  } else {
    g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  }
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", appName.c_str(), 0u, "", summary.c_str(), body.c_str(),
                                       &actions, &hints, -1);
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify", parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, cancellable.get(), &error);
  if (!reply) return failureText(error);
  return std::nullopt;
}

}  // namespace kestova::platform
