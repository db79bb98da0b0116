// The notification service: the host's one add-on service. Its commands and
// its page script come with the bridge; this is the service as the entry
// registers it.
#pragma once

#include <string_view>

#include "shell/service.hpp"

namespace kestova {

class NotificationService final : public shell::AddOnService {
 public:
  static constexpr std::string_view kName = "notification";

  // `onWindows` fills the page script's on-Windows switch: when true the
  // replacement settles the permission to "denied" at once without asking
  // the host, so the page keeps to its in-page tone.
  explicit NotificationService(bool onWindows) : onWindows_(onWindows) {}

  std::string_view name() const override { return kName; }
  bool onWindows() const { return onWindows_; }

 private:
  bool onWindows_;
};

}  // namespace kestova
