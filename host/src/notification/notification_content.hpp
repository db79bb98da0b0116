// What a notify command shows: from its options to the desktop notification
// of this platform, with the sound table and the body's markup escaping.
// Named after the product, whose name the service knows before the settings
// exist.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "notification/notification_options.hpp"
#include "platform/freedesktop_notifications.hpp"

namespace kestova::notification {

// The freedesktop sound for a notification's `sound`; none means silent
// (absent, or a name outside the table). Sound themes have no numbered
// variants, so "Alarm2" to "Alarm10" share the alarm's sound and the calls
// the call's; none of them repeats.
std::optional<std::string_view> freedesktopSoundFor(const std::optional<std::string>& sound);

// The notification daemons read the body as markup: "<", ">", "&", and both
// quotes become character references, other control characters than tab
// and line breaks become numeric references, and NUL (which the bus cannot
// carry) is left out.
std::string escapeMarkup(std::string_view text);

// Titled and attributed to the product (its name and identifier).
platform::DesktopNotification desktopNotificationFor(const NotificationOptions& options);

}  // namespace kestova::notification
