#include "notification/notification_service.hpp"

#include <memory>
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

NotificationService::NotificationService(bool onWindows) : NotificationService(onWindows, Take{}) {
  queue_ = std::make_unique<notification::NotificationQueue>(
      [](const platform::DesktopNotification& shown, std::stop_token stop) {
        return platform::sendNotification(shown, kCallTimeoutMs, std::move(stop));
      });
  take_ = [queue = queue_.get()](platform::DesktopNotification shown, std::unique_ptr<CommandReply> reply) {
    queue->offer(std::move(shown), std::move(reply));
  };
}

NotificationService::NotificationService(bool onWindows, Shower show, std::string refusal)
    : NotificationService(onWindows, Take([show = std::move(show), refusal = std::move(refusal)](
                                              platform::DesktopNotification shown, std::unique_ptr<CommandReply> reply) {
        if (show(std::move(shown))) {
          reply->resolve(nullptr);
        } else {
          reply->reject(refusal);
        }
      })) {}

NotificationService::NotificationService(bool onWindows, Take take)
    : onWindows_(onWindows),
      take_(std::move(take)),
      commands_{{
          {
              .name = "notify",
              .argument = "options",
              // Taken on the main thread as the commands arrive, so the
              // notifications keep the order the page sent them in. The
              // answer comes as soon as the notification is handed on, or,
              // when many wait already, once the service has taken the next.
              .runsOn = RunsOn::MainThread,
              .runLater =
                  [this](const nlohmann::json& options) -> ServiceCommand::Answer {
                    if (options.is_null()) throw ArgumentError("missing the required argument `options`");
                    auto shown = notification::desktopNotificationFor(notification::readNotificationOptions(options));
                    return [this, shown = std::move(shown)](std::unique_ptr<CommandReply> reply) mutable {
                      take_(std::move(shown), std::move(reply));
                    };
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
