// The notification service: the host's one add-on service. Its page script
// replaces the page's `Notification`; its three commands answer it.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "add_on_service.hpp"
#include "notification/notification_queue.hpp"
#include "platform/freedesktop_notifications.hpp"

namespace kestova {

class NotificationService final : public AddOnService {
 public:
  static constexpr std::string_view kName = "notification";

  // Takes one notification to show without waiting for it; called on the
  // main thread as the notify commands arrive. False when it cannot take
  // another now: the notify command is then refused with `refusal`.
  using Shower = std::function<bool(platform::DesktopNotification)>;

  // `onWindows` fills the page script's on-Windows switch: when true the
  // replacement settles the permission to "denied" at once without asking
  // the host; when false it asks, and the host answers "granted".
  // Notifications go to the desktop's notification service, in the order
  // they came, through the queue.
  explicit NotificationService(bool onWindows);
  // Notifications go to `show` instead.
  NotificationService(bool onWindows, Shower show, std::string refusal = "");
  // The command table refers to the service itself.
  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;

  std::string_view name() const override { return kName; }
  std::vector<std::string> pageScripts() const override;
  std::span<const ServiceCommand> commands() const override { return commands_; }
  void start(TaskRunner& workers) override;
  std::size_t unfinished() const override { return queue_ ? queue_->unsent() : 0; }
  void giveUpUnfinished() override {
    if (queue_) queue_->giveUp();
  }

 private:
  // Takes one notification and settles its command's reply, at once or later.
  using Take = std::function<void(platform::DesktopNotification, std::unique_ptr<CommandReply>)>;
  NotificationService(bool onWindows, Take take);

  bool onWindows_;
  std::unique_ptr<notification::NotificationQueue> queue_;  // when showing on the desktop
  Take take_;
  std::array<ServiceCommand, 3> commands_;
};

}  // namespace kestova
