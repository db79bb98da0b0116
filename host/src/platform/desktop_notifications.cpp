#include "platform/desktop_notifications.hpp"

#include <gio/gio.h>

#include <memory>
#include <mutex>

namespace kestova::platform {
namespace {

constexpr int kBackgroundThreads = 2;
constexpr int kCallTimeoutMs = 10000;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// A connection of our own rather than the process's shared session bus: the
// shared one ends the process when the bus goes away, and a lost bus must
// cost no more than the notifications sent over it.
class SessionBus {
 public:
  // A reference to a live connection, or none when there is no session bus.
  std::unique_ptr<GDBusConnection, ObjectUnref> get() {
    std::lock_guard lock(mutex_);
    if (connection_ && g_dbus_connection_is_closed(connection_.get())) connection_.reset();
    if (!connection_) {
      g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
      if (!address) return nullptr;
      auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
      connection_.reset(g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr));
      if (!connection_) return nullptr;
    }
    return std::unique_ptr<GDBusConnection, ObjectUnref>(
        static_cast<GDBusConnection*>(g_object_ref(connection_.get())));
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<GDBusConnection, ObjectUnref> connection_;
};

SessionBus& sessionBus() {
  static SessionBus* bus = new SessionBus();  // lives as long as the process
  return *bus;
}

// The bus carries only valid UTF-8.
std::string valid(const std::string& text) {
  g_autofree char* fixed = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  return fixed;
}

void sendTask(gpointer data, gpointer) {
  std::unique_ptr<DesktopNotification> notification(static_cast<DesktopNotification*>(data));
  sendNow(*notification, kCallTimeoutMs);
}

GThreadPool* backgroundPool() {
  static GThreadPool* pool = g_thread_pool_new(sendTask, nullptr, kBackgroundThreads, FALSE, nullptr);
  return pool;
}

}  // namespace

bool sendNow(const DesktopNotification& notification, int timeoutMs) {
  auto bus = sessionBus().get();
  if (!bus) return false;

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
      "Notify", parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, nullptr);
  return reply != nullptr;
}

void showInBackground(DesktopNotification notification) {
  auto task = std::make_unique<DesktopNotification>(std::move(notification));
  // Even when no new thread could be started the task waits for the ones
  // there are: the pool owns it from here on.
  g_thread_pool_push(backgroundPool(), task.release(), nullptr);
}

}  // namespace kestova::platform
