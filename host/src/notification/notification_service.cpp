#include "notification/notification_service.hpp"

#include <stdexcept>
#include <utility>

#include "bridge/document_start_scripts.hpp"
#include "injected/sources.hpp"
#include "notification/notification_content.hpp"
#include "notification/notification_options.hpp"

namespace kestova {
namespace {

// How long one notification waits for the notification service to take it:
// a service that does not answer costs that notification and no more.
constexpr int kCallTimeoutMs = 10000;

}  // namespace

NotificationService::NotificationService(bool onWindows)
    : NotificationService(onWindows, nullptr) {
  queue_ = std::make_unique<notification::NotificationQueue>(
      [](const platform::DesktopNotification& shown, std::stop_token stop) {
        platform::sendNotification(shown, kCallTimeoutMs, std::move(stop));
      });
  show_ = [queue = queue_.get()](platform::DesktopNotification shown) { return queue->offer(std::move(shown)); };
  refusal_ = queue_->fullText();
}

NotificationService::NotificationService(bool onWindows, Shower show, std::string refusal)
    : onWindows_(onWindows),
      show_(std::move(show)),
      refusal_(std::move(refusal)),
      commands_{{
          {
              .name = "notify",
              .argument = "options",
              .runsOn = RunsOn::WorkerPool,
              // Answers as soon as the notification is handed on: several
              // may be on their way at once, in any order.
              .run =
                  [this](const nlohmann::json& options) {
                    if (options.is_null()) throw ArgumentError("missing the required argument `options`");
                    if (!show_(notification::desktopNotificationFor(notification::readNotificationOptions(options)))) {
                      throw std::runtime_error(refusal_);
                    }
                    return nlohmann::json(nullptr);
                  },
          },
          {
              .name = "request_permission",
              .argument = {},
              .runsOn = RunsOn::WorkerPool,
              .run = [](const nlohmann::json&) { return nlohmann::json("granted"); },
          },
          {
              .name = "is_permission_granted",
              .argument = {},
              .runsOn = RunsOn::WorkerPool,
              .run = [](const nlohmann::json&) { return nlohmann::json(true); },
          },
      }} {}

void NotificationService::start(TaskRunner& workers) {
  if (queue_) queue_->start(workers);
}

std::vector<std::string> NotificationService::pageScripts() const {
  return {bridge::fillPlaceholder(injected::source("notification.js"), "KESTOVA_ON_WINDOWS", onWindows_ ? "true" : "false")};
}

}  // namespace kestova
