// Desktop notifications through the freedesktop notification service on the
// session bus (org.freedesktop.Notifications), with GDBus.
#pragma once

#include <optional>
#include <string>

namespace kestova::platform {

struct DesktopNotification {
  std::string appName;
  std::string desktopEntry;  // the "desktop-entry" hint
  std::string summary;       // plain text
  std::string bodyMarkup;    // already escaped for the daemon's markup
  std::optional<std::string> soundName;  // a freedesktop sound name; none: the "suppress-sound" hint
};

// Hands the notification to a background thread and returns at once. No
// bus, no notification service or any other failure loses it without a word.
void showInBackground(DesktopNotification notification);

// The call itself, on the calling thread: true when the service took it.
bool sendNow(const DesktopNotification& notification, int timeoutMs);

}  // namespace kestova::platform
