#include "notification/notification_service.hpp"

#include <utility>

#include "bridge/page_scripts.hpp"
#include "notification/desktop_notification.hpp"
#include "notification/notification_options.hpp"
#include "scripts/page_scripts.hpp"

namespace kestova {

NotificationService::NotificationService(bool onWindows) : NotificationService(onWindows, platform::showInBackground) {}

NotificationService::NotificationService(bool onWindows, Shower show)
    : onWindows_(onWindows),
      show_(std::move(show)),
      commands_{{
          {
              .name = "notify",
              .argument = "options",
              .runsOn = bridge::RunsOn::WorkerPool,
              // Answers as soon as the notification is handed on: several
              // may be on their way at once, in any order.
              .run =
                  [this](const nlohmann::json& options) {
                    if (options.is_null()) throw bridge::ArgumentError("missing the required argument `options`");
                    show_(notification::desktopNotificationFor(notification::readNotificationOptions(options)));
                    return nlohmann::json(nullptr);
                  },
          },
          {
              .name = "request_permission",
              .argument = {},
              .runsOn = bridge::RunsOn::WorkerPool,
              .run = [](const nlohmann::json&) { return nlohmann::json("granted"); },
          },
          {
              .name = "is_permission_granted",
              .argument = {},
              .runsOn = bridge::RunsOn::WorkerPool,
              .run = [](const nlohmann::json&) { return nlohmann::json(true); },
          },
      }} {}

std::vector<std::string> NotificationService::pageScripts() const {
  return {bridge::fillPlaceholder(scripts::source("notification.js"), "KESTOVA_ON_WINDOWS", onWindows_ ? "true" : "false")};
}

}  // namespace kestova
