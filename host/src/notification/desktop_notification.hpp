// From a notify command's options to the desktop notification this platform
// shows: the sound table and the body's markup escaping.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "notification/notification_options.hpp"
#include "platform/desktop_notifications.hpp"

namespace kestova::notification {

// The product's name and identifier, as the host's settings hold them: the
// notification service names its notifications before the settings exist.
inline constexpr std::string_view kAppName = "Kestova";
inline constexpr std::string_view kDesktopEntry = "com.kestova.app";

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

platform::DesktopNotification desktopNotificationFor(const NotificationOptions& options);

}  // namespace kestova::notification
