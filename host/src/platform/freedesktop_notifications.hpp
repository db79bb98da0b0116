// Desktop notifications through the freedesktop notification service on the
// session bus (org.freedesktop.Notifications), with GDBus.
#pragma once

#include <optional>
#include <stop_token>
#include <string>

namespace kestova::platform {

struct DesktopNotification {
  std::string appName;
  std::string desktopEntry;  // the "desktop-entry" hint
  std::string summary;       // plain text
  std::string bodyMarkup;    // already escaped for the daemon's markup
  std::optional<std::string> soundName;  // a freedesktop sound name; none: the "suppress-sound" hint
};

// The call itself, on the calling thread, over a connection of its own:
// nothing when the service took the notification, else the error's own
// message. No bus, no service, an error from the service, an answer that
// does not come within `timeoutMs` or a stop requested meanwhile all lose
// the notification; none of them is written anywhere here.
std::optional<std::string> sendNotification(const DesktopNotification& notification, int timeoutMs,
                                            std::stop_token stop = {});

}  // namespace kestova::platform
