// The notification service: the host's one add-on service. Its page script
// replaces the page's `Notification`; its three commands answer it.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/service.hpp"
#include "platform/desktop_notifications.hpp"
#include "shell/service.hpp"

namespace kestova {

class NotificationService final : public shell::AddOnService, public bridge::CommandService {
 public:
  static constexpr std::string_view kName = "notification";

  // Shows one notification without waiting for it; called on the worker pool.
  using Shower = std::function<void(platform::DesktopNotification)>;

  // `onWindows` fills the page script's on-Windows switch: when true the
  // replacement settles the permission to "denied" at once without asking
  // the host; when false it asks, and the host answers "granted".
  explicit NotificationService(bool onWindows);
  NotificationService(bool onWindows, Shower show);
  // The command table refers to the service itself.
  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;

  std::string_view name() const override { return kName; }
  std::vector<std::string> pageScripts() const override;

  std::string_view serviceName() const override { return kName; }
  std::span<const bridge::ServiceCommand> commands() const override { return commands_; }

  bool onWindows() const { return onWindows_; }

 private:
  bool onWindows_;
  Shower show_;
  std::array<bridge::ServiceCommand, 3> commands_;
};

}  // namespace kestova
